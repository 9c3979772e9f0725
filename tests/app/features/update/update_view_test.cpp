// The update screen offscreen: each state it draws, and an update over https
// from the development server's update host, tapped through.

#include "update_host_fixture.h"

#include "startup/dependencies/configure_dependencies.h"
#include "core/dependency_injection/container.h"
#include "core/qml/tavrel_qml.h"
#include "core/utils/utils.h"
#include "features/update/update_view_model.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "navigation/navigation_qml.h"

#include "app/features/logs/view_shots.h"
#include "support/qml_view.h"
#include "support/test_core_module.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace update_testing;
using testing_support::QmlView;

namespace {

// Drives the screen through states without a server.
class ScriptedUpdateCubit : public UpdateCubit {
 public:
  // The base class asks for use cases and an environment; the states the tests look at come from
  // show() instead.
  ScriptedUpdateCubit()
      : UpdateCubit(std::make_shared<GetVersionConfigUseCase>(), std::make_shared<GetVersionConfigShaUseCase>(),
                    UpdateEnvironment{}) {}
  // Hands over a complete state. The tests keep one UpdateState and change it between calls, so a
  // field that is not reset carries over to the next step.
  void show(UpdateState state) { emitState(std::move(state)); }
};

// Goes depth first through the visual children, testing a child before its descendants and never
// the root itself. A null root gives null, so the result of a failed search can be passed in
// again.
QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
  if (!root) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (match(child)) return child;
    if (QQuickItem* found = findItem(child, match)) return found;
  }
  return nullptr;
}

// The latest versions are fixed whatever the lists hold, so a stable row "1.2.0 (stable)" is the
// one that matches the latest release.
VersionConfigEntity config(QList<VersionEntryEntity> stable, QList<VersionEntryEntity> dev) {
  VersionConfigEntity c;
  c.latest.stable = {"1.2.0 (stable)", "1.2.0"};
  c.latest.dev = {"1.3.0-dev.4", "1.3.0"};
  c.versions.stable = std::move(stable);
  c.versions.dev = std::move(dev);
  return c;
}

// The address is just carried along: the tests that use this helper download nothing.
VersionEntryEntity release(const QString& version, const QString& shortVersion) {
  return VersionEntryEntity{version, shortVersion, PlatformEntity{"https://u.test/b.zip"}, std::nullopt};
}

