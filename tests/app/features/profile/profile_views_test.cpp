// The profile screens over real holders and the development server: the
// settings rows and where they lead in both layouts, the sound preference,
// the chat-sorting dialog, the status dialog's presets and the share link.

#include "core/config/app_constants.h"
#include "core/dependency_injection/container.h"
#include "core/network/http_client.h"
#include "core/preferences/preference_store.h"
#include "core/widgets/keys_in_view.h"
#include "data/users/datasources/users_remote_data_source_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/app/app_holders.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/profile/edit_status_dialog_state.h"
#include "features/profile/profile_cubit.h"
#include "features/profile/profile_personal_info_actions.h"
#include "features/profile/profile_view_state.h"
#include "features/settings/settings_cubit.h"
#include "i18n/locale_settings.h"
#include "navigation/app_router.h"
#include "services/notifications/audio_player.h"

#include "support/await.h"
#include "support/devserver.h"
#include "support/focus_rings.h"
#include "support/frames.h"
#include "support/qml_view.h"
#include "features/update/update_cubit.h"
#include "support/view_shots.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::QmlView;
using testing_support::waitUntil;

namespace {

// Writes down the asset path instead of making a sound. It does not own the list, which must
// outlive the player; the fixture declares the list before the view for that reason.
class RecordingPlayer : public AudioPlayer {
 public:
  explicit RecordingPlayer(QStringList* played) : played_(played) {}
  void play(const QString& assetPath) override { played_->append(assetPath); }

