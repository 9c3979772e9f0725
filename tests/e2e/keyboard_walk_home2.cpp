#include "e2e/keyboard_walk.h"

#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/organizations/organizations_cubit.h"

#include <QByteArray>

#include <memory>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

// The keyboard twins of the chat rows' and topics' menus, the create dialogs and
// the switch between organizations.

namespace e2e {
namespace {

// A chat row's own value (isMuted, ...), read from the row's item.
QVariant h2RowValue(Program& p, const QString& title, const char* name) {
  for (QQuickItem* item = chatRow(p, title); item; item = item->parentItem()) {
    const QVariant value = item->property(name);
    if (value.isValid()) return value;
  }
  return {};
}

// The chat list by Tab, the channel's row by Down, its menu by `key` (the menu key or Shift+F10).
void h2RowMenu(Program& p, const QString& title, int key = Qt::Key_Menu, Qt::KeyboardModifiers mods = {}) {
  QQuickItem* list = kwKeysOnChats(p);
  ASSERT_NE(list, nullptr) << "Tab never reached the chats";
  const auto missed = kwDownToChannel(p, list, title);
  ASSERT_FALSE(missed) << missed->toStdString();
  p.key(key, mods);
  ASSERT_NE(p.await("chatContextMenu"), nullptr) << "no menu";
}

// The channel whose topics a twin unfolded, to fold again after it: rows after it expect them as they were.
QString& h2Unfolded() {
  static QString channel;
  return channel;
}

// Folds the topics a twin unfolded, however the twin ends.
struct H2FoldBack {
  Program& p;
  ~H2FoldBack() {
    if (h2Unfolded().isEmpty()) return;
    auto* state = h2RowValue(p, h2Unfolded(), "itemState").value<QObject*>();
    if (state && state->property("isExpanded").toBool()) QMetaObject::invokeMethod(state, "toggleExpanded");
    h2Unfolded().clear();
  }
};

// Wide: the channel's topics unfolded by keys, the keys on that topic, its menu by `key`.
void h2TopicMenu(Program& p, const QString& channel, const QString& topic, int key, Qt::KeyboardModifiers mods = {}) {
  QQuickItem* list = kwKeysOnChats(p);
  ASSERT_NE(list, nullptr) << "Tab never reached the chats";
  const auto missed = kwDownToChannel(p, list, channel);
  ASSERT_FALSE(missed) << missed->toStdString();
  QQuickItem* row = kwCurrent(list);
  auto* state = row->property("itemState").value<QObject*>();
  ASSERT_NE(state, nullptr);
  if (!state->property("isExpanded").toBool()) {
    p.key(Qt::Key_Tab);
    ASSERT_TRUE(kwFocusIs(p, "chatExpandToggle")) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return state->property("isExpanded").toBool(); }, 3s));
    p.key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(kwFocusIs(p, "chatRow")) << kwFocusName(p).toStdString();
    h2Unfolded() = channel;
  }
  QQuickItem* topics = firstNamed(row, "chatTopicList");
  ASSERT_NE(topics, nullptr);
  ASSERT_TRUE(waitFor([&] { return topics->property("count").toInt() > 0 && !firstNamed(row, "topicPlaceholder"); }, 10s));
  ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "topicItem_" + topic); }, 12)) << kwFocusName(p).toStdString();
  p.key(key, mods);
  ASSERT_NE(p.await("topicContextMenu"), nullptr) << "no menu";
}

// Narrow: the channel's topics sheet by Enter on its row, the keys on that topic, its menu by `key`.
void h2SheetTopicMenu(Program& p, const QString& channel, const QString& topic, int key, Qt::KeyboardModifiers mods = {}) {
  QQuickItem* list = kwKeysOnChats(p);
  ASSERT_NE(list, nullptr) << "Tab never reached the chats";
  const auto missed = kwDownToChannel(p, list, channel);
  ASSERT_FALSE(missed) << missed->toStdString();
  p.key(Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return kwFocusStarts(p, "mobileTopicItem_"); }, 10s)) << kwFocusName(p).toStdString();
  ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "mobileTopicItem_" + topic); }, 12))
      << kwFocusName(p).toStdString();
  p.key(key, mods);
  ASSERT_NE(p.await("topicReadAllButton"), nullptr) << "no menu";
}

bool h2TopicMuted(Program& p, const QString& topic) {
  QQuickItem* row = p.shown("topicItem_" + topic);
  return row && row->property("isTopicMuted").toBool();
}

