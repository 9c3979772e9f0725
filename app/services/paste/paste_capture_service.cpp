/*
 * Turns the clipboard's contents into captures, trying the sources in a fixed order: copied files,
 * then one image, then one document, then text. A later source is used only when the earlier ones
 * gave nothing. Images are loaded into memory, while documents are copied to a temporary folder
 * and passed on as a path; both happen on a pool thread that the calling coroutine awaits. A
 * failed read or write leaves captureNow() as an exception, without a partial list.
 */
#include "services/paste/paste_capture_service.h"

#include "core/utils/file_picking.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QIODevice>
#include <QPromise>
#include <QTemporaryDir>
#include <QThreadPool>

#include <stdexcept>

namespace {

// 64 KiB at a time, so a large document is never held in memory whole by the copy loop: 150000
// bytes go through as 65536, 65536 and 18928.
constexpr qint64 kChunkSize = 64 * 1024;

// The first item that can give the first of `formats` it offers.
std::optional<std::pair<ClipboardItem, QString>> firstOffered(const ClipboardReader& reader,
                                                               const QStringList& formats) {
  // The outer loop runs over formats, so their order outranks that of the items: if the first item
  // offers only JPEG and the second PNG, the second is chosen.
  for (const QString& format : formats) {
    for (const ClipboardItem& item : reader.items) {
      if (item.canProvide(format)) return std::make_pair(item, format);
    }
  }
  return std::nullopt;
}

// The item's own file name, else its suggested name, else `fallback`; always bare.
QString itemName(const ClipboardItem& item, const QString& fallback) {
  QString name;
  if (item.filePath) name = QFileInfo(*item.filePath).fileName().trimmed();
  if (name.isEmpty() && item.suggestedName) name = item.suggestedName->trimmed();
  if (name.isEmpty()) name = fallback;
  return pastedFileName(name, fallback);
}

// Adds the extension of the format really read, comparing without regard to case. For image/png,
// "Scan.PNG" stays as it is, "scan" becomes "scan.png" and "photo.jpg" becomes "photo.jpg.png".
QString withImageExtension(const QString& name, const QString& format) {
  const QString lower = name.toLower();
  if (format == u"image/png") return lower.endsWith(u".png") ? name : name + QStringLiteral(".png");
  if (format == u"image/jpeg") {
    return lower.endsWith(u".jpg") || lower.endsWith(u".jpeg") ? name : name + QStringLiteral(".jpg");
  }
  if (format == u"image/gif") return lower.endsWith(u".gif") ? name : name + QStringLiteral(".gif");
  if (format == u"image/webp") return lower.endsWith(u".webp") ? name : name + QStringLiteral(".webp");
  return name;
}

// Runs `work` on a pool thread; its exception message comes back as a failure.
template <class T, class F>
QCoro::Task<T> onPool(F work) {
  struct Outcome {
    std::optional<T> value;
    QString error;
  };
  // QPromise can only be moved, so the shared pointer keeps the pool's task copyable. It also
  // keeps the promise alive until the work ends, whatever becomes of the waiting coroutine.
  auto promise = std::make_shared<QPromise<Outcome>>();
  QFuture<Outcome> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
    Outcome outcome;
    try {
      outcome.value = work();
    } catch (const std::exception& e) {
      outcome.error = QString::fromUtf8(e.what());
    }
    // The result goes in before finish(), because the coroutine reads it as soon as the future is
    // finished.
    promise->addResult(std::move(outcome));
    promise->finish();
  });
  Outcome outcome = co_await future;
  // A missing value means that the work threw. Only the message crosses the threads, so callers
  // see a std::runtime_error whatever the first type was.
  if (!outcome.value) throw std::runtime_error(outcome.error.toStdString());
  co_return std::move(*outcome.value);
}

QByteArray readAll(const ClipboardItem& item, const QString& format) {
  std::unique_ptr<QIODevice> device = item.open(format);
  if (!device) throw std::runtime_error("the clipboard's image cannot be read");
  return device->readAll();
}

// Copies the stream into a new "pasted_" folder of the temporary folder.
PasteCaptureService::SpoolResult spool(const ClipboardItem& item, const QString& format, const QString& name) {
  std::unique_ptr<QIODevice> device = item.open(format);
  if (!device) throw std::runtime_error("the clipboard's document cannot be read");
  QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pasted_XXXXXX"));  // made readable by the user only
  if (!folder.isValid()) throw std::runtime_error("no temporary folder for the pasted document");
  // Otherwise the destructor would delete the folder on return, and the returned path would lead
  // nowhere.
  folder.setAutoRemove(false);
  const QString fileName = pastedFileName(name, QStringLiteral("pasted_file"));
  QFile file(QDir(folder.path()).filePath(fileName));
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    throw std::runtime_error("the pasted document cannot be written");
  }
  // Narrowed before the first byte is written.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  qint64 written = 0;
  QByteArray chunk;
  while (true) {
    chunk = device->read(kChunkSize);
    if (chunk.isEmpty()) {
      // An empty chunk can mean the end or a failed read; atEnd() tells them apart. An empty
      // document passes with 0 bytes written.
      if (!device->atEnd()) throw std::runtime_error("reading the clipboard's document failed");
      break;
    }
    if (file.write(chunk) != chunk.size()) throw std::runtime_error("writing the pasted document failed");
    written += chunk.size();
  }
  // QFile buffers its writes, so a full disk may show only here, after each write() has reported
  // success.
  if (!file.flush()) throw std::runtime_error("writing the pasted document failed");
  file.close();
  return {file.fileName(), fileName, written};
}

}  // namespace

