// The log screen and the log console, offscreen.

#include "core/qml/tavrel_qml.h"
#include "features/logs/log_console_model.h"
#include "features/logs/logs_cubit.h"
#include "features/logs/logs_view_model.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"
#include "services/logging/app_logger.h"

#include "app/features/logs/view_shots.h"
#include "app/services/real_time/real_time_harness.h"
#include "support/await.h"
#include "support/devserver.h"
#include "support/frames.h"
#include "support/qml_view.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using testing_support::await;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Items below `root` in the visual tree (delegates and popups have no QObject parent there).
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  // A null root gives null, so neither the recursion nor callers need a check of their own. The
  // search is depth first and compares children, not the root itself: a child's own name is tested
  // before its subtree, and the first match in that order wins.
  if (!root) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// Hosts one logs page in an offscreen window. The constructor prepares the context, load() creates
// the page, and item() and click() then act on it, so a test has to call load() before either.
class ScreenTest {
 public:
  explicit ScreenTest(const QString& page, QSize size = {900, 640}) {
    registerNavigationQmlTypes();
    view = std::make_unique<QmlView>(tavrelViewUrl("features/logs/view/" + page), size);
    provider = std::make_unique<TranslationProvider>(settings);
    // The translations go into the context before load() creates the page, because its bindings
    // look them up as soon as they are first evaluated.
    provider->install(view->context());
  }
  bool load() {
    if (!view->load()) return false;
    return QTest::qWaitForWindowExposed(view->window());
  }
  // Polls for up to three seconds until the item is found, visible and laid out with a width. When
  // the time runs out it returns the last search result: null if the item is absent, but possibly
  // an item that is still hidden, so a non-null result alone does not prove visibility.
  QQuickItem* item(const QString& name) {
    QQuickItem* found = nullptr;
    waitUntil([&] {
      found = findItem(view->window()->contentItem(), name);
      return found && found->isVisible() && found->width() > 0;
    }, std::chrono::seconds(3));
    return found;
  }
  void click(QQuickItem* item) {
    // The assertion leaves just click(), not the calling test: a missing item is recorded as a
    // failure and the test runs on without the click.
    ASSERT_NE(item, nullptr);
    // The click lands in the middle of the item: one of 100 by 40 is hit at (50, 20) in its own
    // coordinates, then mapped to the scene that the mouse event uses.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }
  QString snackBarText() {
    QQuickItem* text = findItem(view->root(), QStringLiteral("snackBarText"));
    QQuickItem* bar = findItem(view->root(), QStringLiteral("snackBar"));
    // The text item can exist while the bar is hidden, so its text counts only while the bar's
    // shown property is true; otherwise the result is an empty string.
    return text && bar && bar->property("shown").toBool() ? text->property("text").toString() : QString();
  }

  // Members are destroyed in reverse order: the view with its context goes first, then the
  // provider installed there, and the settings the provider was built from go last. Keep this
  // order when adding members.
  LocaleSettings settings;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<QmlView> view;
};

class LogsViewTest : public testing_support::DevServerTest {};

TEST_F(LogsViewTest, ConnectionsAreAFrozenSnapshotUntilAskedAgain) {
  real_time_testing::Harness harness;
  harness.addOrganization(server().baseUrl(), server().user());
  auto service = harness.service();
  await(service->init());
  ASSERT_EQ(service->connections().size(), 1);
  const auto connection = service->connections().first();

  ScreenTest screen(QStringLiteral("Logs.qml"));
  ASSERT_TRUE(screen.load()) << screen.view->errors().toStdString();
  auto* model = screen.view->root()->property("model").value<LogsViewModel*>();
  ASSERT_NE(model, nullptr);
  // The first argument is null because this test needs just the connections. Handing over the
  // service fills nothing: rows appear when the button is pressed.
  model->setServices(nullptr, service);
  EXPECT_EQ(model->connections()->rowCount(), 0);

  screen.click(screen.item("getConnections"));
  QQuickItem* entry = screen.item("connection_0");
  ASSERT_NE(entry, nullptr);
  QStringList lines;
  // Captures entry by reference, so after entry is looked up again below, the same lambda reads
  // the new delegate.
  const auto readLines = [&] {
    QStringList out;
    for (const char* role : {"baseUrlLine", "orgIdLine", "lastEventIdLine", "queueIdLine", "isActiveLine"}) {
      out.append(entry->property(role).toString());
    }
    return out;
  };
  lines = readLines();
  EXPECT_EQ(lines.first(), "Base url: " + server().baseUrl());
  EXPECT_EQ(lines.last(), "isActive: true");

  screen.click(screen.item("disconnect_0"));
  ASSERT_TRUE(waitUntil([&] { return !connection->isActive(); }));
  screen.click(screen.item("delete_0"));
  // Any pending update of the row gets its chance to arrive here; comparing at once could pass
  // merely because the change had not been delivered.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_EQ(readLines(), lines) << "the entry keeps its old texts";

  screen.click(screen.item("getConnections"));
  entry = screen.item("connection_0");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(readLines().last(), "isActive: false");

  // With the tooltips as accessible names, in the app's language.
  EXPECT_EQ(screen.item("shareLogs")->property("toolTip").toString(), "Share");
  EXPECT_EQ(screen.item("downloadLogs")->property("toolTip").toString(), "Download");
  screen.settings.setLocale(AppLocale::ru);
  EXPECT_EQ(screen.item("shareLogs")->property("toolTip").toString(), QString::fromUtf8("Поделиться"));
  EXPECT_EQ(screen.item("getConnections")->property("text").toString(), QString::fromUtf8("Получить подключения"));
  screen.settings.setLocale(AppLocale::en);
  view_shots::save(*screen.view->window(), QStringLiteral("logs_connections"), screen.settings);
}

TEST(LogsViewExportTest, DownloadShowsASnackBarAndTheShareSheetClosesEitherWay) {
  QTemporaryDir files;
  auto logger = std::make_shared<AppLogger>();
  auto cubit = std::make_shared<LogsCubit>(logger, buildLogFileWriter(files.filePath("support")));
  const QString logPath = *await(cubit->getLogFilePath());
  ASSERT_TRUE(QDir(files.path()).mkdir("Downloads"));

  ScreenTest screen(QStringLiteral("Logs.qml"));
  ASSERT_TRUE(screen.load()) << screen.view->errors().toStdString();
  auto* model = screen.view->root()->property("model").value<LogsViewModel*>();
  ASSERT_NE(model, nullptr);
  model->setServices(cubit, nullptr);
  model->setPlatformDownloadsDir([&] { return files.filePath("Downloads"); });
  QList<QUrl> opened;
  model->setFolderOpener([&](const QUrl& url) { opened.append(url); return true; });

  screen.click(screen.item("downloadLogs"));
  const QString saved = QStringLiteral("Logs saved: ") + files.filePath("Downloads/tavrel_logs");
  ASSERT_TRUE(waitUntil([&] { return screen.snackBarText() == saved; })) << screen.snackBarText().toStdString();

  // Share, then close.
  screen.click(screen.item("shareLogs"));
  QQuickItem* path = screen.item("shareSheetPath");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->property("text").toString(), logPath);
  // No pictures here: switching theme and language under the open sheet crashes offscreen.
  screen.click(screen.item("shareSheetClose"));
  ASSERT_TRUE(waitUntil([&] { return !model->shareSheetOpen(); }));
  // Closed can mean destroyed or merely hidden, so both are accepted. Waiting for it matters
  // because the next click must reach the page and not a sheet that is still closing.
  ASSERT_TRUE(waitUntil([&] { return !findItem(screen.view->window()->contentItem(), "shareSheetPath") ||
                                     !findItem(screen.view->window()->contentItem(), "shareSheetPath")->isVisible(); }));