// The create-chat dialog by keys, with the keys in its first field.
void h2CreateDialog(Program& p, const QString& entry, const QString& dialog, const QString& field) {
  kwOpenCreateDialog(p, entry, dialog);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, field); }, 3s)) << "the keys are on " << kwFocusName(p).toStdString();
}

// The keys in a people search: `name` typed, then Tab to the list, where the keys go to its current row: that
// person's, ringed.
void h2PersonCurrent(Program& p, const QString& prefix, const QString& name, const QString& email) {
  QQuickItem* search = p.await(prefix + "Search");
  ASSERT_NE(search, nullptr);
  p.type(name);
  ASSERT_TRUE(waitFor([&] { return text(search) == name; }, 3s)) << "typed into " << kwFocusName(p).toStdString();
  const QString person = QStringLiteral("%1Row_%2").arg(prefix).arg(p.server().user(email).userId);
  QQuickItem* list = p.await(prefix + "List");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 1 && firstNamed(list, person); }, 15s))
      << list->property("count").toInt() << " people listed for " << text(search).toStdString();
  ASSERT_TRUE(kwTabTo(p, person, 12)) << kwFocusName(p).toStdString();
  EXPECT_TRUE(list->hasActiveFocus());
  EXPECT_TRUE(kwRingShown(p)) << "no ring on the person";
}

// The conversation open now holds those people.
bool h2ChatWith(const QList<qint64>& people) {
  auto* chat = holder<ChatCubit>();
  if (!chat || !chat->state().memberIds) return false;
  for (qint64 id : people) {
    if (!chat->state().memberIds->contains(id)) return false;
  }
  return true;
}

// A person's check box in a many-people list, ticked by Space with the keys on the list.
void h2TickCurrent(Program& p, const QString& prefix) {
  QQuickItem* list = p.shown(prefix + "List");
  ASSERT_NE(list, nullptr);
  QQuickItem* row = kwCurrent(list);
  ASSERT_NE(row, nullptr);
  p.key(Qt::Key_Space);
  EXPECT_TRUE(waitFor([&] { return row->property("ticked").toBool(); }, 2s)) << "Space ticked nobody";
}

// The organization of that link in the stored list; -1 when there is none.
qint64 h2OrganizationOf(const QString& link) {
  for (const auto& organization : holder<OrganizationsCubit>()->state().organizations) {
    if (organization.baseUrl == link) return organization.id;
  }
  return -1;
}

QString h2OrganizationEntry(Program& p, qint64 id) {
  return (p.narrow() ? QStringLiteral("organizationRow_%1") : QStringLiteral("organizationItem_%1")).arg(id);
}

// The keys on the organization's tile (wide) or its row in the drawer (narrow), ringed.
void h2KeysOnOrganization(Program& p, qint64 id) {
  const QString entry = h2OrganizationEntry(p, id);
  if (p.narrow()) {
    if (!kwStep([&] { kwOpenDrawer(p); })) return;
    ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, entry); }, 6)) << kwFocusName(p).toStdString();
  } else {
    ASSERT_TRUE(kwTabTo(p, entry)) << kwFocusName(p).toStdString();
  }
  EXPECT_TRUE(kwRingShown(p)) << "no ring on " << entry.toStdString();
}

// Adds the organization at `link` (wide: the + tile; narrow: the drawer's +) and signs in there as Desdemona.
void h2AddOrganization(Program& p, const QString& link) {
  if (!p.narrow()) return addSecondOrganization(p, link);
  if (!kwStep([&] { kwOpenDrawer(p); })) return;
  ASSERT_TRUE(kwPress(p, Qt::Key_Down, [&] { return kwFocusIs(p, "drawerAddOrganization"); }, 6)) << kwFocusName(p).toStdString();
  p.key(Qt::Key_Return);
  signInOnLinkPage(p, link);
}

// The user's name on the wide top bar's chip (narrow: none shown).
QString h2UserShown(Program& p) {
  QQuickItem* name = p.shown("profileName");
  return name ? text(name) : QString();
}

}  // namespace

