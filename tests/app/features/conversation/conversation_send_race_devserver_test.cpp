// Sends, files and replies of one conversation while the user moves to
// another, over the development server with answers it holds back or fails:
// each ends with what the server received, the composers' texts and the drafts.

#include "conversation_race_fixture.h"

#include "core/dependency_injection/container.h"
#include "features/app/app_holders.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "support/requests_settled.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace conversation_race_testing;

class SendRaceTest : public ConversationRaceFixture, public testing::WithParamInterface<const char*> {
 public:
  // The next send fails after the server held it for `ms`.
  void failNextSend(int ms) {
    hold("/api/v1/messages", ms, {}, QStringLiteral("POST"));
    server().call("POST", QStringLiteral("/devserver/fail_path"),
                  {{"path", "/api/v1/messages"}, {"method", "POST"}, {"count", 1}});
  }

  PlatformFile textFile(const QString& name) {
    PlatformFile file;
    file.name = name;
    file.bytes = name.toUtf8();
    file.size = file.bytes->size();
    return file;
  }

  // The server's messages of one topic that hold this text.
  int postedInTopic(const QString& topic, const QString& text) {
    const QJsonArray narrow{QJsonObject{{"operator", "channel"}, {"operand", kGeneral}},
                            QJsonObject{{"operator", "topic"}, {"operand", topic}}};
    QUrlQuery query;
    query.addQueryItem("anchor", "newest");
    query.addQueryItem("num_before", "100");
    query.addQueryItem("num_after", "0");
    query.addQueryItem("apply_markdown", "false");
    query.addQueryItem("narrow", QString::fromUtf8(QJsonDocument(narrow).toJson(QJsonDocument::Compact)));
    const auto answer = server().call("GET", "/api/v1/messages?" + query.toString(QUrl::FullyEncoded), {},
                                      me.authorization());
    int count = 0;
    for (const QJsonValue& m : answer.json().value("messages").toArray()) {
      if (m.toObject().value("content").toString().contains(text)) ++count;
    }
    return count;
  }

