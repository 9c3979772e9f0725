/*
 * Gets files from a picker dialog or a drop and describes them as PlatformFile values. A pick runs
 * the QML dialog, takes over its chosen URLs, remembers their folder and hands them to
 * pickedFiles, which records path, name and size without reading contents. A drop is first listed
 * by droppedItems; toPlatformFiles then reads the local files on a pool thread, one after another.
 * Both routes pass names through bareFileName, so that no directory part remains in them.
 */
#include "core/utils/file_picking.h"

#include "core/qml/tavrel_qml.h"
#include "core/utils/dialog_answer.h"
#include "core/utils/utils.h"
#include "i18n/locale_settings.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJSValue>
#include <QMimeData>
#include <QPointer>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QThreadPool>

namespace {

const QUrl pickerSource = tavrelViewUrl(QStringLiteral("core/utils/view/FilePickerDialog.qml"));

// The folder the last accepted pick came from, for this run of the program.
QString& lastPickerFolder() {
  static QString folder;
  return folder;
}

// Runs the picker; absent when cancelled or when it cannot be shown.
QCoro::Task<std::optional<QList<QUrl>>> runPicker(QQuickItem* context, bool imagesOnly) {
  QStringList filters;
  if (imagesOnly) {
    QStringList patterns;
    // With the extensions png and gif the filter ends in "(*.png *.gif)"; when imagesOnly is false
    // the filter list stays empty.
    for (const QString& ext : imageExtensions()) patterns << QStringLiteral("*.") + ext;
    filters << QStringLiteral("%1 (%2)").arg(t().filePicker.images, patterns.join(QLatin1Char(' ')));
  }
  QVariantMap properties{{QStringLiteral("nameFilters"), filters},
                         {QStringLiteral("currentFolder"), QUrl::fromLocalFile(pickerStartFolder())}};
  if (context && context->window()) {
    // QVariant records the static type, so the cast makes it hold a QWindow* instead of a
    // QQuickWindow*.
    properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue(static_cast<QWindow*>(context->window())));
  }
  QObject* dialog = createDialog(context, pickerSource, properties);
  if (!dialog) co_return std::nullopt;
  QPointer<QObject> guard(dialog);
  auto asking = askDialog(dialog);
  const bool accepted = co_await std::move(asking);
  // If the dialog was destroyed during the wait, its choice went with it, and this counts as a
  // cancelled pick.
  if (!guard) co_return std::nullopt;
  QVariant value = guard->property("chosen");
  // A QML var property can arrive as a QJSValue, which must become a plain variant before toList
  // can unpack it.
  if (value.canConvert<QJSValue>()) value = value.value<QJSValue>().toVariant();
  QList<QUrl> chosen;
  for (const QVariant& item : value.toList()) chosen.append(item.toUrl());
  // The URLs are copied out by now, so the dialog can go whether or not the pick was accepted;
  // deleteLater lets a handler of its own that is still running finish.
  guard->deleteLater();
  if (!accepted) co_return std::nullopt;
  rememberPickerFolder(chosen);
  co_return chosen;
}

// The whole file, read on a pool thread; absent when it cannot be read.
QCoro::Task<std::optional<QByteArray>> readFile(const QString& path) {
  // QPromise cannot be copied, so the pool lambda and this coroutine share it through a pointer.
  auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
  QFuture<std::optional<QByteArray>> future = promise->future();
  promise->start();
  // Both captures are copies, so the work does not rely on the coroutine's frame or on the
  // caller's string.
  QThreadPool::globalInstance()->start([path, promise] {
    QFile file(path);
    std::optional<QByteArray> bytes;
    // An empty file gives an empty array, which stays distinct from the absent value of a failed
    // open.
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    promise->addResult(std::move(bytes));
    promise->finish();
  });
  const std::optional<QByteArray> bytes = co_await future;
  co_return bytes;
}

}  // namespace