std::vector<KwTwin> kwHomeMenuTwins(Program& p) {
  auto since = std::make_shared<qsizetype>(0);
  const auto marked = [=](const std::function<void(Program&)>& start) {
    return [=](Program& p) {
      start(p);
      *since = p.mark();
    };
  };
  const auto topicCreate = [=](Program& p) {
    if (!kwStep([&] { h2RowMenu(p, "general"); })) return;
    ASSERT_TRUE(kwTabTo(p, "chatMenuCreateTopic", 8)) << kwFocusName(p).toStdString();
    p.key(Qt::Key_Return);
    ASSERT_NE(p.await("createTopicDialog"), nullptr);
    ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, "topicName"); }, 3s)) << "the keys are on " << kwFocusName(p).toStdString();
  };
  const QString othello = QStringLiteral("othello@tavrel.test");
  const QString cordelia = QStringLiteral("cordelia@tavrel.test");
  // A person's row is named by the person's id.
  static QByteArray dmOthello;
  dmOthello = "dmRow_" + QByteArray::number(p.server().user(othello).userId);

  return {
      // The chat row's menu: Read all by Shift+F10, Mute by the menu key.
      {"chatMenuReadAll", both,
       marked([](Program& p) { h2RowMenu(p, "engineering", Qt::Key_F10, Qt::ShiftModifier); }), Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/mark_stream_as_read") ||
                                          p.requested(*since, "POST", "/messages/flags/narrow", "read"); }, 5s));
         EXPECT_TRUE(p.gone("chatContextMenu"));
       }},
      {"chatMenuMute", both, marked([](Program& p) { h2RowMenu(p, "engineering"); }), Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/users/me/subscriptions/properties", "is_muted"); }, 5s));
         EXPECT_TRUE(waitFor([&] { return h2RowValue(p, "engineering", "isMuted").toBool(); }, 5s)) << "not muted";
         // Unmute, the same way.
         if (!kwStep([&] { h2RowMenu(p, "engineering"); })) return;
         kwThen(p, "chatMenuMute", [&] { return !h2RowValue(p, "engineering", "isMuted").toBool(); });
       }},

      // A topic's menu (wide: under its channel's row; narrow: in the topics sheet).
      {"topicMenuReadAll", wideOnly,
       marked([](Program& p) { h2TopicMenu(p, "general", "welcome", Qt::Key_F10, Qt::ShiftModifier); }), Qt::Key_Return,
       [=](Program& p) {
         const H2FoldBack fold{p};
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/messages/flags/narrow", "welcome"); }, 5s));
         EXPECT_TRUE(p.gone("topicContextMenu"));
       }},
      {"topicMenuMute", wideOnly, marked([](Program& p) { h2TopicMenu(p, "general", "welcome", Qt::Key_Menu); }),
       Qt::Key_Return,
       [=](Program& p) {
         const H2FoldBack fold{p};
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/user_topics", "welcome"); }, 5s));
         EXPECT_TRUE(waitFor([&] { return h2TopicMuted(p, "welcome"); }, 5s)) << "not muted";
         EXPECT_TRUE(p.gone("topicContextMenu"));
         // Unmute, the same way.
         if (!kwStep([&] { h2TopicMenu(p, "general", "welcome", Qt::Key_Menu); })) return;
         kwThen(p, "topicMenuMute", [&] { return !h2TopicMuted(p, "welcome"); });
       }},
      {"topicReadAllButton", narrowOnly,
       marked([](Program& p) { h2SheetTopicMenu(p, "general", "welcome", Qt::Key_F10, Qt::ShiftModifier); }),
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/messages/flags/narrow", "welcome"); }, 5s));
         EXPECT_TRUE(p.gone("topicReadAllButton"));
         // The keys are back on the topic; the sheet's back closes it.
         EXPECT_TRUE(waitFor([&] { return kwFocusIs(p, "mobileTopicItem_welcome"); }, 2s)) << kwFocusName(p).toStdString();
         QQuickItem* bar = p.await("messengerAppBar");
         ASSERT_NE(bar, nullptr);
         kwThen(p, "leadingButton", [&] { return !bar->property("isTopicsOpen").toBool(); });
       }},

      // Create topic: its Cancel, and a name with Create.
      {"topicCancel", both, marked(topicCreate), Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(p.gone("createTopicDialog"));
         EXPECT_FALSE(p.requested(*since, "POST", "/users/me/subscriptions"));
       }},
      {"topicCreate", both,
       [=](Program& p) {
         if (!kwStep([&] { topicCreate(p); })) return;
         p.type("kw topic");
         ASSERT_TRUE(waitFor([&] { return text(kwFocused(p)) == "kw topic"; }, 2s)) << text(kwFocused(p)).toStdString();
       },
       Qt::Key_Return,
       [](Program& p) {
         EXPECT_TRUE(p.gone("createTopicDialog"));
         auto* channel = holder<ChannelChatCubit>();
         EXPECT_TRUE(waitFor([&] { return channel && channel->topicName() == "kw topic"; }, 5s));
       }},

      // New chat: a person's row by the keys, and Cancel.
      {dmOthello.constData(), both,
       [=](Program& p) {
         if (!kwStep([&] { h2CreateDialog(p, "createChatMenuStartChat", "createDmChatDialog", "dmSearch"); })) return;
         h2PersonCurrent(p, "dm", "Othello", othello);
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(p.gone("createDmChatDialog"));
         EXPECT_NE(p.await("chatView"), nullptr);
         const qint64 id = p.server().user(othello).userId;
         EXPECT_TRUE(waitFor([&] { return h2ChatWith({id}); }, 5s));
       }},
      {"dmCancel", both, [](Program& p) { h2CreateDialog(p, "createChatMenuStartChat", "createDmChatDialog", "dmSearch"); },
       Qt::Key_Return, [](Program& p) { EXPECT_TRUE(p.gone("createDmChatDialog")); }},

      // New channel: a name typed as soon as the dialog shows (while it is still opening), a person ticked by
      // Space, Create; and Cancel.
      {"channelCreate", both,
       [=](Program& p) {
         if (!kwStep([&] { kwOpenCreateDialog(p, "createChatMenuCreateChannel", "createChannelDialog"); })) return;
         p.type("kw channel");
         EXPECT_TRUE(kwFocusIs(p, "channelName")) << "the keys are on " << kwFocusName(p).toStdString();
         ASSERT_TRUE(waitFor([&] { return text(kwFocused(p)) == "kw channel"; }, 2s)) << text(kwFocused(p)).toStdString();
         ASSERT_TRUE(kwTabTo(p, "channelSearch", 12)) << kwFocusName(p).toStdString();
         if (!kwStep([&] { h2PersonCurrent(p, "channel", "Cordelia", cordelia); })) return;
         h2TickCurrent(p, "channel");
         *since = p.mark();
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(waitFor([&] { return p.requested(*since, "POST", "/channels/create", "kw channel"); }, 5s));
         const QString subscribers = QStringLiteral("subscribers=[%1,").arg(p.server().user(cordelia).userId);
         EXPECT_TRUE(p.requested(*since, "POST", "/channels/create", subscribers)) << "the person ticked is not subscribed";
         EXPECT_TRUE(p.gone("createChannelDialog"));
       }},
      {"channelCancel", both,
       marked([](Program& p) { h2CreateDialog(p, "createChatMenuCreateChannel", "createChannelDialog", "channelName"); }), Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(p.gone("createChannelDialog"));
         EXPECT_FALSE(p.requested(*since, "POST", "/channels/create"));
       }},

      // Group chat: two people ticked by Space, Create; and Cancel.
      {"groupCreate", both,
       [=](Program& p) {
         if (!kwStep([&] { h2CreateDialog(p, "createChatMenuCreateGroupChat", "createGroupChatDialog", "groupSearch"); })) return;
         for (const auto& [name, email] : {std::pair{QStringLiteral("Othello"), othello}, std::pair{QStringLiteral("Cordelia"), cordelia}}) {
           QQuickItem* search = p.await("groupSearch");
           ASSERT_NE(search, nullptr);
           // Back to the search by Tab, its last name gone by keys.
           ASSERT_TRUE(kwTabTo(p, "groupSearch", 12)) << "Tab never reached the search; at " << kwFocusName(p).toStdString();
           p.key(Qt::Key_A, Qt::ControlModifier);
           p.key(Qt::Key_Delete);
           ASSERT_TRUE(waitFor([&] { return text(search).isEmpty(); }, 2s)) << text(search).toStdString();
           if (!kwStep([&] { h2PersonCurrent(p, "group", name, email); })) return;
           h2TickCurrent(p, "group");
         }
       },
       Qt::Key_Return,
       [=](Program& p) {
         EXPECT_TRUE(p.gone("createGroupChatDialog"));
         const qint64 a = p.server().user(othello).userId;
         const qint64 b = p.server().user(cordelia).userId;
         EXPECT_TRUE(waitFor([&] { return h2ChatWith({a, b}); }, 5s));
       }},
      {"groupCancel", both, [](Program& p) { h2CreateDialog(p, "createChatMenuCreateGroupChat", "createGroupChatDialog", "groupSearch"); },
       Qt::Key_Return, [](Program& p) { EXPECT_TRUE(p.gone("createGroupChatDialog")); }},
  };
}

