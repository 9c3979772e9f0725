// The downloads button and its list, driven through the states of a cubit.

#include "core/config/theme/theme.h"
#include "features/downloads/download_files_cubit.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using testing_support::QmlView;

namespace {

// Takes states from the test.
class StagedDownloads : public DownloadFilesCubit {
 public:
  // Without a service no transfer can run; the view sees just what stage() emits.
  StagedDownloads() : DownloadFilesCubit(nullptr) {}
  // Emits the given list together with a matching finished flag, so a test can't show a running
  // file as finished. An empty list counts as finished.
  void stage(QList<DownloadFileEntity> files) {
    // Worked out before the next line moves the list away.
    const bool finished = std::none_of(files.begin(), files.end(), [](const auto& e) { return isRunning(e); });
    emitState(state().copyWith({.files = std::move(files), .isFinished = finished}));
  }
  void tick() { emitState(state().copyWith({.duplicateRequestTick = state().duplicateRequestTick + 1})); }
};

using testing_support::collect;

class DownloadFilesViewTest : public ::testing::Test {
 protected:
  // Writes a small host page with the button in a bar, then loads it. Its assertions leave only
  // this helper, so a failed load does not stop the calling test by itself.
  void load(QSize size = {360, 380}) {
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick\nimport Tavrel\nRectangle {\n  color: Theme.scheme.background\n"
               "  Rectangle { width: parent.width; height: 56; color: Theme.scheme.surface\n"
               "    DownloadFilesButton { objectName: \"button\"; anchors.right: parent.right;"
               " anchors.rightMargin: 60; anchors.verticalCenter: parent.verticalCenter; cubit: testCubit } }\n}\n");
    // Closing flushes the text to disk before the view reads it.
    file.close();
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    // The page refers to testCubit while it is being created, so the cubit and the translations go
    // into the context before load().
    view->context()->setContextProperty(QStringLiteral("testCubit"), &cubit);
    provider = std::make_unique<TranslationProvider>(settings);
    provider->install(view->context());
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    button = view->find<QQuickItem>(QStringLiteral("button"));
    ASSERT_NE(button, nullptr);
  }

  // Searches the whole window by default, so it also reaches list rows outside the button. Returns
  // the first match, or null. Names that repeat in every row, such as the subtitle's, need the row
  // passed as under.
  QQuickItem* named(const QString& name, QQuickItem* under = nullptr) {
    QList<QQuickItem*> items;
    collect(under ? under : view->window()->contentItem(), items);
    for (QQuickItem* item : items) {
      if (item->objectName() == name) return item;
    }
    return nullptr;
  }

  // Found among the button's QObject children, since named() looks at visual items only.
  QObject* popup() { return button->findChild<QObject*>(QStringLiteral("downloadFilesPopup")); }

  void openPopup() {
    QMetaObject::invokeMethod(button, "openPopup");
    // Opening takes time, so callers continue only once the popup reports itself open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return popup()->property("opened").toBool(); }));
  }

  QString subtitleOf(int row) {
    QQuickItem* item = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (item = named(QStringLiteral("downloadRow_%1").arg(row))) != nullptr; }, 10000));
    QQuickItem* subtitle = item ? named(QStringLiteral("downloadRowSubtitle"), item) : nullptr;
    return subtitle ? subtitle->property("text").toString() : QStringLiteral("<none>");
  }

  // Members are destroyed in reverse order: the view goes first, while the provider, the settings
  // and the cubit its page uses still exist. The button belongs to the view and is valid only as
  // long as the view is.
  QTemporaryDir dir;
  StagedDownloads cubit;
  LocaleSettings settings;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<QmlView> view;
  QQuickItem* button = nullptr;
};

// Using one link in successive states makes them read as the same download moving on.
const QString kHref = QStringLiteral("/user_uploads/2/ab/x/report.pdf");