  // A send the server holds past the client's time-out and then posts: Enter
  // while it is out and Enter on the text it gives back send nothing (a notice
  // says why), and the late message takes the text out of the composer.
  void stalledSendPostedLate() {
    inject("alpha", 1);
    live();
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    QSignalSpy errors(composer.get(), &ChatWidgetMixin::errorShown);
    QSignalSpy notices(composer.get(), &ChatWidgetMixin::noticeShown);
    // The program's waits a tenth as long; the server posts past the wait and the grace after it.
    SendAttempt::setTimings({std::chrono::milliseconds(1000), std::chrono::milliseconds(500),
                             std::chrono::milliseconds(6000)});
    const std::chrono::milliseconds timeout(1000);
    await(composer->onPasteFiles({textFile("plan.txt")}));
    ASSERT_EQ(channel->state().uploadedFiles.size(), 1);
    hold("/api/v1/messages", 2500, {}, "POST");
    type(*composer, "stalled words");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
    hold("/api/v1/messages", 0, {}, "POST");

    type(*composer, "typed while out");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices[0][0].toString(), t().input.sendStillRunning);
    EXPECT_EQ(composer->messageController()->text(), "typed while out");
    type(*composer, "");

    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }, timeout + std::chrono::seconds(20)));
    ASSERT_EQ(composer->messageController()->text(), "stalled words");
    EXPECT_EQ(channel->state().uploadedFiles.size(), 1);
    ASSERT_EQ(postedInTopic("alpha", "stalled words"), 0) << "the server posted before the composer gave up";
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[1][0].toString(), t().input.sendMayStillArrive);

    ASSERT_TRUE(waitUntil([&] { return composer->messageController()->text().isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(composer->isSending());
    EXPECT_TRUE(channel->state().uploadedFiles.isEmpty());
    EXPECT_EQ(sends().size(), 1);
    EXPECT_TRUE(field(sends()[0], "content").contains("plan.txt"));
    EXPECT_EQ(postedInTopic("alpha", "stalled words"), 1);
    EXPECT_EQ(errors.size(), 1);
  }

  // A send that fails after the switch to another topic: its text goes to its own topic's draft.
  void failedSendAfterTopicSwitch() {
    inject("alpha", 1);
    inject("beta", 1);
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    withDrafts(*composer);
    composer->openDraft();
    QSignalSpy errors(composer.get(), &ChatWidgetMixin::errorShown);
    failNextSend(600);
    type(*composer, "alpha words");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));  // the send is held by the server
    composer->switchChannel(kGeneral, QStringLiteral("beta"));
    await(channel->openTopic(QStringLiteral("beta")));
    type(*composer, "beta words");
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(composer->messageController()->text(), "beta words");
    EXPECT_EQ(local->text({server().baseUrl(), me.userId}, LocalDraftStore::channelKey(kGeneral, QStringLiteral("alpha"))), "alpha words");
    ASSERT_TRUE(waitUntil([&] { return drafts->getDraftForChat(std::nullopt, kGeneral, QStringLiteral("alpha")).has_value(); }));
    EXPECT_EQ(serverDrafts(), QStringList{"alpha words"});

    // Back in alpha the text is in the composer; beta's is its draft.
    composer->switchChannel(kGeneral, QStringLiteral("alpha"));
    EXPECT_EQ(composer->messageController()->text(), "alpha words");
  }

  // A send that fails after its page closed: the text is its chat's draft.
  void failedSendAfterPageClosed() {
    makeChat();
    await(chat->getInitialData(std::nullopt, me.userId, {me.userId, 13}));
    auto composer = composerOver(chat.get());
    composer->setChatTarget(QList<qint64>{me.userId, 13}, me.userId);
    withDrafts(*composer);
    composer->openDraft();
    failNextSend(400);
    type(*composer, "for thirteen");
    composer->send();
    composer.reset();
    ASSERT_TRUE(waitUntil([&] { return drafts->getDraftForChat(QList<qint64>{13}).has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(drafts->getDraftForChat(QList<qint64>{13})->content, "for thirteen");
    EXPECT_EQ(local->text({server().baseUrl(), me.userId}, LocalDraftStore::directKey({13})), "for thirteen");
  }

  // A file sent while the user switches away and back goes out once.
  void fileSendInFlightThenSwitchAndBack() {
    inject("alpha", 1);
    inject("beta", 1);
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    await(composer->onPasteFiles({textFile("plan.txt")}));
    ASSERT_EQ(channel->state().uploadedFiles.size(), 1);
    hold("/api/v1/messages", 600);
    type(*composer, "with the plan");
    composer->send();
    composer->switchChannel(kGeneral, QStringLiteral("beta"));
    await(channel->openTopic(QStringLiteral("beta")));
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
    ASSERT_TRUE(requestsSettled());  // the held send answers while beta is shown
    hold("/api/v1/messages", 0);
    composer->switchChannel(kGeneral, QStringLiteral("alpha"));
    await(channel->openTopic(QStringLiteral("alpha")));
    ASSERT_TRUE(waitUntil([&] { return !channel->isMessagePending(); }));
    EXPECT_TRUE(channel->state().uploadedFiles.isEmpty());
    type(*composer, "plain");
    await(composer->sendMessage({}));
    ASSERT_EQ(sends().size(), 2);
    EXPECT_TRUE(field(sends()[0], "content").contains("plan.txt"));
    EXPECT_EQ(field(sends()[1], "content").trimmed(), "plain");
  }

  // One topic's send on its way does not hold back another's.
  void twoConversationsSendingAtOnce() {
    inject("alpha", 1);
    inject("beta", 1);
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    hold("/api/v1/messages", 1500);
    type(*composer, "from alpha");
    composer->send();
    EXPECT_TRUE(composer->isSending());
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));  // alpha's send is held by the server
    hold("/api/v1/messages", 0);
    composer->switchChannel(kGeneral, QStringLiteral("beta"));
    await(channel->openTopic(QStringLiteral("beta")));
    EXPECT_FALSE(composer->isSending());
    type(*composer, "from beta");
    await(composer->sendMessage({}));
    EXPECT_TRUE(composer->messageController()->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 2; }, std::chrono::seconds(10)));
    QStringList topics{field(sends()[0], "topic"), field(sends()[1], "topic")};
    std::sort(topics.begin(), topics.end());
    EXPECT_EQ(topics, (QStringList{"alpha", "beta"}));
    // Alpha's answer leaves beta's composer alone.
    ASSERT_TRUE(requestsSettled());
    EXPECT_FALSE(composer->isSending());
    composer->switchChannel(kGeneral, QStringLiteral("alpha"));
    await(channel->openTopic(QStringLiteral("alpha")));
    EXPECT_FALSE(composer->isSending());
  }

  // A reply made in one chat is not carried into the next chat opened.
  void replyMadeInAThenOpenB() {
    auto shared = std::make_shared<MessagesSelectCubit>();
    Container::instance().registerSingleton<MessagesSelectCubit>(shared);
    AppHolders::instance()->reset();
    const qint64 quoted = injectOne("private thoughts");
    makeChat();
    auto firstComposer = composerOver(chat.get());
    firstComposer->setMessagesSelectCubit(shared.get());
    ChatViewState first;
    first.setCubit(chat.get());
    first.setComposer(firstComposer.get());
    first.setUserIds({me.userId, 13});
    first.setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().isFoundNewestMessage; }));
    await(firstComposer->replyMultiMessages({quoted}));
    ASSERT_EQ(firstComposer->forwardCount(), 1);

    auto secondComposer = composerOver(chat.get());
    secondComposer->setMessagesSelectCubit(shared.get());
    ChatViewState second;
    second.setCubit(chat.get());
    second.setComposer(secondComposer.get());
    second.setUserIds({me.userId, 9});
    second.setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(9) && chat->state().isFoundNewestMessage; }));
    EXPECT_EQ(secondComposer->forwardCount(), 0);
    type(*secondComposer, "for nine");
    secondComposer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !chat->isMessagePending(); }));
    EXPECT_EQ(field(sends()[0], "content").trimmed(), "for nine");
    AppHolders::instance()->reset();
    Container::instance().reset();
  }

  // A reply started, and an edit cancelled, while a file message is held by
  // the server: the send keeps its pending mark and its file, and the reply
  // goes after it without the file.
  void replyWhileFileSendHeld() {
    const qint64 quoted = injectOne("alpha");
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    await(composer->onPasteFiles({textFile("plan.txt")}));
    hold("/api/v1/messages", 1500, {}, "POST");
    type(*composer, "with the plan");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
    await(composer->replyMultiMessages({quoted}));
    ASSERT_EQ(composer->forwardCount(), 1);
    EXPECT_TRUE(composer->isSending());
    composer->onCancelEdit();
    EXPECT_TRUE(composer->isSending());
    EXPECT_EQ(channel->state().uploadedFiles.size(), 1);
    type(*composer, "my answer");
    composer->send();
    EXPECT_EQ(composer->messageController()->text(), "my answer");

    ASSERT_TRUE(waitUntil([&] { return !composer->isSending(); }));
    EXPECT_TRUE(channel->state().uploadedFiles.isEmpty());
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 2 && !composer->isSending(); }));
    EXPECT_TRUE(field(sends()[0], "content").contains("plan.txt"));
    const QString reply = field(sends()[1], "content");
    EXPECT_FALSE(reply.contains("plan.txt")) << reply.toStdString();
    EXPECT_TRUE(reply.contains("my answer") && reply.contains("live")) << reply.toStdString();
  }

  // Edit chosen in alpha, beta opened before the message's text arrives:
  // beta's composer and its draft stay as they were.
  void editInAThenOpenBBeforeTheText() {
    const qint64 edited = injectOne("alpha");
    inject("beta", 1);
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    withDrafts(*composer);
    composer->openDraft();
    composer->switchChannel(kGeneral, QStringLiteral("beta"));
    await(channel->openTopic(QStringLiteral("beta")));
    type(*composer, "beta words");
    composer->switchChannel(kGeneral, QStringLiteral("alpha"));
    await(channel->openTopic(QStringLiteral("alpha")));
    ASSERT_TRUE(waitUntil([&] { return drafts->getDraftForChat(std::nullopt, kGeneral, QStringLiteral("beta")).has_value(); }));

    const QString messagePath = QStringLiteral("/api/v1/messages/%1").arg(edited);
    hold(messagePath, 600);
    auto editing = composer->onTapEditMessage(edited);
    ASSERT_TRUE(waitUntil([&] { return requestsTo(messagePath).size() == 1; }));
    composer->switchChannel(kGeneral, QStringLiteral("beta"));
    await(channel->openTopic(QStringLiteral("beta")));
    ASSERT_EQ(composer->messageController()->text(), "beta words");
    await(std::move(editing));
    hold(messagePath, 0);
    EXPECT_FALSE(composer->isEditing());
    EXPECT_EQ(composer->messageController()->text(), "beta words");
    EXPECT_TRUE(channel->state().editingAttachments.isEmpty());
    EXPECT_FALSE(channel->isMessagePending());

    // Escape (only while editing), then leaving beta: its text is kept, here and on the server.
    if (composer->isEditing()) composer->onCancelEdit();
    composer->switchChannel(kGeneral, QStringLiteral("alpha"));
    ASSERT_TRUE(waitUntil([&] { return !drafts->state().pendingDraftId; }));
    EXPECT_EQ(serverDrafts(), QStringList{"beta words"});
  }

  // A reply waits in its topic while the topic is renamed and then resolved, as
  // the channel view follows it, and goes out there with its quote.
  void replyWaitsAcrossTopicRename() {
    const qint64 quoted = injectOne("alpha");
    live();
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    await(composer->replyMultiMessages({quoted}));
    ASSERT_EQ(composer->forwardCount(), 1);
    QString topic = QStringLiteral("alpha");
    for (const QString& next : {QStringLiteral("alpha two"), QString::fromUtf8("✔ alpha two")}) {
      SCOPED_TRACE(next.toStdString());
      const auto answer = server().call("PATCH", QStringLiteral("/api/v1/messages/%1").arg(quoted),
                                        {{"topic", next}, {"propagate_mode", "change_all"}}, me.authorization());
      ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
      ASSERT_TRUE(waitUntil([&] { return channel->state().messages.isEmpty(); }));
      // The view's follow step.
      channel->followConversation(ChannelChatCubit::conversationKey(kGeneral, topic),
                                  ChannelChatCubit::conversationKey(kGeneral, next));
      composer->followChannel(kGeneral, next);
      await(channel->openTopic(next));
      topic = next;
      EXPECT_EQ(composer->forwardCount(), 1);
      EXPECT_TRUE(composer->forwardPreview().value("isReply").toBool());
    }
    type(*composer, "my answer");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !composer->isSending(); }));
    EXPECT_EQ(field(sends()[0], "topic"), topic);
    const QString content = field(sends()[0], "content");
    EXPECT_TRUE(content.contains("quote") && content.contains("live") && content.contains("my answer"))
        << content.toStdString();
    EXPECT_EQ(composer->forwardCount(), 0);
  }

  // A reply whose message is deleted meanwhile is dropped with a notice: the
  // send carries the typed words alone.
  void replyDroppedWhenItsMessageIsDeleted() {
    const qint64 quoted = injectOne("alpha");
    live();
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    QSignalSpy notices(composer.get(), &ChatWidgetMixin::noticeShown);
    await(composer->replyMultiMessages({quoted}));
    ASSERT_EQ(composer->forwardCount(), 1);
    server().call("POST", QStringLiteral("/devserver/delete_message"), {{"message_id", quoted}});
    ASSERT_TRUE(waitUntil([&] { return notices.size() == 1; }));
    EXPECT_EQ(composer->forwardCount(), 0);
    EXPECT_TRUE(select.state().selectedMessages.isEmpty());
    type(*composer, "my answer");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !composer->isSending(); }));
    EXPECT_EQ(field(sends()[0], "content").trimmed(), "my answer");
  }
};

