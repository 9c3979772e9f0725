#include "e2e/keyboard_walk.h"

#include "core/widgets/accessibility.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/organizations/organizations_cubit.h"

#include <QElapsedTimer>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The openings of the keyboard walk from the states ordinary use leaves behind: a
// topic or a direct chat with its information beside it, Drafts, a search, another
// organization chosen. From each, by keys alone, the profile, a settings page, a
// dialog and the picture viewer take the keys on their first control, ringed, say
// their name, and give the keys back when they go.

namespace e2e {
namespace {

// A state ordinary use leaves: made by keys from the home.
struct KstState {
  const char* name;
  std::function<void(Program&)> make;
};

QString kstAnnounced() { return Accessibility::instance()->announcement(); }

// The focused control shows that it has the keys: its ring, or a field's caret.
bool kstMarked(Program& p) {
  QQuickItem* focused = kwFocused(p);
  return focused && (focused->inherits("QQuickTextInput") || focused->inherits("QQuickTextEdit") || kwRingShown(p));
}

// Something opened: the keys on an item inside `scope` (not the scope itself), marked.
bool kstKeysInside(Program& p, QQuickItem* scope) {
  QQuickItem* focused = kwFocused(p);
  return scope && focused && focused != scope && scope->isAncestorOf(focused) && kstMarked(p);
}

// Narrow: back from a page over the home (a chat) by its back button, then to the chats' tab, so the
// home's controls are reachable.
void kstBackHome(Program& p) {
  if (!p.narrow()) return;
  for (int i = 0; i < 3 && !p.top().isEmpty(); ++i) {
    const QString page = p.top();
    ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return kwFocusIs(p, "backButton") || kwFocusIs(p, "appBarBack"); }, 40))
        << "Tab never reached the back button of " << page.toStdString() << "; at " << kwFocusName(p).toStdString();
    p.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p.top() != page; }, 5s)) << page.toStdString() << " stayed";
  }
  if (!p.shown("messengerChatList")) {
    ASSERT_TRUE(kwTabTo(p, "bottomBarItem_1")) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Return);
    ASSERT_NE(p.await("messengerChatList"), nullptr);
  }
}

// The announcement is `name` (the opening says it once it has shown).
bool kstSaid(const QString& name) {
  return waitFor([&] { return kstAnnounced() == name; }, 3s);
}

// Tab to `opener`, ringed; the announcement cleared, so the next one is the opening's.
void kstOnOpener(Program& p, const QString& opener) {
  ASSERT_TRUE(kwTabTo(p, opener)) << "Tab never reached " << opener.toStdString() << "; at " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p)) << "no ring on " << opener.toStdString();
  Accessibility::instance()->announce(QString());
}