 private:
  QStringList* played_;
};

TEST(ProfileShareLink, IsTheBaseUrlWithTheUserFragment) {
  EXPECT_EQ(profileShareLink(QStringLiteral("https://chat.example.com"), 42),
            QStringLiteral("https://chat.example.com/#user/42"));
  // The base URL is shared by the whole process, so the old value is put back at the end. The
  // action reads it from there, while the free function above takes it as an argument.
  const QString before = AppConstants::baseUrl;
  AppConstants::baseUrl = QStringLiteral("https://chat.example.com");
  ProfilePersonalInfoActions actions;
  EXPECT_EQ(actions.shareProfile(42), QStringLiteral("https://chat.example.com/#user/42"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://chat.example.com/#user/42"));
  AppConstants::baseUrl = before;
}

TEST(StatusDialogState, PresetsAreChosenOnRebuildOnly) {
  EditStatusDialogState state;
  // A blank text comes back empty and matches no preset, which -1 stands for.
  EXPECT_EQ(state.start(QString(), QStringLiteral("  "), QString()), QString());
  EXPECT_EQ(state.selectedPreset(), -1);
  EXPECT_EQ(state.emojiCode(), QString());

  // Returns the text for the field and sets the emoji at the same time, so name and code must
  // already belong to the preset here.
  EXPECT_EQ(state.applyPreset(0), QStringLiteral("Busy"));
  EXPECT_EQ(state.selectedPreset(), 0);
  EXPECT_EQ(state.emojiName(), QStringLiteral("working_on_it"));
  EXPECT_EQ(state.emojiCode(), QStringLiteral("1f6e0"));
  // Edited text counts only at the next rebuild; surrounding blanks do not count.
  state.rebuild(QStringLiteral("  Busy "));
  EXPECT_EQ(state.selectedPreset(), 0);
  state.rebuild(QStringLiteral("Busy today"));
  EXPECT_EQ(state.selectedPreset(), -1);
  // The same text with another emoji is not the preset.
  state.chooseEmoji(QStringLiteral("1f600"), QStringLiteral("grinning"));
  state.rebuild(QStringLiteral("Busy"));
  EXPECT_EQ(state.selectedPreset(), -1);

  // Spaces and no emoji are sent as empty texts.
  state.start(QString(), QString(), QString());
  // Read by key, as the dialog's result is a map: "text", "emojiName" and "emojiCode" must be
  // there as empty strings.
  const QVariantMap empty = state.result(QStringLiteral("   "));
  EXPECT_EQ(empty.value("text").toString(), QString());
  EXPECT_EQ(empty.value("emojiName").toString(), QString());
  EXPECT_EQ(empty.value("emojiCode").toString(), QString());

  // The presets follow the language.
  LocaleSettings::instance().setLocale(AppLocale::ru);
  // The same index gives the text of the language now set, and the preset counts as chosen in that
  // language too.
  EXPECT_EQ(state.applyPreset(0), QStringLiteral("Занят/а"));
  EXPECT_EQ(state.selectedPreset(), 0);
  // The locale is a shared singleton, so later tests would run in Russian without this.
  LocaleSettings::instance().setLocale(AppLocale::en);
}

// The profile holder whose user a test can change.
class EditableProfile : public ProfileCubit {
 public:
  using ProfileCubit::ProfileCubit;
  // Replaces the user through the cubit's own state, so views that show it can follow without a
  // request to the server.
  void setUser(UserEntity user) { emitState(state().copyWith(std::move(user))); }
};

// Runs the real screens on holders that talk to the development server. SetUp loads the user and
// registers the holders, each test then loads the QML it needs, and the helpers find items by
// object name, wait for them and click. The container, the router and the base URL are shared by
// the process, so TearDown has to put them back.
class ProfileViewsTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    AppConstants::baseUrl = server().baseUrl();
    BaseOptions options;
    options.baseUrl = server().baseUrl() + "/api/v1";
    options.headers.set("Authorization", server().user().authorization());
    auto repository = std::make_shared<UsersRepositoryImpl>(
        std::make_shared<UsersRemoteDataSourceImpl>(std::make_shared<HttpClient>(options)));
    // Held and registered as ProfileCubit, the type that the views ask for, though the object is
    // an EditableProfile. A test may therefore cast it down to change the user.
    profile = std::make_shared<EditableProfile>(
        std::make_shared<GetOwnUserUseCase>(repository), std::make_shared<UpdatePresenceUseCase>(repository),
        std::make_shared<GetUserStatusUseCase>(repository), std::make_shared<UpdateMyStatusUseCase>(repository));
    // The user is loaded before any view exists, so the pages have data from their first frame.
    await(profile->getOwnUser());
    preferences = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.ini")));
    settings = std::make_shared<SettingsCubit>(preferences);
    auto& c = Container::instance();
    c.registerSingleton<ProfileCubit>(profile);
    c.registerSingleton<SettingsCubit>(settings);
    c.registerSingleton<PreferenceStore>(preferences);
    c.registerSingleton<InfoPanelCubit>(infoPanel);
    // Comes after the registrations, just as Shots repeats it after registering one more holder.
    AppHolders::instance()->reset();
  }

  void TearDown() override {
    // The view goes first, while the holders it shows are still alive; only then are they dropped
    // from the container.
    view.reset();
    AppHolders::instance()->reset();
    Container::instance().reset();
    // The router outlives the test, and the next one must not start on a page that this one
    // opened.
    AppRouter::router()->go(QStringLiteral("/"));
    AppConstants::baseUrl.clear();
    DevServerTest::TearDown();
  }

  // Writes the QML to a file in the temporary directory and loads it, overwriting the file of an
  // earlier call. A failed ASSERT leaves only this helper, not the test that called it.
  void loadView(const QByteArray& qml, QSize size) {
    const QString path = dir.filePath(QStringLiteral("Host.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(qml);
    file.close();
    // The new view is built before the assignment drops the old one. Tests that load a second time
    // reset the view first, so that two windows do not exist at once.
    view = std::make_unique<QmlView>(QUrl::fromLocalFile(path), size);
    ASSERT_TRUE(view->load()) << view->errors().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
  }
  // The root needs the alias "profile", because profileView() and the helpers built on it read
  // that property.
  void loadProfile(QSize size = {1280, 800}) {
    loadView(R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    property alias profile: profile
    Profile { id: profile; anchors.fill: parent; anchors.margins: 4 }
    SnackBarHost { anchors.fill: parent }
}
)",
             size);
    // Set on each load, since the view state belongs to the new view. From here on, sounds only
    // end up in the list.
    state()->setPlayer(std::make_unique<RecordingPlayer>(&played));
  }
  QQuickItem* profileView() { return view->root()->property("profile").value<QQuickItem*>(); }
  ProfileViewState* state() { return profileView()->property("viewState").value<ProfileViewState*>(); }
  // Names the top page of the screen's own navigator, which is separate from the router's
  // location. "/" is the settings list, and an empty text means that no page is there.
  QString navigatorPage() {
    auto* navigator = profileView()->property("navigator").value<QObject*>();
    auto* top = navigator->property("currentItem").value<QObject*>();
    return top ? top->property("pageName").toString() : QString();
  }

  // Searches depth first and skips everything under a hidden item, so a page that is covered and
  // hidden cannot answer for the one on show.
  static QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems()) {
      if (auto* found = findItem(child, name)) return found;
    }
    return nullptr;
  }
  // Starts at the window's content item and not at the view's root, because Qt Quick shows popups
  // in an overlay beside the root.
  QQuickItem* item(const QString& name) { return findItem(view->window()->contentItem(), name); }
  // Also waits for a width, since an item that is not laid out yet has no centre to click. When
  // the wait runs out it returns whatever was seen last, which can be null.
  QQuickItem* waitForItem(const QString& name) {
    QQuickItem* found = nullptr;
    waitUntil([&] {
      found = item(name);
      return found != nullptr && found->width() > 0;
    });
    return found;
  }
  // A modal popup (dialog or sheet) under the view by its object name, while it is shown.
  QObject* dialog(const QString& name) {
    // Several objects may carry the name, so the loop goes on until it meets a popup that is
    // visible. A closed dialog still exists as an object but gives null here.
    for (QObject* popup : view->root()->findChildren<QObject*>(name)) {
      if (popup->inherits("QQuickPopup") && popup->property("visible").toBool()) return popup;
    }
    return nullptr;
  }
  // Input is ignored while the screen's navigator or a dialog is in a transition.
  void settle() {
    waitUntil([&] {
      // A root without the "profile" alias gives null, and then only the popups are waited for.
      if (QQuickItem* profile = profileView()) {
        if (profile->property("navigator").value<QObject*>()->property("busy").toBool()) return false;
      }
      for (QObject* popup : view->root()->findChildren<QObject*>()) {
        // A modal popup that is visible but not "opened" is on its way in or out.
        if (popup->inherits("QQuickPopup") && popup->property("modal").toBool() &&
            popup->property("visible").toBool() && !popup->property("opened").toBool()) {
          return false;
        }
      }
      return true;
    });
  }
  void click(const QString& name) {
    ASSERT_NE(waitForItem(name), nullptr) << name.toStdString();
    // The item is looked up again after the wait, because a transition may have moved or replaced
    // the one found first. The centre is also taken only then.
    settle();
    QQuickItem* target = waitForItem(name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view->window(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Members are destroyed in reverse order, so the view goes before the sound list, the holders
  // and the directory that it uses.
  QTemporaryDir dir;
  std::shared_ptr<ProfileCubit> profile;
  std::shared_ptr<PreferenceStore> preferences;
  std::shared_ptr<SettingsCubit> settings;
  std::shared_ptr<InfoPanelCubit> infoPanel = std::make_shared<InfoPanelCubit>();
  QStringList played;
  std::unique_ptr<QmlView> view;
};

TEST_F(ProfileViewsTest, EachRowOpensItsPageInBothLayouts) {
  struct Case {
    const char* row;
    const char* wide;    // a page of the screen's navigator, or a route ("/...")
    const char* narrow;  // a route
    bool wideInside;
  };
  // In the wide layout the first three rows open a page inside the screen and leave the router
  // alone; the last two change the route in both layouts. "personalInfoRow" leads to
  // "/personal-info" inside the wide screen, but to the route "/profile-info" in the narrow one.
  const Case cases[] = {
      {"personalInfoRow", "/personal-info", "/profile-info", true},
      {"themeSettingsRow", "/theme-settings", "/theme-settings", true},
      {"browseBuildsRow", "/version-choose", "/force-update", true},
      {"logsRow", "/log-console", "/log-console", false},
      {"connectionsRow", "/logs", "/logs", false},
  };
  AppRouter* router = AppRouter::router();
  // One width on each side of the 768 px limit: 1280 is wide and 420 is narrow.
  for (const QSize size : {QSize(1280, 800), QSize(420, 800)}) {
    const bool wide = size.width() > 768;
    SCOPED_TRACE(wide ? "wide" : "narrow");
    view.reset();
    loadProfile(size);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.row);
      // Every row starts from the same place, with the router on the profile and the navigator
      // back at its list, or the previous row's page would still be open.
      ASSERT_TRUE(router->go(QStringLiteral("/profile")));
      QMetaObject::invokeMethod(profileView(), "popToSettings");
      ASSERT_TRUE(waitUntil([&] { return navigatorPage() == QStringLiteral("/"); }));
      click(QString::fromLatin1(c.row));
      if (wide && c.wideInside) {
        EXPECT_TRUE(waitUntil([&] { return navigatorPage() == QString::fromLatin1(c.wide); }));
        // Checks the other side as well: a page opened inside must not move the router, and a
        // route must not push a page in the navigator.
        EXPECT_EQ(router->location(), QStringLiteral("/profile"));
      } else {
        const QString route = QString::fromLatin1(wide ? c.wide : c.narrow);
        EXPECT_TRUE(waitUntil([&] { return router->location() == route; })) << router->location().toStdString();
        EXPECT_EQ(navigatorPage(), QStringLiteral("/"));
      }
    }
  }
  // Wide: the personal information's back arrow returns to the list, its close button closes the panel.
  view.reset();
  loadProfile();
  // The panel is put in an open state first, so that "closed" below can only come from the button.
  infoPanel->setInfoPanelState(InfoPanelStatus::profileInfo);
  click(QStringLiteral("personalInfoRow"));
  ASSERT_TRUE(waitUntil([&] { return navigatorPage() == QStringLiteral("/personal-info"); }));
  click(QStringLiteral("personalInfoClose"));
  EXPECT_TRUE(waitUntil([&] { return infoPanel->status() == InfoPanelStatus::closed; }));
  // The close button changed the panel's state but left the page in place, so the back arrow is
  // still there to click.
  click(QStringLiteral("appBarBack"));
  EXPECT_TRUE(waitUntil([&] { return navigatorPage() == QStringLiteral("/"); }));
}