const std::map<std::string, std::function<void(SendRaceTest&)>>& sendCases() {
  static const std::map<std::string, std::function<void(SendRaceTest&)>> cases{
      {"FailedSendAfterTopicSwitch", [](SendRaceTest& t) { t.failedSendAfterTopicSwitch(); }},
      {"FailedSendAfterPageClosed", [](SendRaceTest& t) { t.failedSendAfterPageClosed(); }},
      {"FileSendInFlightThenSwitchAndBack", [](SendRaceTest& t) { t.fileSendInFlightThenSwitchAndBack(); }},
      {"TwoConversationsSendingAtOnce", [](SendRaceTest& t) { t.twoConversationsSendingAtOnce(); }},
      {"ReplyMadeInAThenOpenB", [](SendRaceTest& t) { t.replyMadeInAThenOpenB(); }},
      {"ReplyWhileFileSendHeld", [](SendRaceTest& t) { t.replyWhileFileSendHeld(); }},
      {"EditInAThenOpenBBeforeTheText", [](SendRaceTest& t) { t.editInAThenOpenBBeforeTheText(); }},
      {"ReplyWaitsAcrossTopicRename", [](SendRaceTest& t) { t.replyWaitsAcrossTopicRename(); }},
      {"ReplyDroppedWhenItsMessageIsDeleted", [](SendRaceTest& t) { t.replyDroppedWhenItsMessageIsDeleted(); }},
      {"StalledSendPostedLate", [](SendRaceTest& t) { t.stalledSendPostedLate(); }},
  };
  return cases;
}

}  // namespace

TEST_P(SendRaceTest, Holds) { sendCases().at(GetParam())(*this); }

INSTANTIATE_TEST_SUITE_P(Races, SendRaceTest,
                         testing::Values("FailedSendAfterTopicSwitch", "FailedSendAfterPageClosed",
                                         "FileSendInFlightThenSwitchAndBack", "TwoConversationsSendingAtOnce",
                                         "ReplyMadeInAThenOpenB", "ReplyWhileFileSendHeld",
                                         "EditInAThenOpenBBeforeTheText", "ReplyWaitsAcrossTopicRename",
                                         "ReplyDroppedWhenItsMessageIsDeleted", "StalledSendPostedLate"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
