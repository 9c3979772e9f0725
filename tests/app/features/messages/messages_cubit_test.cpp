/*
 * Runs the message cubits against a fake repository to pin down which repository calls they make
 * and which failures they pass on. A single action goes from the cubit through its use case to an
 * override that logs the call and then answers or throws, depending on a refuse switch that has to
 * be set before the action starts. The tests compare that log, the exception seen by the caller
 * and the state changes emitted. Loading a list by ids is checked through the recorded page
 * request instead.
 */
#include "features/messages/message_readers_cubit.h"
#include "features/messages/messages_cubit.h"

#include "domain/messages/usecases/messages_use_cases.h"

#include "../chat/conversation_fakes.h"
#include "support/await.h"

#include <gtest/gtest.h>

using conversation_testing::directMessage;
using testing_support::await;

namespace {

// Answers every action, or refuses all of them.
class ActionsRepository : public conversation_testing::FakeMessagesRepository {
 public:
  bool refuse = false;
  QList<QString> calls;

  QCoro::Task<SingleMessageResponseEntity> getMessageById(SingleMessageRequestEntity request) override {
    // Logged before the refusal check, so a refused call still counts as made. The markdown flag
    // is read from the converted DTO, so the conversion is covered too; for message 4 without
    // markdown the entry is "byId 4 markdown=false".
    calls << QStringLiteral("byId %1 markdown=%2").arg(request.messageId).arg(request.toDto().applyMarkdown ? "true" : "false");
    failIfRefused();
    SingleMessageResponseEntity r;
    r.message = directMessage(request.messageId, {1, 2});
    r.message.content = QStringLiteral("**raw**");
    co_return r;
  }
  QCoro::Task<DeleteMessageResponseEntity> deleteMessage(DeleteMessageRequestEntity request) override {
    calls << QStringLiteral("delete %1").arg(request.id);
    failIfRefused();
    co_return DeleteMessageResponseEntity{};
  }
  QCoro::Task<EmojiReactionResponseEntity> addEmojiReaction(EmojiReactionRequestEntity request) override {
    calls << QStringLiteral("react %1 %2").arg(request.messageId).arg(request.emojiName);
    failIfRefused();
    co_return EmojiReactionResponseEntity{};
  }
  QCoro::Task<EmojiReactionResponseEntity> removeEmojiReaction(EmojiReactionRequestEntity request) override {
    calls << QStringLiteral("unreact %1 %2").arg(request.messageId).arg(request.emojiName);
    failIfRefused();
    co_return EmojiReactionResponseEntity{};
  }
  QCoro::Task<> updateMessagesFlags(UpdateMessagesFlagsRequestEntity request) override {
    // Just the first id is logged and anything but starred is written as read, which is enough for
    // requests about one message.
    calls << QStringLiteral("flag %1 %2 %3")
                 .arg(request.messages.first())
                 .arg(request.op == UpdateMessageFlagsOp::add ? "add" : "remove")
                 .arg(request.flag == MessageFlag::starred ? "starred" : "read");
    failIfRefused();
    co_return;
  }
  QCoro::Task<QList<UserEntity>> getMessageReaders(qint64 messageId) override {
    calls << QStringLiteral("readers %1").arg(messageId);
    failIfRefused();
    co_return QList<UserEntity>{conversation_testing::user(7)};
  }

 private:
  void failIfRefused() const {
    // Thrown inside a coroutine, so the exception is kept in the task and surfaces where the
    // caller awaits it, not at the call itself.
    if (refuse) throw std::runtime_error("refused");
  }
};

struct MessagesCubitFixture {
  // Declared before cubit because members are initialised in this order and the use cases take the
  // pointer.
  std::shared_ptr<ActionsRepository> repository = std::make_shared<ActionsRepository>();
  MessagesCubit cubit{std::make_shared<GetMessagesUseCase>(repository),
                      std::make_shared<AddEmojiReactionUseCase>(repository),
                      std::make_shared<RemoveEmojiReactionUseCase>(repository),
                      std::make_shared<UpdateMessagesFlagsUseCase>(repository),
                      std::make_shared<DeleteMessageUseCase>(repository),
                      std::make_shared<GetMessageByIdUseCase>(repository)};
};

}  // namespace

