// The fixture of the conversation races over the development server: real
// holders and composers, answers the server holds back or fails, and what the
// server received.
#pragma once

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"

#include "core/async/spawn.h"
#include "data/drafts/datasources/drafts_remote_data_source_impl.h"
#include "data/drafts/repositories_impl/drafts_repository_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/drafts/usecases/drafts_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/users/usecases/users_use_cases.h"
#include "features/channel_chat/channel_chat_cubit.h"
#include "features/chat/chat_cubit.h"
#include "features/chat/chat_view_state.h"
#include "features/conversation/chat_widget_mixin.h"
#include "features/conversation/unconfirmed_send.h"
#include "features/drafts/drafts_cubit.h"
#include "features/drafts/local_draft_store.h"
#include "features/messages/messages_cubit.h"
#include "features/messages/messages_select_cubit.h"
#include "support/requests_settled.h"

#include <QJsonArray>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace conversation_race_testing {

using testing_support::await;
using testing_support::requestsSettled;
using testing_support::waitUntil;

// Channel ids on the development server. Topics such as alpha and beta live in the first, and the
// second serves as the target of a move between channels.
constexpr qint64 kGeneral = 1;
constexpr qint64 kEngineering = 2;

// Nothing but `users` is built up front: a test calls live(), makeChat() or makeChannel() for what
// it needs. live() has to come before the other two, because a holder is given `polling` when it
// is constructed and would otherwise get a null one and hear no live events.
class ConversationRaceFixture : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    // The selected organization is static, so it outlives the test; TearDown puts the earlier
    // value back.
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
    users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
  }
  void TearDown() override {
    // These waits are static too: a test that shortened them would pass its values on to the next
    // one.
    SendAttempt::setTimings({});
    // Holds sit on the server and do not end with this object, so each form the tests set is ended
    // with the path, moment and method it was set with.
    hold("/api/v1/messages", 0);
    hold("/api/v1/messages", 0, "after");
    hold("/api/v1/messages", 0, {}, "POST");
    hold("/api/v1/user_uploads", 0);
    // Each of these is null unless the test made it. The holders close before the polling
    // connection they were given.
    if (chat) chat->close();
    if (channel) channel->close();
    if (polling) await(polling->closeConnection(organizationId));
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  void live() {
    // The harness must hand out the fixture's own organization id, since the connection is opened
    // here and closed in TearDown by that id.
    ASSERT_EQ(harness.addOrganization(server().baseUrl(), me), organizationId);
    polling = harness.service();
    await(polling->addConnection(organizationId, server().baseUrl()));
  }

  void makeChat() {
    chat = std::make_unique<ChatCubit>(
        polling, std::make_shared<GetMessagesUseCase>(repository), std::make_shared<SendMessageUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<GetUserByIdUseCase>(users),
        std::make_shared<GetUserPresenceUseCase>(users), std::make_shared<UploadFileUseCase>(repository),
        std::make_shared<UpdateMessageUseCase>(repository), std::make_shared<GetUsersUseCase>(users));
  }

  void makeChannel() {
    channel = std::make_unique<ChannelChatCubit>(
        polling, std::make_shared<GetMessagesUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<SendMessageUseCase>(repository),
        std::make_shared<GetChannelByIdUseCase>(users), std::make_shared<GetTopicsUseCase>(users),
        std::make_shared<UploadFileUseCase>(repository), std::make_shared<UpdateMessageUseCase>(repository),
        std::make_shared<GetUsersUseCase>(users), std::make_shared<GetChannelMembersUseCase>(users));
  }

  // The caller owns the composer. The holder, the messages cubit and the selection belong to the
  // fixture, so composers local to a test body are gone before TearDown closes the holders.
  // Composers of one test share the cubit and `select`, as stacked pages do.
  std::unique_ptr<ChatWidgetMixin> composerOver(QObject* holder) {
    if (!messages) {
      messages = std::make_unique<MessagesCubit>(
          std::make_shared<GetMessagesUseCase>(repository), std::make_shared<AddEmojiReactionUseCase>(repository),
          std::make_shared<RemoveEmojiReactionUseCase>(repository),
          std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<DeleteMessageUseCase>(repository),
          std::make_shared<GetMessageByIdUseCase>(repository));
    }
    auto mixin = std::make_unique<ChatWidgetMixin>();
    mixin->setMessagesCubit(messages.get());
    mixin->setMessagesSelectCubit(&select);
    mixin->setHolder(holder);
    return mixin;
  }

  // A channel topic opened as its view opens it.
  std::unique_ptr<ChatWidgetMixin> openTopic(qint64 channelId, const QString& topic) {
    // The first page is awaited before the composer exists, so a test starts with messages listed
    // and no page request of its own under way.
    await(channel->getInitialData(std::nullopt, channelId, topic, me.userId));
    auto mixin = composerOver(channel.get());
    mixin->setChannel(channelId, topic, me.userId);
    return mixin;
  }

  // Answers of the path (of that method only, with one) wait `ms` (0 ends it); "after": made at once, then held.
  void hold(const QString& path, int ms, const QString& when = {}, const QString& method = {}) {
    QJsonObject body{{"path", path}, {"ms", ms}};
    if (!when.isEmpty()) body.insert("when", when);
    if (!method.isEmpty()) body.insert("method", method);
    // Ending a hold does not release a request already waiting: tests set 0 once the server has
    // the request, so later ones pass at once while the first still answers late.
    server().call("POST", QStringLiteral("/devserver/delay_path"), body);
  }

  // The ids come back oldest first, so they can be compared directly with listedIds().
  QList<qint64> inject(const QString& topic, int count, qint64 streamId = kGeneral) {
    return injectMessages({{"sender", "prospero@tavrel.test"}, {"type", "stream"}, {"to", streamId}, {"topic", topic}},
                          count);
  }

  // The body holds the word "live", which the reply tests look for in the quote. An answer without
  // an id gives 0.
  qint64 injectOne(const QString& topic) {
    const auto answer = server().call("POST", QStringLiteral("/devserver/messages"),
                                      {{"sender", "prospero@tavrel.test"},
                                       {"type", "stream"},
                                       {"to", kGeneral},
                                       {"topic", topic},
                                       {"content", "<p>live</p>"}});
    return answer.json().value("id").toInteger();
  }

  // Replaces the whole text and puts the cursor at its end: "for nine" sets both selection ends to
  // 8, and an empty text clears the composer.
  void type(ChatWidgetMixin& mixin, const QString& text) {
    mixin.messageController()->setValue(text, int(text.size()), int(text.size()));
  }

  // Counts what the server received, not what it posted: a send still held or made to fail is in
  // the list. The method and exact path leave out page loads and requests on single messages.
  QList<QJsonObject> sends() {
    QList<QJsonObject> out;
    for (const QJsonObject& r : requestsTo("/api/v1/messages")) {
      if (r["method"].toString() == "POST" && r["path"].toString() == "/api/v1/messages") out.append(r);
    }
    return out;
  }

  // Reads a JSON body or a form one: "topic=alpha%20two" gives "alpha two" for `topic`. A missing
  // field gives an empty string.
  static QString field(const QJsonObject& request, const QString& name) {
    const QJsonValue body = request["body"];
    if (body.isObject()) return body.toObject().value(name).toVariant().toString();
    const QUrlQuery query(body.toString());
    return query.queryItemValue(name, QUrl::FullyDecoded);
  }

  // The composer keeps its drafts on the server and in a local store of the test's own.
  void withDrafts(ChatWidgetMixin& mixin) {
    if (!drafts) {
      draftsRepository = std::make_shared<DraftsRepositoryImpl>(std::make_shared<DraftsRemoteDataSourceImpl>(client));
      drafts = std::make_unique<DraftsCubit>(
          std::make_shared<CreateDraftsUseCase>(draftsRepository), std::make_shared<GetDraftsUseCase>(draftsRepository),
          std::make_shared<DeleteDraftUseCase>(draftsRepository), std::make_shared<EditDraftUseCase>(draftsRepository));
      // The server's drafts are loaded before the composer gets the cubit, so openDraft() already
      // finds them.
      await(drafts->getDrafts());
    }
    mixin.setDraftsCubit(drafts.get());
    mixin.setLocalDraftStore(local);
  }

  // The server's drafts' contents.
  QStringList serverDrafts() {
    QStringList out;
    // Asks the server afresh instead of reading the cubit's state. withDrafts() must have run
    // first, as it creates the repository.
    for (const DraftEntity& d : await(GetDraftsUseCase(draftsRepository).call()).drafts) out.append(d.content);
    return out;
  }

  // Keeps the list's order and repeats, so an equality check also catches a misplaced or doubled
  // message.
  QList<qint64> listedIds(const ChatCommonState& s) {
    QList<qint64> ids;
    for (const MessageEntity& m : s.messages) ids.append(m.id);
    return ids;
  }

 protected:
  std::optional<qint64> saved;
  std::shared_ptr<UsersRepositoryImpl> users;
  real_time_testing::Harness harness;
  // Null until live() is called.
  std::shared_ptr<MultiPollingService> polling;
  std::unique_ptr<ChatCubit> chat;
  std::unique_ptr<ChannelChatCubit> channel;
  std::unique_ptr<MessagesCubit> messages;
  MessagesSelectCubit select;
  std::shared_ptr<DraftsRepositoryImpl> draftsRepository;
  std::unique_ptr<DraftsCubit> drafts;
  // Shared, so a draft saved for a composer that is already destroyed can still be read here.
  std::shared_ptr<LocalDraftStore> local = std::make_shared<LocalDraftStore>(folder.filePath("local_drafts.ini"));
};

}  // namespace conversation_race_testing