// The profile: wide, Enter on the chip puts the keys on Close at once, "Profile" is said, and
// Close gives them back to the chip; narrow, the profile tab. Then a settings page from it:
// its first control takes the keys and its name is said; its Back gives them to its row.
void kstProfileAndPage(Program& p) {
  kstBackHome(p);
  if (::testing::Test::HasFatalFailure()) return;
  const QString opener = p.narrow() ? QStringLiteral("bottomBarItem_4") : QStringLiteral("profileChip");
  kstOnOpener(p, opener);
  if (::testing::Test::HasFatalFailure()) return;
  p.key(Qt::Key_Return);
  QQuickItem* settings = p.await("profileSettingsView");
  ASSERT_NE(settings, nullptr);
  if (p.narrow()) {
    EXPECT_TRUE(waitFor([&] { return kstKeysInside(p, settings); }, 3s))
        << "the profile opened with the keys on " << kwFocusName(p).toStdString();
  } else {
    EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "profileClose") && kwRingShown(p); }, 3s))
        << "the profile opened with the keys on " << kwFocusName(p).toStdString();
  }
  EXPECT_TRUE(kstSaid("Profile")) << kstAnnounced().toStdString();
  // A settings page from the profile.
  ASSERT_TRUE(kwTabTo(p, "themeSettingsRow")) << kwFocusName(p).toStdString();
  Accessibility::instance()->announce(QString());
  p.key(Qt::Key_Return);
  QQuickItem* page = p.await("themeSettingsView");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(waitFor([&] { return kstKeysInside(p, page); }, 3s))
      << "the page opened with the keys on " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kstSaid("Theme settings")) << kstAnnounced().toStdString();
  ASSERT_TRUE(kwPress(p, Qt::Key_Backtab, [&] { return kwFocusIs(p, "appBarBack"); }, 6, Qt::ShiftModifier))
      << "Shift+Tab never reached Back; at " << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "themeSettingsRow") && kwRingShown(p); }, 5s))
      << "back on the settings, the keys on " << kwFocusName(p).toStdString();
  if (p.narrow()) return;
  // Close gives the keys back to the chip.
  ASSERT_TRUE(kwPress(p, Qt::Key_Backtab, [&] { return kwFocusIs(p, "profileClose"); }, 12, Qt::ShiftModifier))
      << "Shift+Tab never reached Close; at " << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "profileChip") && kwRingShown(p); }, 3s))
      << "the profile closed with the keys on " << kwFocusName(p).toStdString();
}

// New folder: its field takes the keys, its name is said; Escape gives them back to its opener.
void kstDialog(Program& p) {
  kstBackHome(p);
  if (::testing::Test::HasFatalFailure()) return;
  const QString opener = p.narrow() ? QStringLiteral("addFolderTab") : QStringLiteral("createFolderButton");
  kstOnOpener(p, opener);
  if (::testing::Test::HasFatalFailure()) return;
  p.key(Qt::Key_Return);
  QQuickItem* dialog = p.await("createFolderDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "folderNameField") && kstMarked(p); }, 3s))
      << "the dialog opened with the keys on " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kstSaid("New folder")) << kstAnnounced().toStdString();
  p.key(Qt::Key_Escape);
  EXPECT_TRUE(p.gone("createFolderDialog"));
  EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, opener) && kwRingShown(p); }, 3s))
      << "the dialog closed with the keys on " << kwFocusName(p).toStdString();
}

// The picture of design / icon set (its topic opened by keys unless it is open): the viewer takes
// the keys, ringed, and says its name; Escape gives them back to the picture (or its message).
void kstViewer(Program& p) {
  auto* channel = holder<ChannelChatCubit>();
  if (!channel || channel->topicName() != "icon set" || !p.shown("channelChatView")) {
    kstBackHome(p);
    if (!kwStep([&] { kwOpenTopic(p, "design", "icon set"); })) return;
  }
  QQuickItem* field = p.await("messageField");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return field->hasActiveFocus(); }, 60))
      << "Tab never reached the composer; at " << kwFocusName(p).toStdString();
  QQuickItem* list = p.shown("messagesListView");
  ASSERT_NE(list, nullptr);
  const auto onList = [&] {
    QQuickItem* focused = kwFocused(p);
    return list->hasActiveFocus() && focused && (focused == list || !focused->activeFocusOnTab());
  };
  ASSERT_TRUE(kwPress(p, Qt::Key_Tab, onList, 40)) << "Tab never reached the messages; at " << kwFocusName(p).toStdString();
  p.key(Qt::Key_End);
  // The topic's own picture (rows before this one may have posted others), once it has loaded.
  const auto picture = [&]() -> QQuickItem* {
    QQuickItem* image = kwCurrent(list) ? firstNamed(kwCurrent(list), "authorizedImage") : nullptr;
    return image && image->activeFocusOnTab() && text(image, "fileName") == "sidebar-icons.png" ? image : nullptr;
  };
  ASSERT_TRUE(kwPress(p, Qt::Key_Up, [&] { return picture() != nullptr; }, 30)) << "no picture above";
  const QVariant messageId = kwCurrent(list)->property("messageId");
  ASSERT_TRUE(kwTabTo(p, "authorizedImage", 10)) << "Tab never reached the picture; at " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kwRingShown(p));
  Accessibility::instance()->announce(QString());
  p.key(Qt::Key_Return);
  QQuickItem* viewer = p.await("imageFullScreen");
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(waitFor([&] { return kstKeysInside(p, viewer); }, 3s))
      << "the viewer opened with the keys on " << kwFocusName(p).toStdString();
  EXPECT_TRUE(kstSaid("sidebar-icons.png")) << kstAnnounced().toStdString();
  p.key(Qt::Key_Escape);
  ASSERT_TRUE(waitFor([&] { return p.top() != "ImageFullScreen"; }, 5s)) << "Escape kept the viewer";
  EXPECT_TRUE(waitFor([&] {
    QQuickItem* shownList = p.shown("messagesListView");
    QQuickItem* message = shownList ? kwCurrent(shownList) : nullptr;
    return (kwFocusIs(p, "authorizedImage") || kwFocusIs(p, "messageItem")) && kwRingShown(p) && message &&
           message->property("messageId") == messageId;
  }, 3s)) << "the viewer closed with the keys on " << kwFocusName(p).toStdString();
}

