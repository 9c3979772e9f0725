/*
 * Follows files from a picker or a drop until they are PlatformFile records. Picked URLs go
 * through pickedFiles() and can then be filtered by withoutImages(); a drop is first split by
 * droppedItems() and then read by toPlatformFiles(), whose result arrives later and is awaited.
 * The two ways differ in what they keep: picking takes local files and leaves their contents
 * unread, while dropping answers for every item and reads local contents. The picker's start
 * folder is remembered between calls, so its test depends on what ran before it in the same
 * process.
 */
#include "core/utils/file_picking.h"

#include "support/await.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>

using testing_support::await;

namespace {

// The file closes when it goes out of scope, so the bytes are on disk by the time the caller uses
// the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

}  // namespace

// Both "/" and "\" separate folders whatever the platform, so a Windows path is cut down on Linux
// too. A name with nothing usable after the last separator, or just "..", gives no name at all.
TEST(DroppedNames, BareFileName) {
  struct Case {
    const char* name;
    std::optional<const char*> expected;
  };
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../.ssh/authorized_keys", "authorized_keys"},
      {"/etc/passwd", "passwd"},
      {"C:\\Users\\ann\\photo.png", "photo.png"},
      {"..", std::nullopt},
      {"dir/", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto bare = bareFileName(QString::fromLatin1(c.name));
    // Turns the expected text into an optional QString, so that a missing name and a present one
    // are compared in one step.
    EXPECT_EQ(bare, c.expected ? std::optional<QString>(QString::fromLatin1(*c.expected)) : std::nullopt) << c.name;
  }
}

TEST(PickedFiles, LocalFilesByPathAndNonImageFilter) {
  QTemporaryDir dir;
  const QString doc = writeFile(dir, QStringLiteral("notes.txt"), "12345");
  // The bytes are no real PNG and the extension is in capitals: the filter has to recognise an
  // image by its name, ignoring case.
  const QString pic = writeFile(dir, QStringLiteral("shot.PNG"), "png!");
  const QList<PlatformFile> files = pickedFiles(
      {QUrl::fromLocalFile(doc), QUrl(QStringLiteral("https://x.example/remote.txt")), QUrl::fromLocalFile(pic)});
  // The web address has no local path and is left out; the other two keep their order.
  ASSERT_EQ(files.size(), 2);
  EXPECT_EQ(files[0].path, doc);
  EXPECT_EQ(files[0].name, QStringLiteral("notes.txt"));
  EXPECT_EQ(files[0].size, 5);
  EXPECT_FALSE(files[0].bytes.has_value());
  const QList<PlatformFile> others = withoutImages(files);
  ASSERT_EQ(others.size(), 1);
  EXPECT_EQ(others[0].name, QStringLiteral("notes.txt"));
}

// The picker starts in the user's home, then where the last pick came from while
// that folder is still there; never in the program's working folder.
TEST(PickedFiles, PickerStartsAtHomeThenAtTheLastFolder) {
  const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  // Holds as long as no earlier test in this process has remembered a folder that still exists.
  EXPECT_EQ(pickerStartFolder(), home);
  {
    QTemporaryDir dir;
    const QString doc = writeFile(dir, QStringLiteral("notes.txt"), "1");
    // The web address comes first and has no folder to offer, so the local file decides.
    rememberPickerFolder({QUrl(QStringLiteral("https://x.example/a.txt")), QUrl::fromLocalFile(doc)});
    EXPECT_EQ(pickerStartFolder(), QDir(dir.path()).absolutePath());
  }
  // The temporary folder was deleted at the end of the scope, so the remembered path no longer
  // counts.
  EXPECT_EQ(pickerStartFolder(), home);
}

TEST(DroppedFiles, ToPlatformFilesKeepsOrderAndNamesFilesBarely) {
  QTemporaryDir dir;
  const QString path = writeFile(dir, QStringLiteral("data.bin"), QByteArray(2048, 'x'));
  // One item of each kind: a local file, bytes with a suggested name, a web address, nothing at
  // all, and a local file that does not exist.
  QList<DroppedItem> items{
      DroppedItem{QUrl::fromLocalFile(path), std::nullopt, std::nullopt, std::nullopt},
      DroppedItem{std::nullopt, QByteArray("abc"), QStringLiteral("../../evil.sh"), std::nullopt},
      DroppedItem{QUrl(QStringLiteral("https://x.example/files/a%20b.txt")), std::nullopt, std::nullopt, std::nullopt},
      DroppedItem{std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      DroppedItem{QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.txt"))), std::nullopt, std::nullopt,
                  std::nullopt},
  };
  const QList<PlatformFile> files = await(toPlatformFiles(items));
  // No item is dropped, not even an unreadable one, so results and items match by index.
  ASSERT_EQ(files.size(), 5);

  EXPECT_EQ(files[0].path, path);
  EXPECT_EQ(files[0].name, QStringLiteral("data.bin"));
  EXPECT_EQ(files[0].size, 2048);
  // Unlike a picked file, a dropped one carries its contents as well as its path.
  EXPECT_EQ(files[0].bytes, QByteArray(2048, 'x'));

  EXPECT_EQ(files[1].name, QStringLiteral("evil.sh"));
  EXPECT_EQ(files[1].size, 3);
  EXPECT_FALSE(files[1].path.has_value());

  // The name comes from the URL with "%20" decoded; nothing is downloaded, hence the size of 0.
  EXPECT_EQ(files[2].name, QStringLiteral("a b.txt"));
  EXPECT_FALSE(files[2].path.has_value());
  EXPECT_EQ(files[2].size, 0);

  // With neither URL nor name to go by, a fixed name is used.
  EXPECT_EQ(files[3].name, QStringLiteral("dropped_file"));
  EXPECT_EQ(files[3].size, 0);
  EXPECT_FALSE(files[3].bytes.has_value());

  // A file that vanished before the drop was read: named by its URL, no contents.
  EXPECT_EQ(files[4].name, QStringLiteral("gone.txt"));
  EXPECT_EQ(files[4].size, 0);
  EXPECT_FALSE(files[4].bytes.has_value());
}

TEST(DroppedFiles, ItemsOfAMimeDrop) {
  QMimeData urls;
  urls.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
  const QList<DroppedItem> fromUrls = droppedItems(urls);
  ASSERT_EQ(fromUrls.size(), 2);
  EXPECT_EQ(fromUrls[1].fileUri, QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")));

  QMimeData image;
  // Image data without any URL becomes a single item that carries the bytes themselves.
  image.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
  const QList<DroppedItem> fromImage = droppedItems(image);
  ASSERT_EQ(fromImage.size(), 1);
  EXPECT_EQ(fromImage[0].contents, QByteArray("\x89PNG", 4));

  QMimeData text;
  text.setText(QStringLiteral("just words"));
  EXPECT_TRUE(droppedItems(text).isEmpty());
}
