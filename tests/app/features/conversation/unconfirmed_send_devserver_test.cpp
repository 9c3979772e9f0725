// A message whose send the server has not confirmed yet, over the development
// server holding the send back: the user leaves its conversation and comes
// back, presses Enter on the text it gave back, or opens the conversation
// after a restart. The server ends with the message once, and the composer
// and the drafts without a copy of it.

#include "conversation_race_fixture.h"

#include "features/conversation/unconfirmed_send.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace conversation_race_testing;
using namespace std::chrono_literals;

namespace {

// The program's 10 s wait, 5 s grace and 60 s limit a tenth as long: the same
// order of events in less time.
SendAttempt::Timings tenthOfSendTimings() { return {1000ms, 500ms, 6000ms}; }

class UnconfirmedSendTest : public ConversationRaceFixture {
 protected:
  void SetUp() override {
    ConversationRaceFixture::SetUp();
    SendAttempt::setTimings(tenthOfSendTimings());
  }
  void TearDown() override {
    hold("/api/v1/user_uploads", 0);
    ConversationRaceFixture::TearDown();
  }

  // The server's messages of the topic whose text is this one.
  int postedInTopicCount(const QString& topic, const QString& text) {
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
      if (m.toObject().value("content").toString().trimmed() == text) ++count;
    }
    return count;
  }

  LocalDraftStore::Owner ownerOfTest() { return {server().baseUrl(), me.userId}; }
  QString alphaKey() const { return LocalDraftStore::channelKey(kGeneral, QStringLiteral("alpha")); }
  QString alphaLocalText() { return local->text(ownerOfTest(), alphaKey()).value_or(QString()); }

  // The conversation's server draft texts, read from the server.
  bool serverDraftHolds(const QString& text) {
    for (const QString& content : serverDrafts()) {
      if (content.contains(text)) return true;
    }
    return false;
  }
};

// Leaving alpha while its send is stalled, before the text came back (3 s) or
// after it did (17 s), and coming back once the server posted it: the message
// is there once, and neither the composer nor alpha's drafts offer it again.
class UnconfirmedSendLeaveTest : public UnconfirmedSendTest, public testing::WithParamInterface<bool> {};

TEST_P(UnconfirmedSendLeaveTest, ComingBackFindsOneMessageAndAnEmptyComposer) {
  const bool leaveAfterTextCameBack = GetParam();
  inject("alpha", 1);
  inject("beta", 1);
  live();
  makeChannel();
  auto composer = openTopic(kGeneral, "alpha");
  withDrafts(*composer);
  composer->openDraft();
  QSignalSpy errors(composer.get(), &ChatWidgetMixin::errorShown);
  // Posted 3 s after the send: past the wait for its answer and the grace after it.
  hold("/api/v1/messages", 3000, {}, "POST");
  type(*composer, "stalled words");
  composer->send();
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
  hold("/api/v1/messages", 0, {}, "POST");
  if (leaveAfterTextCameBack) {
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
    ASSERT_EQ(composer->messageController()->text(), "stalled words");
  }
  composer->switchChannel(kGeneral, QStringLiteral("beta"));
  await(channel->openTopic(QStringLiteral("beta")));

  // Unconfirmed while away: alpha keeps the text as its draft meanwhile.
  ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return serverDraftHolds("stalled words"); }));
  ASSERT_EQ(postedInTopicCount("alpha", "stalled words"), 0) << "posted before the composer gave up";
  // Then the server posts it: its event takes the text out of alpha's drafts.
  ASSERT_TRUE(waitUntil([&] { return postedInTopicCount("alpha", "stalled words") == 1; }));
  ASSERT_TRUE(waitUntil([&] { return !serverDraftHolds("stalled words") && alphaLocalText().isEmpty(); }));

  composer->switchChannel(kGeneral, QStringLiteral("alpha"));
  await(channel->openTopic(QStringLiteral("alpha")));
  EXPECT_EQ(composer->messageController()->text(), "");
  EXPECT_EQ(sends().size(), 1);
  EXPECT_EQ(postedInTopicCount("alpha", "stalled words"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stalls, UnconfirmedSendLeaveTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "LeftAfterTheTextCameBack" : "LeftBeforeTheTextCameBack");
                         });

// The server holds the send for 65 s at the program's own times: Enter on the
// text it gave back, at 47 s while the first request is still open, sends
// nothing; the text leaves the composer once the server posts the first.
TEST_F(UnconfirmedSendTest, EnterWhileTheFirstIsStillOnItsWaySendsNothing) {
  SendAttempt::setTimings({1000ms, 500ms, 10000ms});
  inject("alpha", 1);
  live();
  makeChannel();
  auto composer = openTopic(kGeneral, "alpha");
  QSignalSpy errors(composer.get(), &ChatWidgetMixin::errorShown);
  QSignalSpy notices(composer.get(), &ChatWidgetMixin::noticeShown);
  hold("/api/v1/messages", 6500, {}, "POST");
  QElapsedTimer since;
  since.start();
  type(*composer, "held words");
  composer->send();
  ASSERT_TRUE(waitUntil([&] { return sends().size() == 1; }));
  hold("/api/v1/messages", 0, {}, "POST");
  ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
  ASSERT_EQ(composer->messageController()->text(), "held words");
  // Well past the time the text came back, still before the server posts it.
  ASSERT_TRUE(waitUntil([&] { return since.elapsed() >= 4700; }));
  ASSERT_EQ(postedInTopicCount("alpha", "held words"), 0);
  composer->send();
  ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
  EXPECT_EQ(notices.last()[0].toString(), t().input.sendMayStillArrive);
  EXPECT_EQ(composer->messageController()->text(), "held words");

  ASSERT_TRUE(waitUntil([&] { return composer->messageController()->text().isEmpty(); }, 15s));
  EXPECT_EQ(sends().size(), 1);
  EXPECT_EQ(postedInTopicCount("alpha", "held words"), 1);
}