// Wide: the conversation's information beside it, by Enter on its title.
void kstInfoBeside(Program& p, const char* title, InfoPanelStatus status) {
  if (p.narrow()) return;
  ASSERT_TRUE(kwTabTo(p, QLatin1String(title))) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return panelStatus() == status; }, 3s));
}

// The second organization of the last state, from its first making to the row's end.
struct KstSecond {
  std::unique_ptr<testing_support::DevServer> server;
  QString link;
  qint64 first = -1;
};
KstSecond& kstSecond() {
  static KstSecond second;
  return second;
}

qint64 kstOrganizationOf(const QString& link) {
  for (const auto& organization : holder<OrganizationsCubit>()->state().organizations) {
    if (organization.baseUrl == link) return organization.id;
  }
  return -1;
}

// A second organization added (the program goes to it), then the first one chosen again by keys:
// its tile (wide) or its row in the drawer (narrow), Enter.
void kstSwitchedBack(Program& p) {
  auto* organizations = holder<OrganizationsCubit>();
  ASSERT_NE(organizations, nullptr);
  KstSecond& second = kstSecond();
  if (!second.server) {
    second.first = organizations->selectedOrganizationIdOrNone();
    second.server = p.startServer();
    second.link = QStringLiteral("https://127.0.0.1:%1").arg(second.server->port());
    if (p.narrow()) {
      if (!kwStep([&] { kwOpenDrawer(p); })) return;
      ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "drawerAddOrganization"); }, 6))
          << kwFocusName(p).toStdString();
      p.key(Qt::Key_Return);
      signInOnLinkPage(p, second.link);
    } else {
      addSecondOrganization(p, second.link);
    }
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return organizations->state().organizations.size() == 2; }, 10s));
  }
  ASSERT_TRUE(waitFor([&] { return organizations->selectedOrganizationIdOrNone() == kstOrganizationOf(second.link); }, 20s))
      << "the program did not go to the added organization";
  const QString entry =
      (p.narrow() ? QStringLiteral("organizationRow_%1") : QStringLiteral("organizationItem_%1")).arg(second.first);
  if (p.narrow()) {
    if (!kwStep([&] { kwOpenDrawer(p); })) return;
    ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, entry); }, 6)) << kwFocusName(p).toStdString();
  } else {
    ASSERT_TRUE(kwTabTo(p, entry)) << kwFocusName(p).toStdString();
  }
  p.key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return organizations->selectedOrganizationIdOrNone() == second.first; }, 20s)) << "not switched";
  if (p.narrow()) EXPECT_TRUE(kwDrawerClosed(p, 20s));
  ASSERT_TRUE(waitFor([&] { return p.shown("chatRow") != nullptr; }, 20s)) << "no chats after the switch";
}