// The fallback is returned unchecked, so callers must pass one that is already a bare name.
QString pastedFileName(const QString& name, const QString& fallback) {
  return bareFileName(name).value_or(fallback);
}

PasteCaptureService::PasteCaptureService(std::shared_ptr<SystemClipboard> clipboard)
    : clipboard_(std::move(clipboard)) {}

// The order is a preference: an item that offers several of these is read in the first one listed.
const QStringList& PasteCaptureService::imageFormats() {
  static const QStringList formats{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/gif"), QStringLiteral("image/webp")};
  return formats;
}

const QStringList& PasteCaptureService::documentFormats() {
  static const QStringList formats{
      QStringLiteral("application/pdf"),
      QStringLiteral("application/msword"),
      QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
      QStringLiteral("application/vnd.ms-excel"),
      QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
      QStringLiteral("application/vnd.ms-powerpoint"),
      QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
      QStringLiteral("application/zip"),
      QStringLiteral("application/x-msdownload"),
      QStringLiteral("application/vnd.android.package-archive"),
      QStringLiteral("application/java-archive"),
      QStringLiteral("application/x-iso9660-image"),
  };
  return formats;
}

// Tried only for copied files, after the image and document formats; data without a file path is
// not captured for offering this alone.
const QString& PasteCaptureService::anyFileFormat() {
  static const QString format = QStringLiteral("application/octet-stream");
  return format;
}

namespace {

QCoro::Task<PasteCapture> captureImage(ClipboardItem item, QString format) {
  auto loading = onPool<QByteArray>([item, format] { return readAll(item, format); });
  QByteArray bytes = co_await std::move(loading);
  PasteCapture capture;
  capture.kind = PasteCapture::Kind::image;
  capture.file.name = withImageExtension(itemName(item, QStringLiteral("pasted_image")), format);
  // The size has to be read before the next line moves the bytes away.
  capture.file.size = bytes.size();
  capture.file.bytes = std::move(bytes);
  co_return capture;
}

QCoro::Task<PasteCapture> captureDocument(ClipboardItem item, QString format) {
  const QString name = itemName(item, QStringLiteral("pasted_document"));
  auto spooling = onPool<PasteCaptureService::SpoolResult>([item, format, name] { return spool(item, format, name); });
  const PasteCaptureService::SpoolResult result = co_await std::move(spooling);
  PasteCapture capture;
  capture.kind = PasteCapture::Kind::document;
  capture.file.path = result.path;
  capture.file.name = result.fileName;
  capture.file.size = result.bytesWritten;
  co_return capture;
}

// The format a copied file is taken in: an image's, else a document's, else any file's; none for a folder.
std::optional<QString> copiedFileFormat(const ClipboardItem& item) {
  for (const QStringList* formats : {&PasteCaptureService::imageFormats(), &PasteCaptureService::documentFormats()}) {
    for (const QString& format : *formats) {
      if (item.canProvide(format)) return format;
    }
  }
  if (item.canProvide(PasteCaptureService::anyFileFormat())) return PasteCaptureService::anyFileFormat();
  return std::nullopt;
}

}  // namespace

// After the first wait only locals and static members are used, and the local pointer keeps the
// clipboard alive, so the service itself may go away meanwhile.
QCoro::Task<QList<PasteCapture>> PasteCaptureService::captureNow() {
  auto clipboard = clipboard_;
  auto reading = clipboard->read();
  const ClipboardReader reader = co_await std::move(reading);
  QList<PasteCapture> captures;

  // Copied files, as a file manager copies them: every one, in order.
  for (const ClipboardItem& item : reader.items) {
    if (!item.filePath) continue;
    const std::optional<QString> format = copiedFileFormat(item);
    if (!format) continue;
    const bool image = imageFormats().contains(*format);
    auto capturing = image ? captureImage(item, *format) : captureDocument(item, *format);
    // Awaited one at a time, which keeps the captures in the clipboard's order.
    PasteCapture capture = co_await std::move(capturing);
    captures.append(std::move(capture));
  }
  // Stops here, so text or a picture offered alongside the copied files is not captured as well.
  if (!captures.isEmpty()) co_return captures;

  if (auto found = firstOffered(reader, imageFormats())) {
    auto capturing = captureImage(found->first, found->second);
    PasteCapture capture = co_await std::move(capturing);
    captures.append(std::move(capture));
    co_return captures;
  }
  if (auto found = firstOffered(reader, documentFormats())) {
    auto capturing = captureDocument(found->first, found->second);
    PasteCapture capture = co_await std::move(capturing);
    captures.append(std::move(capture));
    co_return captures;
  }
  // Reached only when no file, image or document was captured. Without text either, the list
  // returned is empty.
  if (reader.text) {
    PasteCapture capture;
    capture.kind = PasteCapture::Kind::text;
    capture.text = *reader.text;
    captures.append(std::move(capture));
  }
  co_return captures;
}