// By Tab alone from the top of the settings to "Browse builds", every control that
// has the keys shows whole with its ring, on screens too short for the list: the wide
// panel, a 700 px wide window, and what a 700 px high window at scale 2 leaves.
TEST_F(ProfileViewsTest, TheControlWithTheKeysShowsWholeWithItsRing) {
  for (const QSize size : {QSize(1280, 460), QSize(700, 560), QSize(640, 250)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    view.reset();
    loadProfile(size);
    // Called again for each size, because every new view brings a new window.
    KeysInView::watch(view->window());
    ASSERT_NE(waitForItem(QStringLiteral("browseBuildsRow")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return state()->prefsLoaded(); }));
    QQuickItem* settingsList = waitForItem(QStringLiteral("profileSettingsView"));
    ASSERT_NE(settingsList, nullptr);
    // The focus may sit on an unnamed inner part of a control, so this climbs to the nearest
    // ancestor with a name.
    const auto focusName = [&] {
      QQuickItem* at = view->window()->activeFocusItem();
      while (at && at->objectName().isEmpty()) at = at->parentItem();
      return at ? at->objectName() : QStringLiteral("nothing");
    };
    QStringList passed;
    // The limit of 40 ends the walk when the focus never reaches the last row; the check after the
    // loop then fails and lists the stops made.
    for (int i = 0; i < 40 && focusName() != QLatin1String("browseBuildsRow"); ++i) {
      QTest::keyClick(view->window(), Qt::Key_Tab);
      QQuickItem* focused = view->window()->activeFocusItem();
      // Controls outside the settings list are passed over: they neither count as stops nor need a
      // ring inside it.
      if (!focused || !settingsList->isAncestorOf(focused)) continue;
      passed << focusName();
      QString problem;
      const auto ringWhole = [&] {
        QQuickItem* ring = nullptr;
        // Looks for the ring from the focused item upwards and stops at the first named item or at
        // the list. Going further could find the ring of another control.
        for (QQuickItem* at = focused; at && !ring && at != settingsList; at = at->parentItem()) {
          ring = testing_support::shownRingUnder(at);
          if (!at->objectName().isEmpty()) break;
        }
        problem = ring ? testing_support::ringOutOfView(ring) : QStringLiteral("no ring");
        return problem.isEmpty();
      };
      // Polls instead of checking once, as the list may still be scrolling. The last reason is
      // kept for the failure message.
      EXPECT_TRUE(waitUntil(ringWhole)) << focusName().toStdString() << ": " << problem.toStdString();
    }
    EXPECT_EQ(focusName(), QStringLiteral("browseBuildsRow")) << passed.join(", ").toStdString();
    // Reaching the last row is not enough: a focus order that jumped over most of the controls
    // would get there too.
    EXPECT_GE(passed.size(), 9) << passed.join(", ").toStdString();
    EXPECT_TRUE(view->window()->grabWindow().save(
        testing_support::shotsDir() + QStringLiteral("/settings_keys_in_view_%1x%2.png").arg(size.width()).arg(size.height())));
  }
}