// The switch between organizations by keys: a second organization added, then by keys the first chosen again, the
// second chosen while its server is silent and its Retry once it answers, and its Delete organization from its menu.
// The walk goes on with the first organization alone.
std::vector<KwTwin> kwOrganizationTwins() {
  static std::unique_ptr<testing_support::DevServer> second;
  static QString link;
  static QByteArray wideEntry;
  static QByteArray narrowEntry;
  auto* organizations = holder<OrganizationsCubit>();
  const qint64 first = organizations ? organizations->selectedOrganizationIdOrNone() : -1;
  wideEntry = "organizationItem_" + QByteArray::number(first);
  narrowEntry = "organizationRow_" + QByteArray::number(first);

  const auto start = [](Program& p) {
    second = p.startServer();
    link = QStringLiteral("https://127.0.0.1:%1").arg(second->port());
    if (!kwStep([&] { h2AddOrganization(p, link); })) return;
    ASSERT_TRUE(waitFor([&] { return holder<OrganizationsCubit>()->state().organizations.size() == 2; }, 10s));
    if (p.narrow()) kwOpenDrawer(p);
  };
  const auto effect = [first](Program& p) {
    auto* organizations = holder<OrganizationsCubit>();
    // However it ends, the walk goes on with the first organization alone.
    struct Restore {
      ~Restore() {
        auto* organizations = holder<OrganizationsCubit>();
        const qint64 added = h2OrganizationOf(link);
        if (added >= 0) organizations->removeOrganizationAsync(added);
        waitFor([&] { return organizations->state().organizations.size() == 1; }, 20s);
        second.reset();
      }
    } restore;
    EXPECT_TRUE(waitFor([&] { return organizations->selectedOrganizationIdOrNone() == first; }, 20s)) << "not switched";
    // Wide, the top bar names the user; narrow, the list's chats are all there is to see.
    ASSERT_TRUE(waitFor([&] {
      return (p.narrow() || (!h2UserShown(p).isEmpty() && !h2UserShown(p).contains("Desdemona"))) &&
             p.shown("chatRow") != nullptr;
    }, 20s)) << h2UserShown(p).toStdString();
    if (p.narrow()) {
      EXPECT_TRUE(kwDrawerClosed(p, 20s));
    }
    const QString firstUser = h2UserShown(p);
    const qint64 added = h2OrganizationOf(link);
    ASSERT_GE(added, 0);

    // The silent one: Retry, then it answers. Once it answers the home loads by itself and
    // the banner goes, so its Retry is reached while the server is still silent.
    second->pause();
    if (!kwStep([&] { h2KeysOnOrganization(p, added); })) return;
    p.key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return p.shown("noAnswerBanner") != nullptr; }, 25s)) << "no reason shown";
    ASSERT_TRUE(kwTabTo(p, "noAnswerRetry")) << kwFocusName(p).toStdString();
    EXPECT_TRUE(kwRingShown(p)) << "no ring on Retry";
    p.key(Qt::Key_Return);
    second->resume();
    EXPECT_TRUE(waitFor([&] { return p.shown("chatRow") != nullptr && p.shown("noAnswerBanner") == nullptr; }, 25s));

    // Delete organization from its menu: the first one is selected again, with its user and chats.
    if (p.narrow()) {
      EXPECT_TRUE(kwDrawerClosed(p, 20s));
    }
    if (!kwStep([&] { h2KeysOnOrganization(p, added); })) return;
    p.key(Qt::Key_Menu);
    ASSERT_NE(p.await("deleteOrganizationButton"), nullptr) << "no menu";
    ASSERT_TRUE(waitFor([&] { return kwFocusIs(p, "deleteOrganizationButton"); }, 2s)) << kwFocusName(p).toStdString();
    EXPECT_TRUE(kwRingShown(p));
    p.key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return organizations->state().organizations.size() == 1; }, 20s));
    EXPECT_TRUE(waitFor([&] { return h2UserShown(p) == firstUser && p.shown("chatRow") != nullptr; }, 20s))
        << h2UserShown(p).toStdString();
    EXPECT_EQ(organizations->selectedOrganizationIdOrNone(), first);
    if (p.narrow()) kwDrawerClosed(p);
  };
  return {
      {wideEntry.constData(), wideOnly, start, Qt::Key_Return, effect},
      {narrowEntry.constData(), narrowOnly, start, Qt::Key_Return, effect},
  };
}

}  // namespace e2e
