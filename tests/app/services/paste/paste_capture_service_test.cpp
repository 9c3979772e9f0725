/*
 * Runs captureNow against two clipboards: a fake one whose items and text a test sets directly,
 * and the application's own QClipboard read through QtSystemClipboard. Images are expected back as
 * bytes in memory, while documents come back as a path to a copy on disk. Those copies outlive the
 * capture, so a test that receives one removes its folder. The QClipboard is shared by the whole
 * process, so a test sets its contents before each capture that reads it.
 */
#include "services/paste/paste_capture_service.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using testing_support::await;

namespace {

// A test fills reader before pasting. Each read returns a fresh copy, so a capture cannot use up
// or change what the test set.
class FakeClipboard : public SystemClipboard {
 public:
  ClipboardReader reader;
  QCoro::Task<ClipboardReader> read() override { co_return ClipboardReader(reader); }
};

// The format is both listed and used as the key of the bytes, and filePath stays unset, so the
// content can only come from memory.
ClipboardItem inMemory(const QString& format, const QByteArray& bytes, std::optional<QString> suggested = {}) {
  ClipboardItem item;
  item.formats = {format};
  item.contents.insert(format, bytes);
  item.suggestedName = std::move(suggested);
  return item;
}

// A file that cannot be opened reads as empty, so a comparison proves the file exists only when
// the expected bytes are not empty.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The capture of a paste that takes one thing; kind none when it takes nothing.
PasteCapture pasteSoleCapture(PasteCaptureService& service) {
  const QList<PasteCapture> captures = await(service.captureNow());
  // An ASSERT does not compile in a function that returns a value, so a surplus capture is
  // reported here and the first one is still returned.
  EXPECT_LE(captures.size(), 1);
  return captures.value(0);
}

const QString png = QStringLiteral("image/png");
const QString jpeg = QStringLiteral("image/jpeg");
const QString pdf = QStringLiteral("application/pdf");

}  // namespace