TEST_F(ProfileViewsTest, AnUnknownStoredSoundShowsAndPlaysPop) {
  // This is not one of the sounds on offer, so the screen must fall back to its default and must
  // not pass the stored path to the player.
  preferences->setString(QStringLiteral("notificationSound"), QStringLiteral("../../etc/evil.wav"));
  loadProfile();
  ProfileViewState* s = state();
  ASSERT_TRUE(s->prefsLoaded());
  EXPECT_EQ(s->selectedSound(), QStringLiteral("audio/pop.wav"));
  click(QStringLiteral("playSoundButton"));
  // The list has exactly one entry, so loading the screen played nothing by itself.
  EXPECT_EQ(played, QStringList{QStringLiteral("audio/pop.wav")});

  // One call stores the choice, plays it and moves the drop-down, and the lines below check each
  // of these effects.
  s->handleSoundChanged(QStringLiteral("audio/whoop.wav"));
  EXPECT_EQ(preferences->optString(QStringLiteral("notificationSound")).value_or(QString()),
            QStringLiteral("audio/whoop.wav"));
  EXPECT_EQ(played.last(), QStringLiteral("audio/whoop.wav"));
  EXPECT_EQ(item(QStringLiteral("soundDropDown"))->property("currentIndex").toInt(), 1);
}