class Screen {
 public:
  explicit Screen(QSize size = {900, 640}) {
    // The QML types have to be registered before load() reads a file that uses them.
    registerNavigationQmlTypes();
    view = std::make_unique<QmlView>(tavrelViewUrl("features/update/view/UpdateForce.qml"), size);
    provider = std::make_unique<TranslationProvider>(settings);
    // The translations go into the context before load(), so bindings find them at their first
    // evaluation.
    provider->install(view->context());
  }
  // The view model belongs to the QML root, so it can be fetched only after loading, and the cubit
  // is handed to it then. Gives false when the QML has errors, when the root has no such model, or
  // when the window does not appear.
  bool load(std::shared_ptr<UpdateCubit> cubit) {
    if (!view->load()) return false;
    model = view->root()->property("model").value<UpdateViewModel*>();
    if (!model) return false;
    model->setUpdateCubit(std::move(cubit));
    return QTest::qWaitForWindowExposed(view->window());
  }
  // A visible item of that name, once laid out.
  QQuickItem* shown(const QString& name) {
    // Searches anew on each turn, because a change of state may replace items. The width is
    // awaited so that click() has a real centre to aim at. After three seconds the last result is
    // returned: null, or an item that still has no width.
    QQuickItem* found = nullptr;
    waitUntil([&] {
      found = findItem(view->root(), [&](QQuickItem* i) { return i->objectName() == name && i->isVisible(); });
      return found && found->width() > 0;
    }, std::chrono::seconds(3));
    return found;
  }
  // Looks once and does not wait. A check that something is hidden therefore belongs after a
  // shown() or text() that has waited for the same state. An item inside a hidden parent counts as
  // hidden.
  bool visible(const QString& name) {
    return findItem(view->root(), [&](QQuickItem* i) { return i->objectName() == name && i->isVisible(); }) != nullptr;
  }
  QString text(const QString& name) {
    QQuickItem* item = shown(name);
    // A missing item gives a text such as "<hidden updateTitle>", so the failed comparison names
    // it.
    return item ? item->property("text").toString() : QStringLiteral("<hidden %1>").arg(name);
  }
  void click(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    // The mouse event needs window coordinates: an unscaled item of 40 by 20 at (100, 50) is
    // clicked at (120, 60).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }
  void chooseChannel(const QString& label) {
    // Finds the button by the label its delegate was given; `checkable` leaves out other items
    // with the same data. There is no waiting here, so the toggle must already be on the screen.
    click(findItem(view->root(), [&](QQuickItem* i) {
      return i->property("modelData").toString() == label && i->property("checkable").toBool();
    }));
  }

  // Members are destroyed in reverse order: the view goes first, then the provider, then the
  // settings, so the QML is gone before the objects that feed its texts.
  LocaleSettings settings;
  std::unique_ptr<TranslationProvider> provider;
  std::unique_ptr<QmlView> view;
  UpdateViewModel* model = nullptr;
};

// One state object is altered step by step, so the order of the blocks matters: each one builds on
// the fields the earlier ones set.
TEST(UpdateViewTest, DrawsEachStateOfTheCheckAndTheInstallation) {
  auto cubit = std::make_shared<ScriptedUpdateCubit>();
  Screen screen;
  ASSERT_TRUE(screen.load(cubit)) << screen.view->errors().toStdString();
  EXPECT_EQ(screen.text("updateTitle"), "Choose version");

  // The first check, nothing known: only the spinner.
  UpdateState s;
  s.status = UpdateStatus::loading;
  cubit->show(s);
  // This waits for the new state to be drawn, and the two checks after it look at once.
  EXPECT_NE(screen.shown("updateSpinner"), nullptr);
  EXPECT_FALSE(screen.visible("updateChannelToggle"));
  EXPECT_FALSE(screen.visible("updateRefreshing"));

  // The index arrives with an empty dev list: dev first, then the stable releases.
  s.status = UpdateStatus::success;
  s.actualVersion = "1.2.0 (stable)";
  s.versionConfigEntity = config({release("1.2.0 (stable)", "1.2.0"), release("1.1.0", "1.1.0")}, {});
  cubit->show(s);
  EXPECT_EQ(screen.text("updateListMessage"), "Nothing here yet");
  screen.chooseChannel("Stable");
  ASSERT_NE(screen.shown("release_1"), nullptr);
  EXPECT_EQ(screen.model->channel(), "stable");
  QQuickItem* latest = screen.shown("release_0");
  // Row 0 has the version named as latest, and its short version "1.2.0" differs from "1.2.0
  // (stable)", so both items show.
  EXPECT_TRUE(findItem(latest, [](QQuickItem* i) { return i->objectName() == "releaseLatestBadge" && i->isVisible(); }));
  EXPECT_TRUE(findItem(latest, [](QQuickItem* i) { return i->objectName() == "releaseShortVersion" && i->isVisible(); }));
  QQuickItem* older = screen.shown("release_1");
  EXPECT_FALSE(findItem(older, [](QQuickItem* i) { return i->objectName() == "releaseLatestBadge" && i->isVisible(); }));
  EXPECT_FALSE(findItem(older, [](QQuickItem* i) { return i->objectName() == "releaseShortVersion" && i->isVisible(); }))
      << "a short version equal to the version is not repeated";

  // A check over a known index: the list stays, a small indicator beside the title.
  s.status = UpdateStatus::loading;
  // The status is the same as in the first step; the difference is that the state now holds an
  // index.
  cubit->show(s);
  EXPECT_NE(screen.shown("updateRefreshing"), nullptr);
  EXPECT_NE(screen.shown("release_0"), nullptr);
  s.status = UpdateStatus::failure;
  s.errorMessage = "Connection refused";
  cubit->show(s);
  EXPECT_NE(screen.shown("release_0"), nullptr) << "a failed check keeps the earlier index";

  // A failed installation: the banner above the list.
  s.operationStatus = UpdateOperationStatus::failure;
  s.updateError = "Could not install unsecured update.";
  cubit->show(s);
  EXPECT_EQ(screen.text("updateErrorText"), "Could not install unsecured update.");
  EXPECT_NE(screen.shown("release_0"), nullptr);

  // Downloading without and with a known size.
  s.operationStatus = UpdateOperationStatus::downloading;
  // The error of the previous step would otherwise still be in the state.
  s.updateError.reset();
  s.selectedVersion = release("1.2.0 (stable)", "1.2.0");
  s.downloadedBytes = 1536;
  s.totalBytes = 0;
  cubit->show(s);
  EXPECT_EQ(screen.text("updateProgressTitle"), "Downloading update...");
  EXPECT_EQ(screen.text("updateProgressVersion"), "1.2.0 (stable)");
  // With a total of 0 no share can be worked out, and the bar gets a negative value.
  EXPECT_LT(screen.shown("updateProgressBar")->property("value").toDouble(), 0) << "indeterminate";
  EXPECT_EQ(screen.text("updateProgressText"), formatFileSize(1536) + " downloaded");
  EXPECT_FALSE(screen.visible("updateErrorBanner"));
  s.totalBytes = 6144;
  cubit->show(s);
  // 1536 of 6144 bytes is exactly a quarter.
  EXPECT_DOUBLE_EQ(screen.shown("updateProgressBar")->property("value").toDouble(), 0.25);
  EXPECT_EQ(screen.text("updateProgressText"), formatFileSize(1536) + " / " + formatFileSize(6144));
  view_shots::save(*screen.view->window(), "update_downloading", screen.settings);

  s.operationStatus = UpdateOperationStatus::installing;
  cubit->show(s);
  EXPECT_EQ(screen.text("updateProgressTitle"), "Installing update...");
  EXPECT_NE(screen.shown("updateInstalling"), nullptr);
  EXPECT_FALSE(screen.visible("updateProgressBar"));

  s.operationStatus = UpdateOperationStatus::readyToRestart;
  cubit->show(s);
  EXPECT_EQ(screen.text("updateReadyText"), "Version 1.2.0 (stable) is ready to use.");
  // No new state is shown after the switch, so the text with its inserted version has to follow
  // the language alone.
  screen.settings.setLocale(AppLocale::ru);
  EXPECT_EQ(screen.text("updateReadyText"), QString::fromUtf8("Версия 1.2.0 (stable) готова к использованию."));
  screen.settings.setLocale(AppLocale::en);
  view_shots::save(*screen.view->window(), "update_restart", screen.settings);
}

TEST(UpdateViewTest, AFailedFirstCheckSaysSoInTheUsersLanguage) {
  auto cubit = std::make_shared<ScriptedUpdateCubit>();
  Screen screen;
  ASSERT_TRUE(screen.load(cubit)) << screen.view->errors().toStdString();
  UpdateState s;
  s.status = UpdateStatus::failure;
  s.errorMessage = "Host updates.tavrel.invalid not found";
  cubit->show(s);
  // The state has no index, unlike the failed check in the test above, so the message takes the
  // place of the list. It is the translated sentence and not the errorMessage of the state.
  EXPECT_EQ(screen.text("updateListMessage"), "Could not reach the update server");
  EXPECT_NE(screen.shown("updateChannelToggle"), nullptr);
  view_shots::save(*screen.view->window(), "update_check_failed", screen.settings);
}

TEST(ReleaseListModelTest, ANewIndexMovesInsertsAndRemovesRowsWithoutAReset) {
  ReleaseListModel model;
  const auto row = [](const QString& v, bool latest = false) {
    return ReleaseListModel::Row{v + "#0", release(v, v), latest};
  };
  model.setRows({row("1"), row("2"), row("3")});
  QStringList events;
  // Connected after the first setRows(), so `events` holds just what the second call does.
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { events.append("reset"); });
  QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](auto, int first, int) { events.append(QString("insert %1").arg(first)); });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](auto, int first, int last) { events.append(QString("remove %1-%2").arg(first).arg(last)); });
  QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&](auto, int from, int, auto, int to) { events.append(QString("move %1>%2").arg(from).arg(to)); });
  QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, auto) { events.append(QString("change %1").arg(a.row())); });

  model.setRows({row("4", true), row("3"), row("1", true)});
  // From 1 2 3: inserting 4 at row 0 gives 4 1 2 3, moving row 3 to 1 gives 4 3 1 2, row 2 changes
  // because version 1 is now the latest, and removing row 3 drops version 2. Each number refers to
  // the rows as they stand at that moment.
  EXPECT_EQ(events, (QStringList{"insert 0", "move 3>1", "change 2", "remove 3-3"}));
  QStringList versions;
  for (const auto& r : model.rows()) versions.append(r.entry.version);
  EXPECT_EQ(versions, (QStringList{"4", "3", "1"}));
  EXPECT_TRUE(model.data(model.index(2), ReleaseListModel::IsLatestRole).toBool());
}