// What a paste takes, in the order image, document, text, with its name.
TEST(PasteCaptureService, TakesImageThenDocumentThenTextWithTheirNames) {
  // 204807 bytes is an odd length, so copying in chunks of an even size has to end with a short
  // one.
  const QByteArray big(200 * 1024 + 7, 'd');  // several chunks
  const struct {
    const char* name;
    QList<ClipboardItem> items;
    // No value means the clipboard holds no text at all. An empty string still counts as text, so
    // the "empty text" row expects kind text and not none.
    std::optional<QString> text;
    PasteCapture::Kind kind;
    QString fileName;
    QByteArray bytes;
  } rows[] = {
      {"PNG and text", {inMemory(png, "png-bytes")}, QStringLiteral("hello"), PasteCapture::Kind::image,
       "pasted_image.png", "png-bytes"},
      {"PDF and text", {inMemory(pdf, big, QStringLiteral("report.pdf"))}, QStringLiteral("hello"),
       PasteCapture::Kind::document, "report.pdf", big},
      {"PDF and PNG items: the image wins", {inMemory(pdf, "pdf"), inMemory(png, "png")}, {}, PasteCapture::Kind::image,
       "pasted_image.png", "png"},
      {"Screenshot", {inMemory(png, "p", QStringLiteral("Screenshot"))}, {}, PasteCapture::Kind::image,
       "Screenshot.png", "p"},
      {"photo.PNG keeps its name", {inMemory(png, "p", QStringLiteral("photo.PNG"))}, {}, PasteCapture::Kind::image,
       "photo.PNG", "p"},
      {"a.jpeg keeps its name", {inMemory(jpeg, "j", QStringLiteral("a.jpeg"))}, {}, PasteCapture::Kind::image,
       "a.jpeg", "j"},
      {"a becomes a.jpg", {inMemory(jpeg, "j", QStringLiteral(" a "))}, {}, PasteCapture::Kind::image, "a.jpg", "j"},
      {"blank name", {inMemory(pdf, "d", QStringLiteral("  "))}, {}, PasteCapture::Kind::document, "pasted_document",
       "d"},
      {"../x stays inside its folder", {inMemory(pdf, "d", QStringLiteral("../x"))}, {},
       PasteCapture::Kind::document, "x", "d"},
      {"a name of dots", {inMemory(png, "p", QStringLiteral(".."))}, {}, PasteCapture::Kind::image,
       "pasted_image.png", "p"},
      {"text only", {}, QStringLiteral("just text"), PasteCapture::Kind::text, "", ""},
      {"empty text", {}, QString(), PasteCapture::Kind::text, "", ""},
      {"nothing usable", {inMemory(QStringLiteral("application/x-thing"), "?")}, {}, PasteCapture::Kind::none, "", ""},
  };
  for (const auto& row : rows) {
    auto clipboard = std::make_shared<FakeClipboard>();
    clipboard->reader.items = row.items;
    clipboard->reader.text = row.text;
    PasteCaptureService service(clipboard);
    const PasteCapture capture = pasteSoleCapture(service);
    // A wrong kind ends the whole test, rows after it included, because the checks below read
    // fields that belong to the expected kind.
    ASSERT_EQ(capture.kind, row.kind) << row.name;
    switch (capture.kind) {
      case PasteCapture::Kind::image:
        EXPECT_EQ(capture.file.name, row.fileName) << row.name;
        EXPECT_FALSE(capture.file.path) << row.name;
        // An optional without a value is unequal to any byte array, so missing bytes fail here
        // without being dereferenced.
        EXPECT_EQ(capture.file.bytes, row.bytes) << row.name;
        EXPECT_EQ(capture.file.size, row.bytes.size()) << row.name;
        break;
      case PasteCapture::Kind::document: {
        EXPECT_EQ(capture.file.name, row.fileName) << row.name;
        EXPECT_FALSE(capture.file.bytes) << row.name;
        // Fatal because the next line dereferences the path.
        ASSERT_TRUE(capture.file.path) << row.name;
        const QFileInfo file(*capture.file.path);
        EXPECT_EQ(file.fileName(), row.fileName) << row.name;
        // For <temp>/pasted_1/report.pdf, folder is <temp>/pasted_1, its fileName is pasted_1 and
        // its absolutePath is <temp>. A "../x" that climbed out would land directly in <temp> and
        // fail the prefix check.
        const QFileInfo folder(file.absolutePath());
        EXPECT_TRUE(folder.fileName().startsWith(QStringLiteral("pasted_"))) << row.name;
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(folder.absolutePath()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath()) << row.name;
        EXPECT_EQ(folder.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0) << row.name;
        EXPECT_EQ(fileBytes(*capture.file.path), row.bytes) << row.name;
        EXPECT_EQ(capture.file.size, row.bytes.size()) << row.name;
        // absoluteFilePath is the paste's own folder. absolutePath here would be the system's
        // temporary directory, and all of it would be deleted.
        QDir(folder.absoluteFilePath()).removeRecursively();
        break;
      }
      case PasteCapture::Kind::text:
        EXPECT_EQ(capture.text, row.text.value_or(QString())) << row.name;
        break;
      case PasteCapture::Kind::none:
        break;
    }
  }
}

// The item has a filePath but no contents, so the bytes must come from the missing file. The error
// has to travel through the awaited task to the caller, not turn into an empty result.
TEST(PasteCaptureService, AnUnreadableFileFailsTheCapture) {
  auto clipboard = std::make_shared<FakeClipboard>();
  ClipboardItem gone;
  gone.formats = {pdf};
  gone.filePath = QStringLiteral("/nonexistent/report.pdf");
  clipboard->reader.items = {gone};
  PasteCaptureService service(clipboard);
  EXPECT_THROW(await(service.captureNow()), std::runtime_error);
}