TEST_F(ProfileViewsTest, TheSortingDialogStoresOnlyOnSave) {
  loadProfile();
  click(QStringLiteral("chatSortingRow"));
  click(QStringLiteral("personalFirstBox"));
  click(QStringLiteral("unmutedFirstBox"));
  click(QStringLiteral("chatSortingCancel"));
  ASSERT_TRUE(waitUntil([&] { return dialog(QStringLiteral("chatSortingDialog")) == nullptr; }));
  // Asks whether the key exists and not for its value, so even writing the default false on cancel
  // would fail.
  EXPECT_FALSE(preferences->contains(SettingsCubit::prioritizePersonalUnreadKey));
  EXPECT_FALSE(state()->prioritizePersonalUnread());

  click(QStringLiteral("chatSortingRow"));
  ASSERT_NE(waitForItem(QStringLiteral("personalFirstBox")), nullptr);
  // The box was ticked before the cancel. Seeing it empty shows that the dialog starts again from
  // the stored values.
  EXPECT_FALSE(item(QStringLiteral("personalFirstBox"))->property("checked").toBool());
  click(QStringLiteral("unmutedFirstBox"));
  click(QStringLiteral("chatSortingSave"));
  ASSERT_TRUE(waitUntil([&] { return dialog(QStringLiteral("chatSortingDialog")) == nullptr; }));
  // Saving writes both keys, including the one left unticked. The optional tells a stored false
  // from no entry at all.
  EXPECT_EQ(preferences->optBool(SettingsCubit::prioritizePersonalUnreadKey), std::optional<bool>(false));
  EXPECT_EQ(preferences->optBool(SettingsCubit::prioritizeUnmutedUnreadChannelsKey), std::optional<bool>(true));
  // The new value must reach the settings holder and the screen's state, not just the preference
  // file.
  EXPECT_TRUE(settings->prioritizeUnmutedUnreadChannels());
  EXPECT_TRUE(state()->prioritizeUnmutedUnreadChannels());
  EXPECT_FALSE(state()->prioritizePersonalUnread());
}

