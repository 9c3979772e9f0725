// Forwarding two selected messages to a topic against the development server.

#include "../../data/messages/messages_chain_fixture.h"
#include "forward_fakes.h"

#include "support/recording_open_chat.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/forward_message/forward_message_dialog_state.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using testing_support::await;

namespace {

// Takes the server, the signed-in user and the repository from the shared fixture, and adds
// nothing but a name for this suite.
class ForwardServerTest : public messages_testing::MessagesChainTest {};

}  // namespace

TEST_F(ForwardServerTest, TwoMessagesToATopicAreFetchedOnceAsRawMarkdown) {
  // The server assigns the ids, which are kept to build the selection and the expected query.
  const qint64 first = server().injectMessage(
      {{"sender", "othello@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{me.email}}, {"content", "<p>one</p>"}});
  const qint64 second = server().injectMessage(
      {{"sender", "othello@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{me.email}}, {"content", "<p>two</p>"}});

  // The use cases share the fixture's repository, so the fetch made by the dialog really reaches
  // the server.
  auto messages = std::make_shared<MessagesCubit>(
      std::make_shared<GetMessagesUseCase>(repository), std::make_shared<AddEmojiReactionUseCase>(repository),
      std::make_shared<RemoveEmojiReactionUseCase>(repository), std::make_shared<UpdateMessagesFlagsUseCase>(repository),
      std::make_shared<DeleteMessageUseCase>(repository), std::make_shared<GetMessageByIdUseCase>(repository));
  auto select = std::make_shared<MessagesSelectCubit>();
  auto messenger = std::make_shared<forward_testing::SettableMessenger>();
  auto opener = std::make_shared<testing_support::RecordingOpenChat>();
  MessengerState s;
  // The chat's id (40) and its channel id (3) differ on purpose, so mixing them up would show in
  // the checks below.
  ChatEntity channel = forward_testing::chat(40, "general", ChatType::channel);
  channel.channelId = 3;
  s.chats = {channel};
  messenger->set(s);

  // Only the ids are filled in, so any content seen later must have come from the fetch.
  MessageEntity a;
  a.id = first;
  MessageEntity b;
  b.id = second;
  select->setSelectMode(true, a);
  select->toggleMessageSelection(b);
  // Leaving select mode keeps the two messages selected; the dialog works on that selection.
  select->setSelectMode(false);

  ForwardMessageDialogState dialog({messenger, messages, select, nullptr, opener}, std::nullopt,
                                   select->state().selectedMessages, std::nullopt);
  int closed = 0;
  QObject::connect(&dialog, &ForwardMessageDialogState::closeRequested, [&] { ++closed; });
  // Forgets the requests made so far, so the count below covers the forwarding alone.
  server().clearRequests();
  await(dialog.forwardToTopic(40, QStringLiteral("plans")));

  const QList<QJsonObject> fetches = requestsTo(QStringLiteral("/api/v1/messages"));
  // Both ids travel in one request, not one request each.
  ASSERT_EQ(fetches.size(), 1);
  const QJsonObject query = fetches.first()[QStringLiteral("query")].toObject();
  EXPECT_EQ(query[QStringLiteral("message_ids")].toString(), QStringLiteral("[%1,%2]").arg(first).arg(second));
  EXPECT_EQ(query[QStringLiteral("apply_markdown")].toString(), QStringLiteral("false"));

  ASSERT_EQ(select->selectedCount(), 2);
  EXPECT_FALSE(select->isSelectMode());
  EXPECT_EQ(select->state().selectedMessages[0].content, QStringLiteral("one"));  // raw, not HTML
  EXPECT_EQ(closed, 1);
  ASSERT_EQ(opener->requests.size(), 1);
  EXPECT_TRUE(opener->requests[0].channel);
  // The dialog was given chat 40, but the chat is opened by its channel id.
  EXPECT_EQ(opener->requests[0].id, 3);
  EXPECT_EQ(opener->requests[0].topicName, QStringLiteral("plans"));
  EXPECT_TRUE(opener->requests[0].replace);
}
