// Races of one conversation against another over the development server, with
// answers it holds back: every case ends with what the server received and
// what the conversation lists.

#include "conversation_race_fixture.h"
#include "support/requests_settled.h"

#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

using namespace conversation_race_testing;

class ConversationRaceTest : public ConversationRaceFixture, public testing::WithParamInterface<const char*> {
 public:
  // Message pages asked of the server so far.
  qsizetype pageRequests() {
    qsizetype count = 0;
    for (const QJsonObject& r : requestsTo("/api/v1/messages"))
      if (r["method"].toString() == "GET" && r["path"].toString() == "/api/v1/messages") ++count;
    return count;
  }

  // A chat page pushed over another shares its holder; Back, then Enter in the first.
  void stackedPagesThenBackThenSend() {
    makeChat();
    auto firstComposer = composerOver(chat.get());
    ChatViewState first;
    first.setCubit(chat.get());
    first.setComposer(firstComposer.get());
    first.setUserIds({me.userId, 13});
    first.setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().isFoundNewestMessage; }));
    auto secondComposer = composerOver(chat.get());
    ChatViewState second;
    second.setCubit(chat.get());
    second.setComposer(secondComposer.get());
    second.setUserIds({me.userId, 9});
    second.setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(9); }));

    // Back: the first page's Enter while the holder still shows the second sends nothing.
    type(*firstComposer, "for thirteen");
    firstComposer->send();
    ASSERT_TRUE(requestsSettled());
    EXPECT_TRUE(sends().isEmpty());
    EXPECT_EQ(firstComposer->messageController()->text(), "for thirteen");

    first.reactivate();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(13) && chat->state().isFoundNewestMessage; }));
    firstComposer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !chat->isMessagePending(); }));
    const QString to = field(sends()[0], "to");
    EXPECT_TRUE(to.contains("13") && !to.contains("9")) << to.toStdString();
    EXPECT_EQ(field(sends()[0], "content").trimmed(), "for thirteen");
  }

  // An older page of one topic answers after the switch to another.
  void topicSwitchWithOlderPageInFlight() {
    inject("alpha", 60);
    const QList<qint64> beta = inject("beta", 3);
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    ASSERT_FALSE(channel->state().isFoundOldestMessage);
    hold("/api/v1/messages", 800);
    const qsizetype asked = pageRequests();
    channel->loadOlder();
    ASSERT_TRUE(waitUntil([&] { return pageRequests() > asked; }));  // held by the server
    hold("/api/v1/messages", 0);
    composer->switchChannel(kGeneral, QStringLiteral("beta"));
    await(channel->openTopic(QStringLiteral("beta")));
    EXPECT_EQ(listedIds(channel->state()), beta);
    ASSERT_TRUE(requestsSettled());  // the older page of alpha has answered
    EXPECT_EQ(listedIds(channel->state()), beta);
    EXPECT_FALSE(channel->state().isLoadingMore);
  }

  // A file attached in one topic never goes with a message to another, and is not lost.
  void uploadInFlightThenTopicSwitch() {
    inject("alpha", 2);
    inject("beta", 2);
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    hold("/api/v1/user_uploads", 800);
    PlatformFile file;
    file.name = "plan.txt";
    file.bytes = QByteArray("the plan");
    file.size = 8;
    spawn(composer->onPasteFiles({file}), "test upload");
    ASSERT_TRUE(waitUntil([&] { return channel->state().uploadedFiles.size() == 1; }));
    composer->switchChannel(kGeneral, QStringLiteral("beta"));
    await(channel->openTopic(QStringLiteral("beta")));
    EXPECT_TRUE(channel->state().uploadedFiles.isEmpty());
    ASSERT_TRUE(requestsSettled());  // the upload's answer has come
    EXPECT_TRUE(channel->state().uploadedFiles.isEmpty());
    type(*composer, "in beta");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !channel->isMessagePending(); }));
    EXPECT_EQ(field(sends()[0], "topic"), "beta");
    EXPECT_FALSE(field(sends()[0], "content").contains("user_uploads"));

    // Back in alpha the finished upload is there again and goes with alpha's message.
    composer->switchChannel(kGeneral, QStringLiteral("alpha"));
    await(channel->openTopic(QStringLiteral("alpha")));
    ASSERT_EQ(channel->state().uploadedFiles.size(), 1);
    ASSERT_TRUE(std::holds_alternative<UploadedFileEntity>(channel->state().uploadedFiles[0]));
    type(*composer, "in alpha");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 2 && !channel->isMessagePending(); }));
    EXPECT_EQ(field(sends()[1], "topic"), "alpha");
    EXPECT_TRUE(field(sends()[1], "content").contains("plan.txt")) << field(sends()[1], "content").toStdString();
    EXPECT_TRUE(channel->state().uploadedFiles.isEmpty());
  }

  // A chat page pushed over one whose upload runs: the file stays with the first chat.
  void uploadInStackedPageThenBack() {
    makeChat();
    auto firstComposer = composerOver(chat.get());
    ChatViewState first;
    first.setCubit(chat.get());
    first.setComposer(firstComposer.get());
    first.setUserIds({me.userId, 13});
    first.setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().isFoundNewestMessage; }));
    hold("/api/v1/user_uploads", 800);
    PlatformFile file;
    file.name = "minutes.txt";
    file.bytes = QByteArray("the minutes");
    file.size = 11;
    spawn(firstComposer->onPasteFiles({file}), "test upload");
    ASSERT_TRUE(waitUntil([&] { return chat->state().uploadedFiles.size() == 1; }));

    auto secondComposer = composerOver(chat.get());
    ChatViewState second;
    second.setCubit(chat.get());
    second.setComposer(secondComposer.get());
    second.setUserIds({me.userId, 9});
    second.setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(9) && chat->state().isFoundNewestMessage; }));
    EXPECT_TRUE(chat->state().uploadedFiles.isEmpty());
    ASSERT_TRUE(requestsSettled());  // the upload's answer has come
    EXPECT_TRUE(chat->state().uploadedFiles.isEmpty());
    type(*secondComposer, "for nine");
    secondComposer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !chat->isMessagePending(); }));
    EXPECT_FALSE(field(sends()[0], "content").contains("user_uploads"));

    // Back: the first chat has its file, finished, and sends it to its own member.
    first.reactivate();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(13) && chat->state().isFoundNewestMessage; }));
    ASSERT_EQ(chat->state().uploadedFiles.size(), 1);
    EXPECT_TRUE(std::holds_alternative<UploadedFileEntity>(chat->state().uploadedFiles[0]));
    type(*firstComposer, "for thirteen");
    firstComposer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 2 && !chat->isMessagePending(); }));
    const QString to = field(sends()[1], "to");
    EXPECT_TRUE(to.contains("13") && !to.contains("9")) << to.toStdString();
    EXPECT_TRUE(field(sends()[1], "content").contains("minutes.txt"));
  }

  // A message under edit in a chat page keeps its attachment across a page
  // pushed over it; an edit whose page is gone leaves nothing to the next message.
  void editInStackedPageThenBack() {
    live();
    makeChat();
    auto firstComposer = composerOver(chat.get());
    auto first = std::make_unique<ChatViewState>();
    first->setCubit(chat.get());
    first->setComposer(firstComposer.get());
    first->setUserIds({me.userId, 13});
    first->setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().isFoundNewestMessage; }));
    PlatformFile file;
    file.name = "agenda.txt";
    file.bytes = QByteArray("the agenda");
    file.size = 10;
    await(chat->uploadFilesCommon({file}));
    type(*firstComposer, "with agenda");
    await(firstComposer->sendMessage({}));
    ASSERT_EQ(sends().size(), 1);
    ASSERT_TRUE(waitUntil([&] {
      const auto& listed = chat->state().messages;
      return !listed.isEmpty() && listed.last().content.contains("with agenda");
    }));
    const qint64 edited = chat->state().messages.last().id;
    await(firstComposer->onTapEditMessage(edited));
    ASSERT_TRUE(firstComposer->isEditing());
    ASSERT_EQ(chat->state().editingAttachments.size(), 1);
    type(*firstComposer, "with agenda, revised");

    auto secondComposer = composerOver(chat.get());
    ChatViewState second;
    second.setCubit(chat.get());
    second.setComposer(secondComposer.get());
    second.setUserIds({me.userId, 9});
    second.setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(9) && chat->state().isFoundNewestMessage; }));
    EXPECT_TRUE(chat->state().editingAttachments.isEmpty());
    EXPECT_FALSE(chat->state().isEdited);
    type(*secondComposer, "for nine");
    await(secondComposer->sendMessage({}));
    ASSERT_EQ(sends().size(), 2);
    EXPECT_FALSE(field(sends()[1], "content").contains("user_uploads"));

    // Back: the edit goes on with its attachment and keeps it on the server.
    first->reactivate();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(13) && chat->state().isFoundNewestMessage; }));
    ASSERT_EQ(chat->state().editingAttachments.size(), 1);
    ASSERT_TRUE(firstComposer->isEditing());
    await(firstComposer->submitEdit());
    EXPECT_FALSE(firstComposer->isEditing());
    const QString raw = await(messages->getMessageById(edited)).content;
    EXPECT_TRUE(raw.contains("with agenda, revised")) << raw.toStdString();
    EXPECT_TRUE(raw.contains("[agenda.txt](/user_uploads/")) << raw.toStdString();

    // An edit whose page closes while another chat is shown: a new page of the chat sends no attachment.
    await(firstComposer->onTapEditMessage(edited));
    ASSERT_EQ(chat->state().editingAttachments.size(), 1);
    second.reactivate();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(9) && chat->state().isFoundNewestMessage; }));
    first.reset();
    firstComposer.reset();
    auto thirdComposer = composerOver(chat.get());
    ChatViewState third;
    third.setCubit(chat.get());
    third.setComposer(thirdComposer.get());
    third.setUserIds({me.userId, 13});
    third.setUp();
    ASSERT_TRUE(waitUntil([&] { return chat->state().memberIds->contains(13) && chat->state().isFoundNewestMessage; }));
    EXPECT_TRUE(chat->state().editingAttachments.isEmpty());
    type(*thirdComposer, "plain");
    await(thirdComposer->sendMessage({}));
    ASSERT_EQ(sends().size(), 3);
    EXPECT_EQ(field(sends()[2], "content").trimmed(), "plain");
  }

  // Enter twice while the first send is on its way: one message, the button pending meanwhile.
  void doubleEnterDuringSend() {
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    hold("/api/v1/messages", 500);
    type(*composer, "once");
    composer->send();
    EXPECT_TRUE(composer->isSending());
    type(*composer, "typed meanwhile");
    composer->send();
    composer->sendCall(QStringLiteral("https://meet.example/room"));
    ASSERT_TRUE(waitUntil([&] { return !composer->isSending(); }));
    ASSERT_TRUE(requestsSettled());
    ASSERT_EQ(sends().size(), 1);
    EXPECT_EQ(field(sends()[0], "content").trimmed(), "once");
    EXPECT_EQ(composer->messageController()->text(), "typed meanwhile");
  }

  // A failed send gives its text back above what was typed since.
  void failedSendKeepsBothTexts() {
    makeChannel();
    auto composer = openTopic(kGeneral, "alpha");
    hold("/api/v1/messages", 400);
    server().call("POST", QStringLiteral("/devserver/fail_path"), {{"path", "/api/v1/messages"}, {"count", 1}});
    type(*composer, "first words");
    composer->send();
    type(*composer, "second words");
    ASSERT_TRUE(waitUntil([&] { return !composer->isSending(); }));
    EXPECT_EQ(composer->messageController()->text(), "first words\nsecond words");
  }

  // A live message that comes while the newest page loads is kept.
  void liveMessageDuringNewerPage() {
    const QList<qint64> ids = inject("alpha", 80);
    live();
    makeChannel();
    await(channel->getInitialData(ids[50], kGeneral, QStringLiteral("alpha"), me.userId));
    ASSERT_FALSE(channel->state().isFoundNewestMessage);
    hold("/api/v1/messages", 800, "after");
    const qsizetype asked = pageRequests();
    channel->loadNewer();
    ASSERT_TRUE(waitUntil([&] { return pageRequests() > asked; }));  // made, and held by the server
    const qint64 fresh = injectOne("alpha");
    ASSERT_TRUE(waitUntil([&] { return channel->state().isFoundNewestMessage && !channel->state().isLoadingMore; }, std::chrono::seconds(10)));
    EXPECT_TRUE(listedIds(channel->state()).contains(fresh));
    EXPECT_EQ(listedIds(channel->state()).last(), fresh);
  }

  // A live message that comes while an older page loads stays at the end, under the older page.
  void liveMessageDuringOlderPage() {
    const QList<qint64> ids = inject("alpha", 60);
    live();
    makeChannel();
    await(channel->getInitialData(std::nullopt, kGeneral, QStringLiteral("alpha"), me.userId));
    ASSERT_TRUE(channel->state().isFoundNewestMessage);
    ASSERT_FALSE(channel->state().isFoundOldestMessage);
    const qint64 firstListed = channel->state().messages.first().id;
    hold("/api/v1/messages", 800, "after");
    const qsizetype asked = pageRequests();
    channel->loadOlder();
    ASSERT_TRUE(waitUntil([&] { return pageRequests() > asked; }));  // made, and held by the server
    const qint64 fresh = injectOne("alpha");
    ASSERT_TRUE(waitUntil([&] { return channel->state().messages.first().id < firstListed && !channel->state().isLoadingMore; },
                          std::chrono::seconds(5)));
    const QList<qint64> listed = listedIds(channel->state());
    EXPECT_EQ(listed.last(), fresh);
    EXPECT_EQ(listed.count(fresh), 1);
    EXPECT_TRUE(std::is_sorted(listed.cbegin(), listed.cend()));
    EXPECT_TRUE(listed.contains(ids.last()));
  }

  // Moves out of and into the open topic, and to another channel.
  void moveInAndOut() {
    const QList<qint64> alpha = inject("alpha", 4);
    const QList<qint64> beta = inject("beta", 2);
    live();
    makeChannel();
    openTopic(kGeneral, "alpha");
    ASSERT_EQ(listedIds(channel->state()), alpha);

    auto move = [&](qint64 id, QJsonObject body) {
      const auto answer = server().call("PATCH", QStringLiteral("/api/v1/messages/%1").arg(id), body, me.authorization());
      ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    };
    // The last two go to beta.
    move(alpha[2], {{"topic", "beta"}, {"propagate_mode", "change_later"}});
    ASSERT_TRUE(waitUntil([&] { return listedIds(channel->state()) == alpha.mid(0, 2); }));
    // The first goes to another channel under its own topic.
    move(alpha[0], {{"stream_id", kEngineering}, {"propagate_mode", "change_one"}});
    ASSERT_TRUE(waitUntil([&] { return listedIds(channel->state()) == alpha.mid(1, 1); }));
    // All of beta comes in.
    move(beta[0], {{"topic", "alpha"}, {"propagate_mode", "change_all"}});
    QList<qint64> expected{alpha[1], alpha[2], alpha[3], beta[0], beta[1]};
    ASSERT_TRUE(waitUntil([&] { return listedIds(channel->state()) == expected; }, std::chrono::seconds(10)));
    for (const MessageEntity& m : channel->state().messages) EXPECT_EQ(m.subject, "alpha");
  }
};