QString pickerStartFolder() {
  const QString& last = lastPickerFolder();
  // The folder may have been removed since the last pick, so it is checked again before use.
  if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
  return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

void rememberPickerFolder(const QList<QUrl>& chosen) {
  for (const QUrl& url : chosen) {
    // The first local URL decides the folder; with none, the remembered folder stays as it was.
    if (!url.isLocalFile()) continue;
    lastPickerFolder() = QFileInfo(url.toLocalFile()).absolutePath();
    return;
  }
}

std::optional<QString> bareFileName(const QString& name) {
  QString bare = name;
  // Both separators count on every platform, and the later one wins: "a/b\c.txt" gives "c.txt".
  // When neither occurs, the maximum is -1 and nothing is cut.
  const qsizetype cut = std::max(bare.lastIndexOf(QLatin1Char('/')), bare.lastIndexOf(QLatin1Char('\\')));
  if (cut >= 0) bare = bare.mid(cut + 1);
  bare = QFileInfo(bare).fileName().trimmed();
  bare.remove(QChar(0));
  // This test comes after trimming and removing null characters, because either step can leave an
  // empty name or a dot name behind.
  if (bare.isEmpty() || bare == u"." || bare == u"..") return std::nullopt;
  return bare;
}

QList<PlatformFile> pickedFiles(const QList<QUrl>& urls) {
  QList<PlatformFile> files;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    PlatformFile file;
    file.path = path;
    file.name = bareFileName(info.fileName()).value_or(QStringLiteral("file"));
    // A file that has vanished since it was chosen still gets an entry, with size 0.
    file.size = info.exists() ? info.size() : 0;
    files.append(std::move(file));
  }
  return files;
}

QList<PlatformFile> withoutImages(QList<PlatformFile> files) {
  files.removeIf([](const PlatformFile& f) { return isImageExtension(extensionOf(f.name)); });
  return files;
}

QCoro::Task<QList<PlatformFile>> pickImages(QQuickItem* context) {
  auto picking = runPicker(context, true);
  const std::optional<QList<QUrl>> urls = co_await std::move(picking);
  if (!urls) co_return QList<PlatformFile>{};
  co_return pickedFiles(*urls);
}

QCoro::Task<std::optional<QList<PlatformFile>>> pickNonImageFiles(QQuickItem* context) {
  auto picking = runPicker(context, false);
  const std::optional<QList<QUrl>> urls = co_await std::move(picking);
  if (!urls) co_return std::nullopt;
  // This pick runs without a name filter, so images are taken out afterwards; choosing only images
  // gives an empty list, not an absent one.
  co_return withoutImages(pickedFiles(*urls));
}

QList<DroppedItem> droppedItems(const QMimeData& data) {
  QList<DroppedItem> items;
  for (const QUrl& url : data.urls()) items.append(DroppedItem{url, std::nullopt, std::nullopt, std::nullopt});
  // URLs take precedence: image data is looked at only when the drop carries none.
  if (!items.isEmpty()) return items;
  for (const QString& format : data.formats()) {
    if (!format.startsWith(QLatin1String("image/"))) continue;
    const QByteArray bytes = data.data(format);
    if (bytes.isEmpty()) continue;
    items.append(DroppedItem{std::nullopt, bytes, std::nullopt, bytes.size()});
    // One picture is often offered in several formats, so the first that yields bytes is enough
    // and the rest would be duplicates.
    break;
  }
  return items;
}

QCoro::Task<QList<PlatformFile>> toPlatformFiles(QList<DroppedItem> items) {
  QList<PlatformFile> files;
  for (const DroppedItem& item : items) {
    PlatformFile file;
    std::optional<QString> name;
    std::optional<qint64> size;
    std::optional<QString> localPath;
    if (item.fileUri && item.fileUri->scheme() == u"file" && item.fileUri->isLocalFile()) {
      localPath = item.fileUri->toLocalFile();
    }
    std::optional<QByteArray> contents = item.contents;
    if (localPath) {
      const QFileInfo info(*localPath);
      // Folders and missing files are not read, but they still produce an entry from the values
      // the item itself carries.
      if (info.isFile()) {
        auto reading = readFile(*localPath);
        std::optional<QByteArray> bytes = co_await std::move(reading);
        // When the read fails, name and size stay unset and any contents the item brought are
        // kept.
        if (bytes) {
          contents = std::move(bytes);
          name = bareFileName(info.fileName());
          size = info.size();
        }
      }
    }
    // What was read from disk wins, then what the item declares, then the fallbacks. Image data of
    // 2048 bytes without a URL or name becomes "dropped_file" with size 2048.
    if (contents && !size && item.declaredSize) size = item.declaredSize;
    if (!name && item.suggestedName) name = bareFileName(*item.suggestedName);
    if (!name && item.fileUri) name = bareFileName(item.fileUri->fileName());
    file.name = name.value_or(QStringLiteral("dropped_file"));
    file.size = size.value_or(contents ? contents->size() : 0);
    // The contents are moved only here because the size fallback above still needs their length.
    file.bytes = std::move(contents);
    if (localPath && !localPath->isEmpty()) file.path = localPath;
    files.append(std::move(file));
  }
  co_return files;
}