// However the row ends, the walk goes on with the first organization alone.
struct KstDropSecond {
  ~KstDropSecond() {
    KstSecond& second = kstSecond();
    if (!second.server) return;
    auto* organizations = holder<OrganizationsCubit>();
    const qint64 added = kstOrganizationOf(second.link);
    if (added >= 0) organizations->removeOrganizationAsync(added);
    waitFor([&] { return organizations->state().organizations.size() == 1; }, 20s);
    second = KstSecond();
  }
};

std::vector<KstState> kstStates() {
  return {
      {"a topic open, its channel's information beside it",
       [](Program& p) {
         if (!kwStep([&] { kwOpenTopic(p, "design", "icon set"); })) return;
         kstInfoBeside(p, "channelAppBarTitle", InfoPanelStatus::channelInfo);
       }},
      {"a direct chat open, its information beside it",
       [](Program& p) {
         if (!kwStep([&] { kwOpenDirect(p, "Othello"); })) return;
         kstInfoBeside(p, "chatTitle", InfoPanelStatus::dmInfo);
       }},
      {"Drafts open",
       [](Program& p) {
         if (p.narrow()) {
           ASSERT_TRUE(kwTabTo(p, "bottomBarItem_0")) << kwFocusName(p).toStdString();
           p.key(Qt::Key_Return);
         } else if (!p.shown("activityEntry4")) {
           ASSERT_TRUE(kwTabTo(p, "myActivityHeader")) << kwFocusName(p).toStdString();
           p.key(Qt::Key_Space);
         }
         ASSERT_NE(p.await("activityEntry4"), nullptr);
         ASSERT_TRUE(kwTabTo(p, "activityEntry4")) << kwFocusName(p).toStdString();
         p.key(Qt::Key_Return);
         ASSERT_NE(p.await("draftsPage"), nullptr);
       }},
      {"a search typed",
       [](Program& p) {
         QQuickItem* field = p.await("searchField");
         ASSERT_NE(field, nullptr);
         ASSERT_TRUE(kwPress(p, Qt::Key_Tab, [&] { return field->hasActiveFocus(); }, 60))
             << "Tab never reached the search; at " << kwFocusName(p).toStdString();
         p.type("gen");
         ASSERT_NE(p.await("clearSearch"), nullptr);
         ASSERT_TRUE(waitFor([&] { return chatRow(p, "general") != nullptr; }, 5s));
       }},
      {"another organization chosen, then the first again", kstSwitchedBack},
  };
}

// Each opening from the state; a state broken by a failed opening is made again.
void kstWalk(Program& p, const KstState& state) {
  const std::vector<std::pair<const char*, void (*)(Program&)>> openings{
      {"a dialog", kstDialog}, {"the profile and a settings page", kstProfileAndPage}, {"the picture viewer", kstViewer}};
  QElapsedTimer timer;
  timer.start();
  SCOPED_TRACE(state.name);
  bool made = kwStep([&] { state.make(p); });
  for (const auto& [name, open] : openings) {
    SCOPED_TRACE(name);
    if (!made) {
      p.home();
      made = kwStep([&] { state.make(p); });
      if (!made) return;
    }
    made = kwStep([&] { open(p); });
  }
  std::cout << "[ STATE " << timer.elapsed() / 1000.0 << "s ] " << state.name << std::endl;
}

}  // namespace

E2E_TABLE(keyboardWalkStates, Stage::last) {
  return {
      {"every state", "from each state: New folder by Enter; the profile and its theme settings; a picture's viewer",
       "each takes the keys on its first control, ringed, says its name, and gives the keys back to its opener",
       both,
       [](Program& p) {
         KstDropSecond dropSecond;
         for (const KstState& state : kstStates()) {
           kstWalk(p, state);
           p.home();
         }
       }},
  };
}

}  // namespace e2e