TEST(UpdateRegistrationTest, TheHolderIsOneLazyInstance) {
  // Declared before the container, so the folder is deleted after it.
  QTemporaryDir folder;
  Container container;
  await(configureDependencies(container, std::make_shared<testing_support::TestCoreModule>(folder.path())));
  ASSERT_TRUE(container.isRegistered<UpdateCubit>());
  auto cubit = container.get<UpdateCubit>();
  EXPECT_EQ(container.get<UpdateCubit>(), cubit);
  EXPECT_EQ(cubit->state().status, UpdateStatus::initial) << "made without a check";
}

class UpdateViewOverHttpsTest : public UpdateTest {};

TEST_F(UpdateViewOverHttpsTest, RefreshPickAReleaseAndRestart) {
  // Written before publish(), which reads the archive to put its checksum into the index.
  writeZip(root.filePath("bundle.zip"), {{"korvane_tavrel", "new program"}, {"data/app.so", "new library"}});
  publish(index({entry("1.2.0 (stable)", "1.2.0", fileUrl("bundle.zip")), entry("1.1.0", "1.1.0", fileUrl("bundle.zip"))},
                {entry("1.3.0-dev", "1.3.0", fileUrl("bundle.zip"))}, "1.2.0", "1.0.0"));
  std::shared_ptr<UpdateCubit> cubit = makeCubit();
  // Watches from before the first check, so a signal sent by that check would be counted too.
  QSignalSpy required(cubit.get(), &UpdateCubit::updateRequired);
  Screen screen;
  ASSERT_TRUE(screen.load(cubit)) << screen.view->errors().toStdString();

  screen.click(screen.shown("updateRefresh"));
  ASSERT_NE(screen.shown("release_0"), nullptr) << cubit->state().errorMessage.value_or("").toStdString();
  // The cubit runs as 1.1.0: below the latest 1.2.0, so an update is offered, but above the
  // minimum 1.0.0, so it is not forced.
  EXPECT_EQ(cubit->property("actualVersion").toString(), "1.2.0 (stable)");
  EXPECT_TRUE(cubit->property("isNewUpdateAvailable").toBool());
  EXPECT_FALSE(cubit->property("isUpdateRequired").toBool());
  EXPECT_EQ(required.count(), 0);
  screen.chooseChannel("Stable");
  // The dev list has one entry and the stable list two, so a count of 2 shows that the change of
  // channel has reached the model.
  ASSERT_TRUE(waitUntil([&] { return screen.model->releases()->rowCount() == 2; }));
  view_shots::save(*screen.view->window(), "update_versions", screen.settings);

  screen.click(screen.shown("release_0"));
  // Download, checks and installation all have to finish within the time shown() waits.
  ASSERT_NE(screen.shown("updateRestart"), nullptr) << cubit->state().updateError.value_or("").toStdString();
  EXPECT_EQ(screen.text("updateReadyText"), "Version 1.2.0 (stable) is ready to use.");
  screen.click(screen.shown("updateRestart"));
  // Stops the test here if nothing was started, since the next line reads the first element. The
  // fixture recorded the start and the exit without carrying them out, so the same cubit can check
  // again below.
  ASSERT_EQ(started.size(), 1);
  EXPECT_EQ(started[0].first(), "/bin/sh");
  EXPECT_EQ(exits, QList<int>{0});

  // A minimum above the running version asks the shell to force the update.
  publish(index({entry("1.2.0 (stable)", "1.2.0", fileUrl("bundle.zip"))}, {}, "1.2.0", "1.2.0"));
  screen.click(screen.shown("updateRefresh"));
  // The running version is still the 1.1.0 given by makeCubit(), whatever was installed above, so
  // a minimum of 1.2.0 is higher. The check runs asynchronously, hence the wait for the signal.
  ASSERT_TRUE(waitUntil([&] { return required.count() > 0; }));
  EXPECT_TRUE(cubit->property("isUpdateRequired").toBool());
}

}  // namespace