// Which failures reach the caller: loading, deleting and adding a reaction do;
// removing a reaction and the star are swallowed. None changes the state.
TEST(MessagesCubit, FailureRulesOfEachAction) {
  const struct {
    const char* name;
    std::function<QCoro::Task<>(MessagesCubit&)> run;
    QString call;
    bool failsToCaller;
  } rows[] = {
      {"getMessageById",
       [](MessagesCubit& c) -> QCoro::Task<> {
         auto task = c.getMessageById(4);
         const MessageEntity m = co_await std::move(task);
         EXPECT_EQ(m.content, QStringLiteral("**raw**"));
       },
       "byId 4 markdown=false", true},
      {"deleteMessage", [](MessagesCubit& c) { return c.deleteMessage(4); }, "delete 4", true},
      {"addEmojiReaction", [](MessagesCubit& c) { return c.addEmojiReaction(4, QStringLiteral("tada")); },
       "react 4 tada", true},
      {"removeEmojiReaction", [](MessagesCubit& c) { return c.removeEmojiReaction(4, QStringLiteral("tada")); },
       "unreact 4 tada", false},
      {"addStarredFlag", [](MessagesCubit& c) { return c.addStarredFlag(4); }, "flag 4 add starred", false},
      {"removeStarredFlag", [](MessagesCubit& c) { return c.removeStarredFlag(4); }, "flag 4 remove starred", false},
  };
  for (const bool refuse : {false, true}) {
    for (const auto& row : rows) {
      // A new fixture for each run keeps the call log and the change counter at one action's
      // worth.
      MessagesCubitFixture f;
      f.repository->refuse = refuse;
      int emitted = 0;
      QObject::connect(&f.cubit, &CubitBase::stateChanged, [&] { ++emitted; });
      bool failed = false;
      try {
        await(row.run(f.cubit));
      } catch (const std::exception&) {
        failed = true;
      }
      // Failure is expected when both hold: a refused deleteMessage fails here, a refused
      // removeStarredFlag does not, and without refusal none does.
      EXPECT_EQ(failed, refuse && row.failsToCaller) << row.name << " refused=" << refuse;
      // One entry also after a refusal, so no action retries.
      EXPECT_EQ(f.repository->calls, QList<QString>{row.call}) << row.name;
      EXPECT_EQ(emitted, 0) << row.name;
    }
  }
}

TEST(MessagesCubit, ListByIdsIsOneRawRequestWithTheIds) {
  MessagesCubitFixture f;
  f.repository->answer = [](const MessagesRequestEntity& r) {
    QList<MessageEntity> out;
    // Answers with one message per requested id, so {3, 9} gives two; a request without ids would
    // give an empty page and fail the size check below.
    for (qint64 id : r.messageIds.value_or(QList<qint64>())) out.append(directMessage(id, {1, 2}));
    return conversation_testing::page(out, true, true);
  };
  const QList<MessageEntity> messages = await(f.cubit.getMessagesListByIds({3, 9}));
  ASSERT_EQ(f.repository->pageRequests.size(), 1);
  const MessagesRequestEntity& request = f.repository->pageRequests.first();
  EXPECT_FALSE(request.anchor);
  EXPECT_FALSE(request.narrow);
  EXPECT_FALSE(request.numBefore);
  EXPECT_FALSE(request.numAfter);
  EXPECT_FALSE(request.applyMarkdown);
  EXPECT_TRUE(request.includeAnchor);
  EXPECT_EQ(request.messageIds, (QList<qint64>{3, 9}));
  ASSERT_EQ(messages.size(), 2);

  f.repository->answer = [](const MessagesRequestEntity&) -> MessagesResponseEntity {
    throw std::runtime_error("refused");
  };
  EXPECT_THROW(await(f.cubit.getMessagesListByIds({3})), std::runtime_error);
}

// A failed load ends in the error state instead of loading for ever.
TEST(MessageReadersCubit, LoadsReadersOrEndsInError) {
  for (const bool refuse : {false, true}) {
    auto repository = std::make_shared<ActionsRepository>();
    repository->refuse = refuse;
    MessageReadersCubit cubit(std::make_shared<GetMessageReadersUseCase>(repository));
    QList<bool> loading;
    QObject::connect(&cubit, &CubitBase::stateChanged, [&] { loading.append(cubit.isLoading()); });
    bool failed = false;
    try {
      await(cubit.getMessageReaders(12));
    } catch (const std::exception&) {
      failed = true;
    }
    EXPECT_EQ(failed, refuse);
    // Exactly two state changes either way, loading and then not loading. A refused load also
    // throws, so the caller sees the failure both as an exception and as the cubit's error state.
    EXPECT_EQ(loading, (QList<bool>{true, false}));
    EXPECT_EQ(cubit.isError(), refuse);
    EXPECT_EQ(cubit.readerList().size(), refuse ? 0 : 1);
  }
}
