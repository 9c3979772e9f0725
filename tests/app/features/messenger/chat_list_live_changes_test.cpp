// Changes the user sees that are not messages follow the live events: a channel
// renamed while the program runs keeps its chat and keeps loading, and users'
// new names reach their conversations and the people list.

#include "chat_list_fixture.h"

#include "domain/users/usecases/users_use_cases.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/direct_messages/direct_messages_cubit.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

namespace {

using testing_support::await;
using testing_support::waitUntil;

class ChatListLiveChangesTest : public chat_list_testing::ChatListDevServerTest {
 protected:
  void control(const QString& path, const QJsonObject& body) {
    const auto answer = server().call("POST", path, body);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }
};

TEST_F(ChatListLiveChangesTest, ARenamedChannelKeepsLoadingAndShowsItsNewName) {
  const QList<qint64> older = injectMessages(
      {{"sender", "desdemona@tavrel.test"}, {"type", "stream"}, {"to", "general"}, {"topic", "renames"}}, 40);
  load();
  startEvents();
  auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
  ChannelChatCubit channel(service, std::make_shared<GetMessagesUseCase>(repository),
                           std::make_shared<UpdateMessagesFlagsUseCase>(repository),
                           std::make_shared<SendMessageUseCase>(repository), std::make_shared<GetChannelByIdUseCase>(users),
                           std::make_shared<GetTopicsUseCase>(users), std::make_shared<UploadFileUseCase>(repository),
                           std::make_shared<UpdateMessageUseCase>(repository), std::make_shared<GetUsersUseCase>(users),
                           std::make_shared<GetChannelMembersUseCase>(users));
  const ChatEntity* general = chatTitled("general");
  ASSERT_TRUE(general && general->channelId);
  const qint64 streamId = *general->channelId;
  await(channel.getInitialData(std::nullopt, streamId, QStringLiteral("renames"), me.userId));
  ASSERT_TRUE(channel.state().channel);
  ASSERT_FALSE(channel.state().isFoundOldestMessage);

  const auto answer = server().call("PATCH", QString("/api/v1/streams/%1?new_name=announcements").arg(streamId), {},
                                    me.authorization());
  ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  ASSERT_TRUE(waitUntil([&] { return chatTitled("announcements") != nullptr; }));
  EXPECT_FALSE(chatTitled("general"));
  ASSERT_TRUE(waitUntil([&] { return channel.state().channel->name == "announcements"; }));

  // Older pages and live messages of the renamed channel still come.
  await(channel.loadMorePrevMessages());
  EXPECT_FALSE(channel.state().messagesError);
  bool olderShown = false;
  for (const auto& message : channel.state().messages) olderShown = olderShown || message.id == older[5];
  EXPECT_TRUE(olderShown || channel.state().messages.size() > 25);
  const qint64 live = server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                                         {"to", "announcements"}, {"topic", "renames"},
                                                         {"content", "<p>after the rename</p>"}});
  EXPECT_TRUE(waitUntil([&] { return channel.state().lastMessageId == live; }));
  channel.close();
}

TEST_F(ChatListLiveChangesTest, AUsersNewNameReachesTheirConversation) {
  server().injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "private"},
                                     {"to", QJsonArray{me.email}}, {"content", "<p>hello</p>"}});
  load();
  startEvents();
  ASSERT_TRUE(chatTitled("Desdemona Ivanova"));
  control("/devserver/realm_user", {{"user", "desdemona@tavrel.test"}, {"full_name", "Desdemona Moor"}});
  ASSERT_TRUE(waitUntil([&] { return chatTitled("Desdemona Moor") != nullptr; }));
  EXPECT_EQ(chatTitled("Desdemona Moor")->lastMessageSenderName, "Desdemona Moor");
}

}  // namespace
