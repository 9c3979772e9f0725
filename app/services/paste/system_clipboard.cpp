/*
 * Turns the clipboard's Qt data into a ClipboardReader whose contents no longer depend on the
 * clipboard. QtSystemClipboard::read fetches the data and hands it to readMimeData, which makes
 * one item per copied local file and at most one item for contents held in memory. A single table
 * of extensions drives both: its keys type the copied files, its values decide which in-memory
 * formats are kept. Later, ClipboardItem::open gives either kind of item as a stream.
 */
#include "services/paste/system_clipboard.h"

#include "services/paste/paste_capture_service.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSet>
#include <QUrl>

namespace {

// Extension → MIME type of the formats a paste takes.
const QHash<QString, QString>& formatsByExtension() {
  static const QHash<QString, QString> table{
      {QStringLiteral("png"), QStringLiteral("image/png")},
      {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("gif"), QStringLiteral("image/gif")},
      {QStringLiteral("webp"), QStringLiteral("image/webp")},
      {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
      {QStringLiteral("doc"), QStringLiteral("application/msword")},
      {QStringLiteral("docx"),
       QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
      {QStringLiteral("xls"), QStringLiteral("application/vnd.ms-excel")},
      {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
      {QStringLiteral("ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
      {QStringLiteral("pptx"),
       QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
      {QStringLiteral("zip"), QStringLiteral("application/zip")},
      {QStringLiteral("exe"), QStringLiteral("application/x-msdownload")},
      {QStringLiteral("apk"), QStringLiteral("application/vnd.android.package-archive")},
      {QStringLiteral("jar"), QStringLiteral("application/java-archive")},
      {QStringLiteral("iso"), QStringLiteral("application/x-iso9660-image")},
  };
  return table;
}

}  // namespace

std::unique_ptr<QIODevice> ClipboardItem::open(const QString& format) const {
  // A file-backed item ignores `format`: its bytes are whatever the file holds when it is opened.
  if (filePath) {
    auto file = std::make_unique<QFile>(*filePath);
    if (!file->open(QIODevice::ReadOnly)) return nullptr;
    return file;
  }
  auto buffer = std::make_unique<QBuffer>();
  // A format the item does not hold yields an empty stream, not null, so callers check canProvide
  // first.
  buffer->setData(contents.value(format));
  buffer->open(QIODevice::ReadOnly);
  return buffer;
}

std::optional<QString> pasteFormatForFileName(const QString& fileName) {
  // Only the part after the last dot counts, in any case: "Plan.v2.PDF" gives "pdf", and a name
  // without a dot gives no match.
  const QString extension = QFileInfo(fileName).suffix().toLower();
  if (auto it = formatsByExtension().find(extension); it != formatsByExtension().end()) return *it;
  return std::nullopt;
}

ClipboardReader readMimeData(const QMimeData& data) {
  ClipboardReader reader;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    ClipboardItem item;
    item.filePath = path;
    // A known extension is enough without a look at the disk. Any other path must be an existing
    // regular file; a folder such as "photos" stays in the list with no formats.
    if (auto format = pasteFormatForFileName(path)) {
      item.formats.append(*format);
    } else if (QFileInfo(path).isFile()) {
      item.formats.append(PasteCaptureService::anyFileFormat());
    }
    reader.items.append(std::move(item));
  }
  ClipboardItem memory;
  QSet<QString> known;
  // Iterating a QHash yields its values, so this collects MIME types; "jpg" and "jpeg" both add
  // image/jpeg, which the set keeps once.
  for (const QString& format : formatsByExtension()) known.insert(format);
  for (const QString& format : data.formats()) {
    if (!known.contains(format) || memory.canProvide(format)) continue;
    memory.formats.append(format);
    memory.contents.insert(format, data.data(format));
  }
  // An image put as a picture only (no encoded bytes) is offered as PNG.
  if (!memory.canProvide(QStringLiteral("image/png")) && data.hasImage()) {
    // A picture that is null or fails to encode adds nothing, so image/png is listed only with
    // bytes behind it.
    const QImage image = qvariant_cast<QImage>(data.imageData());
    QByteArray png;
    QBuffer buffer(&png);
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
      memory.formats.append(QStringLiteral("image/png"));
      memory.contents.insert(QStringLiteral("image/png"), png);
    }
  }
  if (!memory.formats.isEmpty()) reader.items.append(std::move(memory));
  if (data.hasText()) reader.text = data.text();
  return reader;
}

QCoro::Task<ClipboardReader> QtSystemClipboard::read() {
  // The clipboard owns this object and may replace it later; everything is copied out here before
  // the coroutine can suspend.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  co_return data ? readMimeData(*data) : ClipboardReader{};
}