TEST_F(ProfileViewsTest, TheStatusDialogSendsAPresetAndBlanks) {
  loadProfile();
  click(QStringLiteral("personalInfoRow"));
  click(QStringLiteral("editStatusButton"));
  click(QStringLiteral("statusPreset_0"));
  ASSERT_NE(item(QStringLiteral("statusPreset_0")), nullptr);
  ASSERT_TRUE(waitUntil([&] { return item(QStringLiteral("statusPreset_0"))->property("selected").toBool(); }));
  // Typing alone leaves the chip chosen.
  auto* field = item(QStringLiteral("statusField"));
  // Key events go to the item with the focus, so the field needs it before the typing.
  field->forceActiveFocus();
  for (const char c : std::string(" now")) QTest::keyClick(view->window(), c);
  EXPECT_TRUE(item(QStringLiteral("statusPreset_0"))->property("selected").toBool());
  // Sets the text back to the preset's own, so the saved status should be "Busy" with the preset's
  // emoji.
  field->setProperty("text", QStringLiteral("Busy"));
  click(QStringLiteral("statusSave"));
  // The emoji code is waited for first, and text and name are read after it, since the click
  // returns before the change has to be visible.
  ASSERT_TRUE(waitUntil([&] { return profile->statusEmojiCode() == QStringLiteral("1f6e0"); }));
  EXPECT_EQ(profile->statusText(), QStringLiteral("Busy"));
  EXPECT_EQ(profile->statusEmojiName(), QStringLiteral("working_on_it"));
  ASSERT_TRUE(waitUntil([&] { return dialog(QStringLiteral("editStatusDialog")) == nullptr; }));
  const QJsonObject sent = server().requests().last().toObject();
  EXPECT_EQ(sent["path"].toString(), QStringLiteral("/api/v1/users/me/status"));

  // Spaces and no emoji: empty texts, shown as "No status text".
  click(QStringLiteral("editStatusButton"));
  ASSERT_NE(waitForItem(QStringLiteral("statusField")), nullptr);
  item(QStringLiteral("statusField"))->setProperty("text", QStringLiteral("   "));
  // Clearing the emoji: the dialog starts from the current one, so pick no preset and save blanks.
  QObject* statusDialog = dialog(QStringLiteral("editStatusDialog"));
  ASSERT_NE(statusDialog, nullptr);
  auto* dialogState = statusDialog->findChild<EditStatusDialogState*>();
  ASSERT_NE(dialogState, nullptr);
  // Restarts the dialog's state directly with nothing but blanks, which drops the emoji left from
  // the first save.
  dialogState->start(QStringLiteral("   "), QString(), QString());
  click(QStringLiteral("statusSave"));
  // Both must be empty: the three spaces count as no text, and no emoji is kept.
  ASSERT_TRUE(waitUntil([&] { return profile->statusEmojiCode().isEmpty() && profile->statusText().isEmpty(); }));
  EXPECT_EQ(item(QStringLiteral("statusTile"))->property("value").toString(), QStringLiteral("No status text"));
  EXPECT_NE(item(QStringLiteral("statusSmileIcon")), nullptr);
}