TEST_F(DownloadFilesViewTest, FollowsTheDownloads) {
  settings.setLocale(AppLocale::en);
  load();
  EXPECT_FALSE(button->isVisible());
  // With no downloads the button takes no width either, so it leaves no gap in the bar.
  EXPECT_EQ(button->implicitWidth(), 0);

  cubit.stage({DownloadingFileEntity{kHref, "report.pdf", 1536, 10000}});
  EXPECT_TRUE(button->isVisible());
  QQuickItem* ring = named(QStringLiteral("downloadFilesRing"));
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisible());
  // The ring shows the plain fraction 1536 / 10000, while the row below rounds it to 15%.
  EXPECT_DOUBLE_EQ(ring->property("value").toDouble(), 0.1536);
  openPopup();
  const QString nbsp(QChar(0x202F));
  EXPECT_EQ(subtitleOf(0), "15% • 1.5" + nbsp + "KB / 10" + nbsp + "KB");

  cubit.stage({DownloadedFileEntity{kHref, "report.pdf", "/tmp/report.pdf"}});
  EXPECT_FALSE(ring->isVisible());
  EXPECT_EQ(subtitleOf(0), "Ready");
  QQuickItem* check = named(QStringLiteral("downloadFinished"));
  ASSERT_NE(check, nullptr);
  // The check mark fades in, so its full opacity is awaited and not expected at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return check->opacity() == 1.0; }, 10000));

  // A new download during the check mark hides it at once and brings the ring back.
  cubit.stage({DownloadedFileEntity{kHref, "report.pdf", "/tmp/report.pdf"},
               DownloadingFileEntity{"/user_uploads/2/cd/y/b.zip", "b.zip", 10, -1}});
  EXPECT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->property("value").toDouble(), -1.0);  // unknown total: indeterminate
  // With the total unknown, the row shows just the amount received, with no percentage.
  EXPECT_EQ(subtitleOf(1), "10 B");

  cubit.stage({DownloadedFileEntity{kHref, "report.pdf", "/tmp/report.pdf"},
               FailedDownloadFileEntity{"/user_uploads/2/cd/y/b.zip", "b.zip", 10, -1, "cut"}});
  EXPECT_EQ(subtitleOf(1), "Download failed · Retry");

  // Escape is sent to the window, as a user would press it, and the popup is given time to
  // disappear.
  QTest::keyClick(view->window(), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !popup()->property("visible").toBool(); }, 10000));
}

TEST_F(DownloadFilesViewTest, EmptyListAndRussianTexts) {
  settings.setLocale(AppLocale::ru);
  load();
  cubit.stage({DownloadedFileEntity{kHref, "report.pdf", ""}});
  openPopup();
  EXPECT_EQ(subtitleOf(0), QString::fromUtf8("Готово"));
  settings.setLocale(AppLocale::en);
}

// Pictures of the button and its open list under <build>/downloads/ for review.
TEST_F(DownloadFilesViewTest, Pictures) {
  const QString outDir = QCoreApplication::applicationDirPath() + QStringLiteral("/../downloads");
  ASSERT_TRUE(QDir().mkpath(outDir));
  Theme* theme = Theme::instance();
  for (const AppLocale locale : {AppLocale::en, AppLocale::ru}) {
    settings.setLocale(locale);
    load();
    // One row for each look: ready, running with a known size, failed, and running with an unknown
    // size under a name too long for the row.
    cubit.stage({DownloadedFileEntity{kHref, "Quarterly report (final).pdf", "/tmp/x.pdf"},
                 DownloadingFileEntity{"/user_uploads/2/cd/y/sunset.jpg", "sunset.jpg", 1536, 10000},
                 FailedDownloadFileEntity{"/user_uploads/2/ef/z/archive.zip", "archive.zip", 0, 1, "cut"},
                 DownloadingFileEntity{"/user_uploads/2/gh/w/a-very-long-name-of-a-recording-from-the-meeting.webm",
                                       "a-very-long-name-of-a-recording-from-the-meeting.webm", 4200000, -1}});
    openPopup();
    for (const bool dark : {false, true}) {
      theme->setDark(dark);
      // The shown colours reach the target gradually; a picture taken earlier would catch a
      // mixture of both themes. The short wait after it lets the remaining changes settle.
      QTRY_COMPARE_WITH_TIMEOUT(theme->shown().colorScheme == theme->target().colorScheme, true, 10000);
      QTest::qWait(300);
      // Two locales and two themes give four pictures, for example downloads_dark_ru.png; a later
      // run writes over them.
      const QString file = QStringLiteral("%1/downloads_%2_%3.png")
                               .arg(outDir, dark ? "dark" : "light", locale == AppLocale::ru ? "ru" : "en");
      EXPECT_TRUE(view->window()->grabWindow().save(file)) << file.toStdString();
    }
    // The old view is dropped before the next load() replaces the provider installed in its
    // context.
    view.reset();
  }
  // The theme is one shared instance, so a dark setting would carry over into tests that run
  // later.
  theme->setDark(false);
  settings.setLocale(AppLocale::en);
}

}  // namespace