// The application's own clipboard: a copied local file counts as the format
// its extension names and keeps its own name; a picture alone pastes as PNG.
TEST(PasteCaptureService, ReadsTheApplicationClipboard) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Quarterly Plan.DOCX"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("docx-bytes");
  // Closing flushes the buffered write; until then the capture could read a short file.
  file.close();

  PasteCaptureService service(std::make_shared<QtSystemClipboard>());
  QClipboard* clipboard = QGuiApplication::clipboard();

  auto* copied = new QMimeData;
  copied->setUrls({QUrl::fromLocalFile(path)});
  // The clipboard takes ownership of the mime data, so it is never deleted here and each paste
  // allocates a new object.
  clipboard->setMimeData(copied);
  PasteCapture capture = pasteSoleCapture(service);
  ASSERT_EQ(capture.kind, PasteCapture::Kind::document);
  EXPECT_EQ(capture.file.name, QStringLiteral("Quarterly Plan.DOCX"));
  EXPECT_EQ(fileBytes(*capture.file.path), QByteArray("docx-bytes"));
  QDir(QFileInfo(*capture.file.path).absolutePath()).removeRecursively();

  auto* picture = new QMimeData;
  QImage image(4, 3, QImage::Format_ARGB32);
  image.fill(Qt::red);
  picture->setImageData(image);
  picture->setText(QStringLiteral("alt"));
  clipboard->setMimeData(picture);
  capture = pasteSoleCapture(service);
  ASSERT_EQ(capture.kind, PasteCapture::Kind::image);
  EXPECT_EQ(capture.file.name, QStringLiteral("pasted_image.png"));
  // The picture is compared after decoding, since its encoded bytes are not fixed. Data that is
  // not PNG gives a null image, whose size is 0 by 0.
  EXPECT_EQ(QImage::fromData(*capture.file.bytes, "PNG").size(), QSize(4, 3));

  clipboard->setText(QStringLiteral("plain words"));
  capture = pasteSoleCapture(service);
  ASSERT_EQ(capture.kind, PasteCapture::Kind::text);
  EXPECT_EQ(capture.text, QStringLiteral("plain words"));

  clipboard->clear();
  // Asks the service directly because pasteSoleCapture returns kind none for an empty list and
  // would hide whether the list was really empty.
  EXPECT_TRUE(await(service.captureNow()).isEmpty());
}

// A copied local file of any type is the file itself, as a file manager copies
// it (its address and its path as text), never the path pasted as text.
TEST(PasteCaptureService, ACopiedFileOfAnyTypeIsTheFile) {
  QTemporaryDir dir;
  PasteCaptureService service(std::make_shared<QtSystemClipboard>());
  for (const char* name : {"notes.txt", "clip.mp4", "photo.heic", "report.pdf"}) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("bytes of ") + name);
    file.close();
    auto* copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(path)});
    // With the path offered as text too, a capture that preferred text would return kind text and
    // fail below.
    copied->setText(path);
    QGuiApplication::clipboard()->setMimeData(copied);
    const PasteCapture capture = pasteSoleCapture(service);
    ASSERT_EQ(capture.kind, PasteCapture::Kind::document) << name;
    EXPECT_EQ(capture.file.name, QString::fromLatin1(name));
    EXPECT_EQ(fileBytes(*capture.file.path), QByteArray("bytes of ") + name) << name;
    // The capture must be a copy. If it were the original, the cleanup on the next line would
    // delete the source directory that later rounds write to.
    EXPECT_NE(*capture.file.path, path) << name;
    QDir(QFileInfo(*capture.file.path).absolutePath()).removeRecursively();
  }
  // A copied folder is not a file: its path is text.
  auto* folder = new QMimeData;
  folder->setUrls({QUrl::fromLocalFile(dir.path())});
  folder->setText(dir.path());
  QGuiApplication::clipboard()->setMimeData(folder);
  const PasteCapture capture = pasteSoleCapture(service);
  ASSERT_EQ(capture.kind, PasteCapture::Kind::text);
  EXPECT_EQ(capture.text, dir.path());
}