const std::map<std::string, std::function<void(ConversationRaceTest&)>>& raceCases() {
  static const std::map<std::string, std::function<void(ConversationRaceTest&)>> cases{
      {"StackedPagesThenBackThenSend", [](ConversationRaceTest& t) { t.stackedPagesThenBackThenSend(); }},
      {"TopicSwitchWithOlderPageInFlight", [](ConversationRaceTest& t) { t.topicSwitchWithOlderPageInFlight(); }},
      {"UploadInFlightThenTopicSwitch", [](ConversationRaceTest& t) { t.uploadInFlightThenTopicSwitch(); }},
      {"UploadInStackedPageThenBack", [](ConversationRaceTest& t) { t.uploadInStackedPageThenBack(); }},
      {"EditInStackedPageThenBack", [](ConversationRaceTest& t) { t.editInStackedPageThenBack(); }},
      {"DoubleEnterDuringSend", [](ConversationRaceTest& t) { t.doubleEnterDuringSend(); }},
      {"FailedSendKeepsBothTexts", [](ConversationRaceTest& t) { t.failedSendKeepsBothTexts(); }},
      {"LiveMessageDuringNewerPage", [](ConversationRaceTest& t) { t.liveMessageDuringNewerPage(); }},
      {"LiveMessageDuringOlderPage", [](ConversationRaceTest& t) { t.liveMessageDuringOlderPage(); }},
      {"MoveInAndOut", [](ConversationRaceTest& t) { t.moveInAndOut(); }},
  };
  return cases;
}

}  // namespace

TEST_P(ConversationRaceTest, Holds) { raceCases().at(GetParam())(*this); }

INSTANTIATE_TEST_SUITE_P(Races, ConversationRaceTest,
                         testing::Values("StackedPagesThenBackThenSend", "TopicSwitchWithOlderPageInFlight",
                                         "UploadInFlightThenTopicSwitch", "UploadInStackedPageThenBack",
                                         "EditInStackedPageThenBack",
                                         "DoubleEnterDuringSend",
                                         "FailedSendKeepsBothTexts", "LiveMessageDuringNewerPage",
                                         "LiveMessageDuringOlderPage", "MoveInAndOut"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