TEST_F(ProfileViewsTest, PositionAndManagerRowsShowOnlyWithAValue) {
  // The page is loaded alone, without the "profile" alias, so the helpers that go through
  // profileView() cannot be used in this test.
  loadView(R"(
import QtQuick
import Tavrel
ProfilePersonalInfoPage { hasBackAction: true }
)",
           {420, 800});
  ASSERT_NE(waitForItem(QStringLiteral("emailTile")), nullptr);
  UserEntity user = *profile->state().user;
  // The server's user must start with a job title, or the tile's disappearance further down would
  // prove nothing.
  ASSERT_FALSE(user.jobTitle.isEmpty());
  EXPECT_NE(item(QStringLiteral("teamPositionTile")), nullptr);
  EXPECT_NE(item(QStringLiteral("managerTile")), nullptr);
  // Two kinds of missing value: the title is only blanks, the manager's name is empty. Both must
  // hide their row.
  user.jobTitle = QStringLiteral("  ");
  user.bossName.clear();
  // The cast is valid because SetUp always creates an EditableProfile.
  static_cast<EditableProfile*>(profile.get())->setUser(user);
  EXPECT_TRUE(waitUntil([&] { return item(QStringLiteral("teamPositionTile")) == nullptr; }));
  // Needs no wait of its own, since both fields changed in the same state.
  EXPECT_EQ(item(QStringLiteral("managerTile")), nullptr);
  // The page itself must still be there; an emptied page would also pass the two checks above.
  EXPECT_NE(item(QStringLiteral("emailTile")), nullptr);
}

