// Opening conversations from anywhere: the route on narrow windows, the
// messenger's right pane on wide ones.

#include "features/conversation/open_chat_mixin.h"
#include "navigation/app_router.h"

#include "../forward_message/forward_fakes.h"

#include <QTest>

#include <gtest/gtest.h>

using forward_testing::chat;
using forward_testing::SettableMessenger;

namespace {

// Checks where opening a chat or a channel leads at each window width. A row holds one call's
// arguments, then the location and the replaced flag expected of the router. For each row the test
// builds a fresh messenger and router, makes the call through AppOpenChat, and reads both sides
// afterwards. At most one of them may move: the router in a narrow window, the messenger's state
// in a wide one, and neither when the channel is unknown.
struct OpenCase {
  const char* name;
  int width;
  bool channel;
  qint64 id;  // chat id, or channel id
  QList<qint64> userIds;
  std::optional<QString> topic;
  std::optional<qint64> messageId;
  std::optional<qint64> focusedMessageId;
  bool replace;
  // Narrow: the location after the call and whether the top page was replaced.
  const char* location;
  bool replaced;
};

}  // namespace

TEST(OpenChat, NarrowWindowsGoToTheConversationRoutesWideOnesToTheMessenger) {
  const std::vector<OpenCase> cases = {
      {"group, pushed", 600, false, 40, {3, 7, 12}, {}, 5, 6, false, "/group-chat/40/3%2C7%2C12", false},
      {"group, replacing", 600, false, 40, {3, 7, 12}, {}, {}, {}, true, "/group-chat/40/3%2C7%2C12", true},
      {"a new chat", 600, false, -1, {1, 9}, {}, {}, {}, false, "/group-chat/-1/1%2C9", false},
      {"whole channel, always pushed", 600, true, 1002, {}, {}, 8, {}, true, "/channels/2/1002", false},
      {"empty topic is the whole channel", 600, true, 1002, {}, QString(), {}, {}, false, "/channels/2/1002", false},
      {"topic, replacing", 600, true, 1002, {}, QString("a/b c"), {}, 9, true, "/channels/2/1002/a%2Fb%20c", true},
      {"topic, pushed", 600, true, 1002, {}, QString("plans"), {}, {}, false, "/channels/2/1002/plans", false},
      {"missing channel", 600, true, 555, {}, QString("plans"), {}, {}, false, "/starred", false},
      {"wide group", 1280, false, 40, {3, 7, 12}, {}, 5, 6, true, "/starred", false},
      {"wide topic", 1280, true, 1002, {}, QString("plans"), 8, 9, false, "/starred", false},
      {"wide missing channel", 1280, true, 555, {}, QString("plans"), {}, {}, false, "/starred", false},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto messenger = std::make_shared<SettableMessenger>();
    MessengerState state;
    // The opener gets a channel id but the route also needs the chat id: 1002 belongs to chat 2
    // here, which gives /channels/2/1002. Id 555 belongs to no chat in this list.
    state.chats = {chat(1, "Anna"), chat(2, "design", ChatType::channel)};
    messenger->set(state);
    AppRouter router(nullptr);
    router.setWindowWidth(c.width);
    // Some page above the splash, so a replace has something to replace.
    ASSERT_TRUE(router.push(QStringLiteral("/starred")));
    AppOpenChat opener([messenger] { return messenger; }, &router);
    OrderedIdSet ids;
    for (qint64 id : c.userIds) ids.insert(id);

    if (c.channel) {
      opener.openChannel(nullptr, c.id, c.topic, c.messageId, c.focusedMessageId, c.replace);
    } else {
      opener.openChat(nullptr, c.id, ids, c.messageId, c.focusedMessageId, c.replace);
    }
    // Lets work queued by the call run before the router and the messenger are read.
    QCoreApplication::processEvents();

    EXPECT_EQ(router.location(), QString::fromLatin1(c.location));
    if (QString::fromLatin1(c.location) != QStringLiteral("/starred")) {
      // The splash and /starred make two pages, so a push ends with 3, while a replace swaps
      // /starred out and stays at 2.
      EXPECT_EQ(router.rootPages().size(), c.replaced ? 2u : 3u);
      const QVariantMap props = router.rootPages().back().properties;
      // An id that was not given must reach the page as an invalid QVariant, not as 0, which would
      // look like a real id.
      EXPECT_EQ(props.value("messageId"), c.messageId ? QVariant::fromValue(*c.messageId) : QVariant());
      EXPECT_EQ(props.value("focusedMessageId"),
                c.focusedMessageId ? QVariant::fromValue(*c.focusedMessageId) : QVariant());
    }

    const MessengerState& after = messenger->state();
    const bool wide = c.width > 768;
    if (wide && !c.channel) {
      // The messenger takes the members; chat id and message id are its own business.
      EXPECT_EQ(after.usersIds.toList(), c.userIds);
      EXPECT_EQ(after.focusedMessageId, c.focusedMessageId);
    } else if (wide && c.id == 1002) {
      ASSERT_TRUE(after.selectedChat.has_value());
      EXPECT_EQ(after.selectedChat->chatId, 2);
      EXPECT_EQ(after.selectedTopic, c.topic);
      EXPECT_EQ(after.focusedMessageId, c.focusedMessageId);
    } else {
      // Narrow rows and the wide row with the missing channel end here: the messenger must not
      // have been touched.
      EXPECT_FALSE(after.selectedChat.has_value());
      EXPECT_TRUE(after.usersIds.isEmpty());
    }
  }
}