// No event connection, and the server posts the message but its answer never
// comes: Enter on the text asks the server first, finds the message and sends
// nothing; the text leaves the composer.
TEST_F(UnconfirmedSendTest, EnterAfterTheRequestEndedAsksTheServerFirst) {
  // The request gives up before the composer does: the text comes back with the request closed.
  SendAttempt::setTimings({1000ms, 500ms, 1200ms});
  inject("alpha", 1);
  makeChannel();
  auto composer = openTopic(kGeneral, "alpha");
  QSignalSpy errors(composer.get(), &ChatWidgetMixin::errorShown);
  QSignalSpy notices(composer.get(), &ChatWidgetMixin::noticeShown);
  hold("/api/v1/messages", 4000, "after", "POST");
  type(*composer, "answered late");
  composer->send();
  ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));
  ASSERT_EQ(composer->messageController()->text(), "answered late");
  hold("/api/v1/messages", 0, "after", "POST");
  composer->send();
  ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
  EXPECT_EQ(notices.last()[0].toString(), t().input.sendAlreadyArrived);
  EXPECT_EQ(composer->messageController()->text(), "");
  ASSERT_TRUE(requestsSettled());
  EXPECT_EQ(sends().size(), 1);
  EXPECT_EQ(postedInTopicCount("alpha", "answered late"), 1);
}

// A send kept with alpha's text by an earlier run (the program quit while it
// was on its way): opening alpha asks the server. When the server has it, the
// text leaves the composer and the local copy; when not, it stays and Enter
// sends it once.
class UnconfirmedSendKeptTest : public UnconfirmedSendTest, public testing::WithParamInterface<bool> {};

TEST_P(UnconfirmedSendKeptTest, OpeningAfterARestartOffersOnlyWhatTheServerLacks) {
  const bool serverHasIt = GetParam();
  const qint64 before = inject("alpha", 1).last();
  if (serverHasIt) {
    const auto posted = server().call("POST", QStringLiteral("/api/v1/messages"),
                                      {{"type", "stream"}, {"to", kGeneral}, {"topic", "alpha"}, {"content", "\nkept words"}},
                                      me.authorization());
    ASSERT_EQ(posted.status, 200) << posted.body.toStdString();
  }
  ASSERT_TRUE(local->setText(ownerOfTest(), alphaKey(), QStringLiteral("kept words")));
  ASSERT_TRUE(local->setSentRecords(ownerOfTest(), alphaKey(),
                                    {{QStringLiteral("earlier-run"), QStringLiteral("kept words"),
                                      QStringLiteral("\nkept words"), before, false}}));
  makeChannel();
  auto composer = openTopic(kGeneral, "alpha");
  withDrafts(*composer);
  composer->openDraft();
  if (serverHasIt) {
    ASSERT_TRUE(waitUntil([&] { return composer->messageController()->text().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return alphaLocalText().isEmpty(); }));
  } else {
    ASSERT_TRUE(waitUntil([&] {
      const auto asked = requestsTo("/api/v1/messages");
      return std::any_of(asked.cbegin(), asked.cend(),
                         [](const QJsonObject& r) { return r["query"].toObject().value("narrow").toString().contains("sender"); });
    }));
    ASSERT_TRUE(requestsSettled());
    EXPECT_EQ(composer->messageController()->text(), "kept words");
    composer->send();
    ASSERT_TRUE(waitUntil([&] { return sends().size() == 1 && !composer->isSending(); }));
    EXPECT_EQ(composer->messageController()->text(), "");
  }
  ASSERT_TRUE(requestsSettled());
  EXPECT_EQ(postedInTopicCount("alpha", "kept words"), 1);
  EXPECT_TRUE(local->sentRecords(ownerOfTest(), alphaKey()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Restarts, UnconfirmedSendKeptTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "TheServerHasIt" : "TheServerLacksIt");
                         });

// Closing the window while a file uploads: refused once, naming the file (it
// is not kept over a quit); the second close quits.
TEST_F(UnconfirmedSendTest, ACloseWhileAFileUploadsIsRefusedOnceWithItsName) {
  makeChannel();
  auto composer = openTopic(kGeneral, "alpha");
  hold("/api/v1/user_uploads", 3000);
  PlatformFile file;
  file.name = QStringLiteral("held_upload_plan.txt");
  file.bytes = QByteArray("plan");
  file.size = file.bytes->size();
  auto uploading = composer->onPasteFiles({file});
  ASSERT_TRUE(waitUntil([&] { return ChatCubitMixin::runningUploads() == QStringList{file.name}; }));
  EXPECT_FALSE(ChatWidgetMixin::allowQuit());
  EXPECT_TRUE(ChatWidgetMixin::allowQuit());
  await(std::move(uploading));
  EXPECT_TRUE(ChatCubitMixin::runningUploads().isEmpty());
  EXPECT_TRUE(ChatWidgetMixin::allowQuit());
}

}  // namespace