TEST_F(ProfileViewsTest, Shots) {
  // The version row shows the running version; the sound drop-down its longer choice.
  UpdateEnvironment environment;
  environment.runningVersion = QStringLiteral("1.4.2");
  // Registered before the view is loaded, because the version row takes its text from this holder.
  Container::instance().registerSingleton<UpdateCubit>(std::make_shared<UpdateCubit>(nullptr, nullptr, environment));
  AppHolders::instance()->reset();
  loadProfile();
  ASSERT_NE(waitForItem(QStringLiteral("appVersionRow")), nullptr);
  EXPECT_EQ(item(QStringLiteral("appVersionRow"))->property("subtitle").toString(), QStringLiteral("1.4.2"));
  ASSERT_TRUE(waitUntil([&] { return state()->property("prefsLoaded").toBool(); }));
  state()->handleSoundChanged(QStringLiteral("audio/whoop.wav"));
  // Waits for the drop-down to show the new choice, so the pictures do not catch the old one.
  ASSERT_TRUE(waitUntil([&] { return waitForItem(QStringLiteral("soundDropDown"))->property("displayText") == "Whoop"; }));
  // The expected number follows the widths at 8 pictures each: two widths give 16 here, and the
  // panel below, with one width, gives 8.
  EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("profile_settings"),
                                       {{1280, "wide"}, {420, "narrow"}}, 800),
            16);
  view.reset();
  loadView(R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    ProfilePersonalInfoPage { anchors.fill: parent; anchors.margins: 4; hasBackAction: true; closeAction: function () {} }
}
)",
           {1280, 800});
  EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("profile_personal_info"),
                                       {{1280, "wide"}, {420, "narrow"}}, 800),
            16);
  // The wide layout shows both pages in the 315 px side panel.
  view.reset();
  // The panel is 315 px wide with a 4 px margin, hence the offset of 319 from the right edge. The
  // two pages take 4 + 420 + 4 + 370 = 798 px of the window's 800.
  loadView(R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    property alias profile: profile
    Column {
        x: parent.width - 319
        y: 4
        spacing: 4
        Profile { id: profile; width: 315; height: 420 }
        ProfilePersonalInfoPage { width: 315; height: 370; hasBackAction: true; closeAction: function () {} }
    }
}
)",
           {1280, 800});
  ASSERT_NE(waitForItem(QStringLiteral("notificationSoundRow")), nullptr);
  EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("profile_panel"),
                                       {{1280, "wide"}}, 800),
            8);
  // No title of the panel is cut: each fits, if need be at a smaller size or on two lines.
  for (AppLocale language : {AppLocale::en, AppLocale::ru}) {
    LocaleSettings::instance().setLocale(language);
    // The titles get their new size only when a frame is drawn, so measuring at once could still
    // read the layout of the other language.
    ASSERT_TRUE(testing_support::waitForFrame(view->window()));
    for (const QString& name : {QStringLiteral("personalInfoTitle")}) {
      QQuickItem* title = item(name);
      ASSERT_NE(title, nullptr) << name.toStdString();
      EXPECT_FALSE(title->property("truncated").toBool()) << name.toStdString();
    }
    QQuickItem* row = item(QStringLiteral("notificationSoundRow"));
    ASSERT_NE(row, nullptr);
    auto* rowTitle = row->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(rowTitle, nullptr);
    bool cut = false;
    // The title's texts have no names of their own, so they are reached as the grandchildren of
    // the row's content item. A child without these properties reads as false and 0 and does not
    // count as cut.
    for (QQuickItem* column : rowTitle->childItems()) {
      for (QQuickItem* text : column->childItems()) {
        // A text can be wider than its item without being marked as truncated, so both are
        // checked. The half pixel allows for rounding.
        cut = cut || text->property("truncated").toBool() ||
              text->property("contentWidth").toDouble() > text->width() + 0.5;
      }
    }
    EXPECT_FALSE(cut) << "the notification sound title is cut";
  }
  // The loop ends in Russian, so English is set again for the rest of the test.
  LocaleSettings::instance().setLocale(AppLocale::en);
  view.reset();
  loadView(R"(
import QtQuick
import Tavrel
Rectangle {
    color: Theme.style.scaffoldBackground
    ProfilePersonalInfoPage { anchors.fill: parent; anchors.margins: 4; hasBackAction: true; closeAction: function () {} }
}
)",
           {1280, 800});
  click(QStringLiteral("editStatusButton"));
  ASSERT_NE(waitForItem(QStringLiteral("statusPreset_3")), nullptr);
  QTest::mouseClick(view->window(), Qt::LeftButton, {}, waitForItem(QStringLiteral("statusPreset_3"))->mapToScene({5, 5}).toPoint());
  EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("profile_status_dialog"),
                                       {{1280, "wide"}, {420, "narrow"}}, 800),
            16);
  click(QStringLiteral("statusEmojiButton"));
  ASSERT_TRUE(waitUntil([&] { return dialog(QStringLiteral("statusEmojiSheet")) != nullptr; }));
  // The sheet is visible before its content is ready, so the search field is waited for as well.
  ASSERT_NE(waitForItem(QStringLiteral("emojiSearch")), nullptr);
  // Lets the sheet finish opening, so that no picture shows it halfway.
  settle();
  EXPECT_EQ(testing_support::saveShots(view->window(), LocaleSettings::instance(), QStringLiteral("profile_status_emoji"),
                                       {{1280, "wide"}, {420, "narrow"}}, 800),
            16);
}

}  // namespace
