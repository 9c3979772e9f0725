// The message operations end to end: use case, repository, data source and REST
// client on the main HTTP client, against the development server.

#include "data/messages/dto/messages_response_dto.h"
#include "domain/messages/usecases/messages_use_cases.h"

#include "messages_chain_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using testing_support::await;

namespace {

// Compared as text with the query the server received, so key order and the absence of spaces
// matter.
const QString kDmWithOthello = QStringLiteral(R"([{"operator":"dm","operand":[10]}])");
// Must agree with the operand 10 written inside kDmWithOthello.
constexpr qint64 kOthello = 10;
constexpr qint64 kWelcomeMessage = 100;  // the fixture's first message, in "general"

class MessagesOperationsTest : public messages_testing::MessagesChainTest {};

// The cases share one server and one message and run in the order listed. Later ones build on
// earlier ones: the reaction is added before it is removed, and the delete comes last because the
// other cases still need the message.
TEST_F(MessagesOperationsTest, SendsEachOperationsQueryAndFormExactly) {
  // Sent in the signed-in user's name, so that the cases below can edit and delete it as its
  // author.
  const qint64 own = server().injectMessage(QJsonObject{{"sender", me.email},
                                                        {"type", "stream"},
                                                        {"to", "general"},
                                                        {"topic", "C++ talk"},
                                                        {"content", "<p>mine</p>"}});
  const QString ownPath = QStringLiteral("/api/v1/messages/%1").arg(own);

  struct Case {
    const char* name;
    // The body is a coroutine, so it uses EXPECT and plain ifs: a fatal ASSERT contains a bare
    // return, which does not compile in a coroutine.
    std::function<QCoro::Task<>()> run;
    QByteArray method;
    QString path;
    QJsonObject query;
    QString body;
  };
  // The lambdas capture by reference, and a running coroutine still reaches its captures through
  // the lambda object. The array outlives the await in the loop, which keeps both alive.
  const Case cases[] = {
      {"page by anchor",
       [&]() -> QCoro::Task<> {
         MessagesRequestEntity request;
         request.anchor = MessageAnchor::newest();
         request.narrow = QList<MessageNarrowEntity>{{NarrowOperator::dm, QList<qint64>{kOthello}}};
         request.numBefore = 25;
         request.numAfter = 0;
         request.applyMarkdown = true;
         // Set to true, yet the expected query says client_gravatar=false: what goes out does not
         // follow this field.
         request.clientGravatar = true;
         request.includeAnchor = true;
         GetMessagesUseCase useCase(repository);
         auto running = useCase.call(request);
         const auto page = co_await std::move(running);
         EXPECT_FALSE(page.messages.isEmpty());
         // The server's answer knows nothing of organizations; the repository adds the id of the
         // stored one.
         EXPECT_EQ(page.organizationId, organizationId);
       },
       "GET", "/api/v1/messages",
       {{"anchor", "newest"}, {"narrow", kDmWithOthello}, {"num_before", "25"}, {"num_after", "0"},
        {"apply_markdown", "true"}, {"client_gravatar", "false"}, {"include_anchor", "true"}},
       ""},
      {"page by ids",
       [&]() -> QCoro::Task<> {
         MessagesRequestEntity request;
         // The ids go out in the order given, own first, although the answer is sorted. With no
         // anchor or narrow set, those parameters and the counts are left out of the query.
         request.messageIds = QList<qint64>{own, kWelcomeMessage};
         request.applyMarkdown = false;
         request.includeAnchor = true;
         GetMessagesUseCase useCase(repository);
         auto running = useCase.call(request);
         const auto page = co_await std::move(running);
         EXPECT_EQ(page.messages.size(), 2);
         // Guards the index below, doing the work of an ASSERT.
         if (page.messages.size() == 2) {
           EXPECT_EQ(page.messages[1].content, "mine");  // raw Markdown, ascending ids
         }
       },
       "GET", "/api/v1/messages",
       {{"apply_markdown", "false"}, {"client_gravatar", "false"}, {"include_anchor", "true"},
        {"message_ids", QStringLiteral("[%1,%2]").arg(own).arg(kWelcomeMessage)}},
       ""},
      {"one message, always raw",
       [&]() -> QCoro::Task<> {
         GetMessageByIdUseCase useCase(repository);
         // The second argument is true, but the request still carries apply_markdown=false and the
         // content comes back as "mine" without its paragraph tags.
         auto running = useCase.call({own, true});
         const auto answer = co_await std::move(running);
         EXPECT_EQ(answer.message.id, own);
         EXPECT_EQ(answer.message.content, "mine");
       },
       "GET", ownPath, {{"apply_markdown", "false"}}, ""},
      {"send to a channel",
       [&]() -> QCoro::Task<> {
         // Tasks start before they are awaited: GCC 12 mishandles temporaries in a co_await.
         const SendMessageRequestEntity request{SendMessageType::channel, {1}, QStringLiteral("Hello & welcome"),
                                                QStringLiteral("C++ talk"), 1};
         // The body is compared as raw text, so both field order and encoding count: a space is
         // %20, not "+", and the pluses of "C++" become %2B. A lone recipient is still sent as a
         // list, %5B1%5D.
         SendMessageUseCase useCase(repository);
         auto running = useCase.call(request);
         co_await std::move(running);
       },
       "POST", "/api/v1/messages", QJsonObject(),
       "type=channel&to=%5B1%5D&content=Hello%20%26%20welcome&stream_id=1&topic=C%2B%2B%20talk&read_by_sender=true"},
      {"send a group message",
       [&]() -> QCoro::Task<> {
         const SendMessageRequestEntity request{SendMessageType::direct, {kOthello, 9}, QStringLiteral("hi"), std::nullopt,
                                                std::nullopt};
         // With topic and channel unset, the body has neither a stream_id nor a topic field, not
         // even an empty one.
         SendMessageUseCase useCase(repository);
         auto running = useCase.call(request);
         co_await std::move(running);
       },
       "POST", "/api/v1/messages", QJsonObject(), "type=direct&to=%5B10%2C9%5D&content=hi&read_by_sender=true"},
      {"edit",
       [&]() -> QCoro::Task<> {
         UpdateMessageUseCase useCase(repository);
         auto running = useCase.call({own, QStringLiteral("edited text")});
         // The successful answer carries an empty msg.
         const auto answer = co_await std::move(running);
         EXPECT_EQ(answer.msg, "");
       },
       "PATCH", ownPath, QJsonObject(), "content=edited%20text"},
      {"flags by ids",
       [&]() -> QCoro::Task<> {
         // Although this is a POST, the values travel in the query and the body stays empty.
         const UpdateMessagesFlagsRequestEntity request{{own, kWelcomeMessage}, UpdateMessageFlagsOp::remove,
                                                        MessageFlag::starred};
         UpdateMessagesFlagsUseCase useCase(repository);
         auto running = useCase.call(request);
         co_await std::move(running);
       },
       "POST", "/api/v1/messages/flags",
       {{"messages", QStringLiteral("[%1,%2]").arg(own).arg(kWelcomeMessage)}, {"op", "remove"}, {"flag", "starred"}},
       ""},
      {"flags by narrow, fixed values",
       [&]() -> QCoro::Task<> {
         // Most of this request is overridden on the way. The anchor and the narrow go out as
         // given, but include_anchor, both counts, op and flag are sent as false, 0, 1000, add and
         // read. Asking for "remove starred" here therefore marks messages as read.
         UpdateMessagesFlagsNarrowRequestEntity request;
         request.anchor = MessageAnchor::customId(kWelcomeMessage);
         request.includeAnchor = true;
         request.numBefore = 5;
         request.numAfter = 7;
         request.op = UpdateMessageFlagsOp::remove;
         request.flag = MessageFlag::starred;
         request.narrow = {{NarrowOperator::channel, qint64(1)}, {NarrowOperator::topic, QStringLiteral("C++ talk")}};
         UpdateMessagesFlagsNarrowUseCase useCase(repository);
         auto running = useCase.call(request);
         const auto answer = co_await std::move(running);
         EXPECT_GT(answer.lastProcessedId, own);  // the channel message sent above
         // Fewer than 1000 messages follow the anchor in this topic, so a single batch reaches the
         // end.
         EXPECT_TRUE(answer.foundNewest);
       },
       "POST", "/api/v1/messages/flags/narrow",
       {{"anchor", QString::number(kWelcomeMessage)}, {"include_anchor", "false"}, {"num_before", "0"},
        {"num_after", "1000"},
        {"narrow", R"([{"operator":"channel","operand":1},{"operator":"topic","operand":"C++ talk"}])"},
        {"op", "add"}, {"flag", "read"}},
       ""},
      {"add a reaction",
       [&]() -> QCoro::Task<> {
         AddEmojiReactionUseCase useCase(repository);
         auto running = useCase.call({own, QStringLiteral("tada")});
         co_await std::move(running);
       },
       "POST", ownPath + "/reactions", {{"emoji_name", "tada"}}, ""},
      {"remove a reaction",
       [&]() -> QCoro::Task<> {
         // Needs the reaction that the previous case added.
         RemoveEmojiReactionUseCase useCase(repository);
         auto running = useCase.call({own, QStringLiteral("tada")});
         co_await std::move(running);
       },
       "DELETE", ownPath + "/reactions", {{"emoji_name", "tada"}}, ""},
      {"readers, then the users lookup",
       [&]() -> QCoro::Task<> {
         // One call makes two requests: the first brings the ids of the readers, the second looks
         // these ids up as users. The loop below checks the second request separately.
         GetMessageReadersUseCase useCase(repository);
         auto running = useCase.call(kWelcomeMessage);
         const QList<UserEntity> readers = co_await std::move(running);
         QList<qint64> ids;
         for (const auto& user : readers) ids.append(user.userId);
         // Everyone in "general" has read the welcome; its sender does not count.
         EXPECT_EQ(ids, (QList<qint64>{8, 9, 10, 11, 12, 13, 14}));
         // The list starts with user 8, who is the signed-in user, so one's own reading is
         // included.
         EXPECT_EQ(readers.first().fullName, me.fullName);
       },
       "GET", QStringLiteral("/api/v1/messages/%1/read_receipts").arg(kWelcomeMessage), QJsonObject(), ""},
      {"delete",
       [&]() -> QCoro::Task<> {
         // Has to stay the last case, since the message is gone afterwards.
         DeleteMessageUseCase useCase(repository);
         auto running = useCase.call({own});
         const auto answer = co_await std::move(running);
         EXPECT_EQ(answer.msg, "");
       },
       "DELETE", ownPath, QJsonObject(), ""},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what earlier cases and the setup sent, so that the first entry below belongs to this
    // case.
    server().clearRequests();
    await(c.run());
    // The prefix leaves out calls to the server's control paths.
    const auto requests = requestsTo(QStringLiteral("/api/v1/"));
    // first() on an empty list is undefined, so the test must stop here if nothing arrived.
    ASSERT_FALSE(requests.isEmpty());
    const QJsonObject& sent = requests.first();
    EXPECT_EQ(sent["method"].toString(), c.method);
    EXPECT_EQ(sent["path"].toString(), c.path);
    // Query values arrive as text, so even numbers and booleans are written as strings in the
    // table: "25", "true".
    EXPECT_EQ(sent["query"].toObject(), c.query);
    EXPECT_EQ(sent["body"].toString(), c.body);
    // Shows that the stored token was sent and recognized as this user's.
    EXPECT_EQ(sent["user_id"].toInteger(), me.userId);
    if (QByteArray(c.name).startsWith("readers")) {
      // The number of requests is checked for this case alone; for the others the loop looks at
      // the first request.
      ASSERT_EQ(requests.size(), 2);
      EXPECT_EQ(requests[1]["path"].toString(), "/api/v1/users");
      EXPECT_EQ(requests[1]["query"]["user_ids"].toString(), "[8,9,10,11,12,13,14]");
    }
  }
  // The delete went through: the message is gone for everyone.
  EXPECT_THROW(await(GetMessageByIdUseCase(repository).call({own})), HttpException);
}

TEST_F(MessagesOperationsTest, PagesThroughALongConversationInBothDirections) {
  // 300 messages from Othello to the user, in a single conversation with the fixture's own.
  const QList<qint64> injected = injectMessages(
      {{"sender", "othello@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{me.email}}}, 300);
  const QList<MessageNarrowEntity> narrow{{NarrowOperator::dm, QList<qint64>{kOthello}}};
  // The fixture's four messages with Othello come first.
  const qint64 expectedCount = injected.size() + 4;

  // Fetches one page and blocks until it is there, so the loops below can be written as ordinary
  // code.
  auto page = [&](MessageAnchor anchor, qint64 before, qint64 after, bool includeAnchor) {
    MessagesRequestEntity request;
    request.anchor = anchor;
    request.narrow = narrow;
    request.numBefore = before;
    request.numAfter = after;
    request.includeAnchor = includeAnchor;
    return await(GetMessagesUseCase(repository).call(request));
  };

  // Backwards from the newest message, 40 at a time.
  QList<qint64> backwards;
  MessagesResponseEntity current = page(MessageAnchor::newest(), 40, 0, true);
  EXPECT_TRUE(current.foundNewest);
  // Counts pages so that an answer which never reports the end fails the test instead of looping
  // forever. 304 messages at 40 a page take eight pages, well under the limit of 20.
  int pages = 1;
  while (true) {
    ASSERT_LE(current.messages.size(), 40);
    EXPECT_EQ(current.organizationId, organizationId);
    QList<qint64> ids;
    for (const auto& m : current.messages) ids.append(m.id);
    // The next request uses ids.first() as the oldest id of the page, which holds only if the ids
    // ascend.
    ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Each page is older than the ones before it, so it goes in front and the whole list stays
    // ascending.
    backwards = ids + backwards;
    if (current.foundOldest) break;
    ASSERT_LT(++pages, 20);
    // The anchor is left out because the previous page already holds it; including it would count
    // it twice.
    current = page(MessageAnchor::customId(ids.first()), 40, 0, false);
  }
  EXPECT_EQ(backwards.size(), expectedCount);
  // Skips the fixture's four older messages; the rest must be the injected ids in the same order,
  // with no gaps or repeats.
  EXPECT_EQ(backwards.mid(4), injected);

  // Forwards from the oldest, 70 at a time, starting on a known id and including it.
  QList<qint64> forwards;
  // An included anchor comes on top of the 70 after it, so this first page holds 71 messages.
  current = page(MessageAnchor::customId(backwards.first()), 0, 70, true);
  EXPECT_FALSE(current.foundNewest);
  pages = 1;
  while (true) {
    // The bound fits the first page; the later ones leave the anchor out and bring at most 70.
    ASSERT_LE(current.messages.size(), 71);
    for (const auto& m : current.messages) forwards.append(m.id);
    if (current.foundNewest) break;
    ASSERT_LT(++pages, 20);
    current = page(MessageAnchor::customId(forwards.last()), 0, 70, false);
  }
  // Both directions give the same list, though their page borders fall in different places.
  EXPECT_EQ(forwards, backwards);
  EXPECT_EQ(pages, 5);  // 304 = 71 + 70 + 70 + 70 + 23
}

TEST_F(MessagesOperationsTest, PagesAreTaggedOnlyWithAStoredOrganization) {
  MessagesRequestEntity request;
  request.anchor = MessageAnchor::newest();
  request.numBefore = 1;
  request.numAfter = 0;
  EXPECT_EQ(await(GetMessagesUseCase(repository).call(request)).organizationId, organizationId);

  // Removes the stored row while the client keeps its address and token, so requests still work
  // and just the lookup of the organization comes up empty.
  await(organizations->removeOrganization(organizationId));
  const auto page = await(GetMessagesUseCase(repository).call(request));
  EXPECT_EQ(page.messages.size(), 1);
  // The tag is unset, not 0, when no organization matches, and the page itself still arrives.
  EXPECT_EQ(page.organizationId, std::nullopt);
}

TEST_F(MessagesOperationsTest, MarksANarrowReadAcrossSeveralBatches) {
  // Othello's messages are unread for the user: more than two batches of 1000.
  injectMessages({{"sender", "othello@tavrel.test"}, {"type", "private"}, {"to", QJsonArray{me.email}}}, 2300);
  // The narrow asks for unread messages, so those already marked drop out of it while the loop is
  // running.
  const QList<MessageNarrowEntity> unreadWithOthello{{NarrowOperator::dm, QList<qint64>{kOthello}},
                                                     {NarrowOperator::isFilter, QStringLiteral("unread")}};

  UpdateMessagesFlagsNarrowUseCase markRead(repository);
  // Op and flag are not set, because the request that goes out marks as read regardless of them.
  UpdateMessagesFlagsNarrowRequestEntity request;
  request.anchor = MessageAnchor::oldest();
  request.narrow = unreadWithOthello;
  int calls = 0;
  while (true) {
    const auto answer = await(markRead.call(request));
    ++calls;
    if (answer.foundNewest) break;
    ASSERT_LT(calls, 10);
    // Continues behind the last processed message. The anchor itself is not included again, so no
    // message is handled twice.
    request.anchor = MessageAnchor::customId(answer.lastProcessedId);
  }
  // With batches of 1000, more than 2300 messages take two full batches and a remainder.
  EXPECT_EQ(calls, 3);

  MessagesRequestEntity unread;
  unread.anchor = MessageAnchor::newest();
  unread.narrow = unreadWithOthello;
  // Larger than the whole conversation, so a message left unread anywhere in it would show up.
  unread.numBefore = 5000;
  unread.numAfter = 0;
  EXPECT_TRUE(await(GetMessagesUseCase(repository).call(unread)).messages.isEmpty());

  // Nothing left to process: the answer's processed ids are null, which ends a caller's loop.
  request.anchor = MessageAnchor::oldest();
  // A caller therefore has to stop at foundNewest, as the loop above does, and be ready for this
  // exception when there was nothing to mark at all.
  EXPECT_THROW(await(markRead.call(request)), FormatException);
}

TEST(MessagesRecordsTest, AnchorsAndNarrowsGoOutAsTheirWireTexts) {
  EXPECT_EQ(MessageAnchor::newest().toJson(), "newest");
  EXPECT_EQ(MessageAnchor::oldest().toJson(), "oldest");
  EXPECT_EQ(MessageAnchor::firstUnread().toJson(), "first_unread");
  EXPECT_EQ(MessageAnchor::customId(4711).toJson(), "4711");
  // This constructor takes the type without an id, so there is nothing to send. It throws instead
  // of producing an unusable text.
  EXPECT_THROW(MessageAnchor(MessageAnchor::AnchorType::customId).toJson(), std::logic_error);

  // Covers the kinds of operand: text, number and list of ids. The explicit qint64 picks the
  // number form.
  const QList<MessageNarrowDto> narrow{
      MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("unread")}.toDto(),
      MessageNarrowEntity{NarrowOperator::channel, QStringLiteral("design \"team\"")}.toDto(),
      MessageNarrowEntity{NarrowOperator::sender, qint64(12)}.toDto(),
      MessageNarrowEntity{NarrowOperator::dm, QList<qint64>{}}.toDto(),
  };
  // The text goes into a query parameter as it is, so quotes inside a channel name must be
  // escaped, and an empty id list must stay [] and not vanish.
  EXPECT_EQ(MessageNarrowDto::listToJsonText(narrow),
            R"([{"operator":"is","operand":"unread"},{"operator":"channel","operand":"design \"team\""},)"
            R"({"operator":"sender","operand":12},{"operator":"dm","operand":[]}])");
  EXPECT_EQ(MessageNarrowDto::listToJsonText({}), "[]");
}

TEST(MessagesRecordsTest, AnswerReadersKeepTheirDefaultsAndRejectWhatIsMissing) {
  auto reader = [](const char* json) { return JsonReader::parse(QByteArray(json)); };

  // An empty object is accepted here: msg falls back to "" and result to "success".
  const auto edit = UpdateMessageResponseDto::fromJson(reader("{}"));
  EXPECT_EQ(edit.msg, "");
  EXPECT_EQ(edit.result, "success");
  // The default covers an absent key, not a wrong type.
  EXPECT_THROW(UpdateMessageResponseDto::fromJson(reader(R"({"msg": 3})")), FormatException);

  const auto narrow = UpdateMessagesFlagsNarrowResponseDto::fromJson(reader(
      R"({"msg":"","result":"success","first_processed_id":3.0,"last_processed_id":1007.9,"found_newest":false,"found_oldest":true})"));
  // The id 1007.9 is cut to 1007, like the other numbers in these readers.
  EXPECT_EQ(narrow.toEntity().lastProcessedId, 1007);
  EXPECT_FALSE(narrow.toEntity().foundNewest);
  // Null ids are refused even though the answer reports success; this is the form an empty batch
  // takes.
  EXPECT_THROW(UpdateMessagesFlagsNarrowResponseDto::fromJson(reader(
                   R"({"msg":"","result":"success","first_processed_id":null,"last_processed_id":null,"found_newest":true,"found_oldest":true})")),
               FormatException);

  // Fractions are accepted and cut, 9.5 to 9, whereas a number written as text is refused below.
  EXPECT_EQ(MessageReadersResponse::fromJson(reader(R"({"msg":"","result":"success","user_ids":[3,9.5]})")).userIds,
            (QList<qint64>{3, 9}));
  EXPECT_THROW(MessageReadersResponse::fromJson(reader(R"({"msg":"","result":"success","user_ids":["3"]})")),
               FormatException);

  const auto page = reader(R"({"msg":"","result":"success","messages":[],"found_oldest":true})");
  // Written as try and catch because EXPECT_THROW would not show which key the error names.
  try {
    MessagesResponseDto::fromJson(page);
    ADD_FAILURE() << "a page without found_newest was read";
  } catch (const FormatException& error) {
    EXPECT_EQ(error.path(), "$.found_newest");
  }
  // Unlike the edit answer, this one has no default for result, so leaving it out fails.
  EXPECT_THROW(DeleteMessageResponseDto::fromJson(reader(R"({"msg":""})")), FormatException);
}

}  // namespace