  // Escape closes it too, and it opens again afterwards.
  screen.click(screen.item("shareLogs"));
  ASSERT_NE(screen.item("shareSheetPath"), nullptr);
  QTest::keyClick(screen.view->window(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !model->shareSheetOpen(); }));
  screen.click(screen.item("shareLogs"));
  ASSERT_TRUE(waitUntil([&] { return model->shareSheetOpen(); }));

  // Sharing opens the folder, puts the path on the clipboard and closes the sheet.
  screen.click(screen.item("shareSheetShare"));
  ASSERT_TRUE(waitUntil([&] { return !model->shareSheetOpen(); }));
  // One opening in total: closing with the button and with Escape earlier added none.
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QFileInfo(logPath).absolutePath()));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), logPath);
}

TEST(LogConsoleViewTest, AppendsNewEntriesAtTheBottomAndFollowsThem) {
  auto logger = std::make_shared<AppLogger>();
  // Enough rows to overflow the window, which the atYEnd checks depend on; a list that fits would
  // be at its end in any position.
  for (int i = 0; i < 40; ++i) {
    logger->log(LogEntry{LogKeys::httpRequest, {}, QStringLiteral("https://h.test/api/v1/messages?anchor=%1").arg(i),
                         {}, QStringLiteral("GET")});
  }
  logger->logRoute(true, QStringLiteral("/logs"), QVariantMap{{"x", 1}});
  LogEntry error{LogKeys::httpError, {}, QStringLiteral("https://h.test/api/v1/register"), {}, QStringLiteral("POST"), 502};
  error.details = QStringLiteral("Bad gateway");
  logger->log(error);
  LogEntry answer{LogKeys::httpResponse, {}, QStringLiteral("https://h.test/api/v1/users/me"), QJsonObject{{"result", "success"}},
                  QStringLiteral("GET"), 200};
  logger->log(answer);

  ScreenTest screen(QStringLiteral("LogConsole.qml"));
  ASSERT_TRUE(screen.load()) << screen.view->errors().toStdString();
  auto* model = screen.view->root()->property("model").value<LogConsoleModel*>();
  ASSERT_NE(model, nullptr);
  model->setLogger(logger);
  // Entries logged before the model got its logger are shown too: 40 requests, one route, one
  // error and one response make 43.
  ASSERT_EQ(model->rowCount(), 43);
  auto* list = screen.item("logConsoleList");
  ASSERT_NE(list, nullptr);
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
  view_shots::save(*screen.view->window(), QStringLiteral("log_console"), screen.settings);

  // A new entry is appended as a row and scrolled into view.
  screen.view->window()->resize(900, 640);
  // Taking the pictures left the window at 390 by 720, the last size it goes through. The size is
  // put back and a frame awaited so that the list is laid out again before the append.
  ASSERT_TRUE(testing_support::waitForFrame(screen.view->window()));
  logger->log(LogEntry{LogKeys::httpRequest, {}, QStringLiteral("https://h.test/newest"), {}, QStringLiteral("GET")});
  ASSERT_EQ(model->rowCount(), 44);
  QQuickItem* newest = screen.item("logEntry_43");
  ASSERT_NE(newest, nullptr);
  ASSERT_TRUE(waitUntil([&] { return list->property("atYEnd").toBool(); }));
  EXPECT_EQ(findItem(newest, "logEntryMessage")->property("text").toString(), "https://h.test/newest");

  // Scrolled away from the end, the list stays where the reader is.
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");
  // Cleared by hand to put the list in the state of a reader who scrolled away, since the move
  // above was made by the test and not by the reader.
  list->setProperty("following", false);
  logger->log(LogEntry{LogKeys::httpRequest, {}, QStringLiteral("https://h.test/later"), {}, QStringLiteral("GET")});
  ASSERT_EQ(model->rowCount(), 45);
  // A scroll to the new row would have begun by now.
  ASSERT_TRUE(testing_support::drainEvents());
  EXPECT_FALSE(list->property("atYEnd").toBool());
}

TEST(LogConsoleViewTest, EmptyConsoleSaysSo) {
  ScreenTest screen(QStringLiteral("LogConsole.qml"));
  ASSERT_TRUE(screen.load()) << screen.view->errors().toStdString();
  auto* model = screen.view->root()->property("model").value<LogConsoleModel*>();
  ASSERT_NE(model, nullptr);
  // A logger without entries is set, so the text is checked for an empty log rather than for a
  // missing logger.
  model->setLogger(std::make_shared<AppLogger>());
  QQuickItem* empty = screen.item("logConsoleEmpty");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->property("text").toString(), "No entries yet");
}

}  // namespace
