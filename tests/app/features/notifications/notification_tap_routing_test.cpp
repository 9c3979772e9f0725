// Taps on notifications open the chat they are about: in-app notifications by
// their message, pushed ones by organization, channel, members or message id.

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"
#include "notification_fakes.h"

#include "core/preferences/preference_store.h"
#include "data/messages/dto/message_dto.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/notifications/entities/notification_payload_entity.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "services/notifications/local_notifications_service.h"

#include <gtest/gtest.h>

using namespace notification_testing;
using testing_support::await;
using testing_support::waitUntil;

namespace {

constexpr qint64 kWelcomeMessage = 100;  // the fixture's first message, in "general"

// Goes through the DTO's JSON decoding, so the entity has the shape a server message gets. The
// recipient id doubles as the stream id: a message for recipient 51 carries stream id 51, while
// the fixture's chat 51 belongs to channel 1, so a selected chat 51 was found by its recipient id.
MessageEntity channelMessage(qint64 id, qint64 recipientId, const QString& topic) {
  return MessageDto::fromJson(JsonReader(QJsonObject{
                                  {"id", id}, {"is_me_message", false}, {"content", "<p>hello</p>"},
                                  {"sender_id", 10}, {"sender_full_name", "Othello"},
                                  {"display_recipient", "general"}, {"type", "stream"}, {"stream_id", recipientId},
                                  {"subject", topic}, {"timestamp", 1700000000 + id}, {"reactions", QJsonArray()},
                                  {"recipient_id", recipientId}}))
      .toEntity();
}

// A channel chat has a channelId and no userIds, a direct chat the reverse; the absent half is
// nullopt rather than 0 or an empty list.
ChatEntity chat(qint64 chatId, std::optional<qint64> channelId, std::optional<QList<qint64>> userIds) {
  ChatEntity c;
  c.chatId = chatId;
  c.channelId = channelId;
  c.userIds = std::move(userIds);
  return c;
}

class NotificationTapRoutingTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    // The selection is a static shared by the whole test program, so it is kept here and put back
    // in TearDown; otherwise the next test would start with this one's organization.
    savedSelection = AppConstants::selectedOrganizationId;
    first = harness.addOrganization("https://one.tavrel.test");
    second = harness.addOrganization("https://two.tavrel.test");
    AppConstants::selectedOrganizationId = first;
    service = harness.service();
    messenger = std::make_shared<FakeMessengerCubit>(service);
    organizations = std::make_shared<FakeOrganizationsCubit>(
        std::make_shared<WatchOrganizationsUseCase>(harness.organizations), nullptr, nullptr, nullptr, nullptr, service,
        std::make_shared<FakeProfileCubit>(), nullptr);
    // The organization list arrives through the watch use case after construction. A tap for
    // another organization depends on that list, so both entries must be there before a test
    // starts.
    ASSERT_TRUE(waitUntil([&] { return organizations->state().organizations.size() == 2; }));
    preferences = std::make_shared<PreferenceStore>(folder.filePath("preferences.ini"));
    local = std::make_shared<LocalNotificationsService>(notifier, messenger, organizations,
                                                        std::make_shared<GetMessageByIdUseCase>(repository),
                                                        preferences, window);
    local->setPushTapRetryDelay(std::chrono::milliseconds(20));
    // Chat 62 holds the members of 60 plus one more, and 61 holds a part of both, so a direct
    // message finds its chat only if the whole member set matches: {12, 34} is 60 and {12} is 61.
    messenger->setChats({chat(51, 1, std::nullopt), chat(60, std::nullopt, QList<qint64>{12, 34}),
                         chat(61, std::nullopt, QList<qint64>{12}), chat(62, std::nullopt, QList<qint64>{12, 34, 56})});
  }

  void TearDown() override {
    AppConstants::selectedOrganizationId = savedSelection;
    MessagesChainTest::TearDown();
  }

  QString ownPayload(const MessageEntity& message, qint64 organizationId) {
    return NotificationPayloadEntity{message, organizationId}.toJsonString();
  }

  std::optional<qint64> savedSelection;
  real_time_testing::Harness harness;
  qint64 first = 0;
  qint64 second = 0;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<FakeMessengerCubit> messenger;
  std::shared_ptr<FakeOrganizationsCubit> organizations;
  std::shared_ptr<PreferenceStore> preferences;
  // Made with the fixture, before SetUp hands them to the service, and kept here so that a test
  // can set launch data, fire taps and draw frames by hand.
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<ManualWindow> window = std::make_shared<ManualWindow>();
  std::shared_ptr<LocalNotificationsService> local;
};

// Each case taps one payload and compares two records: the calls made on the chat list and the
// organizations switched to. In the call strings a dash stands for a topic or message id that the
// payload did not give.
TEST_F(NotificationTapRoutingTest, RoutesEachPayloadToItsChat) {
  const MessageEntity welcomeMessage =
      await(GetMessageByIdUseCase(repository).call(SingleMessageRequestEntity{kWelcomeMessage, false})).message;
  const QString welcome = QString::number(kWelcomeMessage);
  struct Case {
    const char* name;
    QString payload;
    QString calls;  // the chat list's calls, joined by "; "
    QList<qint64> switches;
  };
  // Members of a pushed direct message are userId and senderId together: "12" and 34 give {12,
  // 34}, chat 60, while 12 and 12 collapse to {12}, chat 61. The kind is matched despite spaces
  // and capitals, and ids may be strings. An unknown organization, 77, causes no switch, yet the
  // chat is still selected. Stream id 0 does not count as a channel, so the message is opened by
  // its id and its own recipient id and subject name the chat.
  const QList<Case> cases = {
      {"own notification in the selected organization", ownPayload(channelMessage(700, 51, "lunch"), first),
       "select 51 lunch 700", {}},
      {"own notification of a chat not in the list", ownPayload(channelMessage(701, 99, "news"), first), "open 701", {}},
      {"own notification of another organization", ownPayload(channelMessage(702, 51, "lunch"), second),
       "select 51 lunch 702", {second}},
      {"own notification of an organization no longer known", ownPayload(channelMessage(703, 51, "x"), 77),
       "select 51 x 703", {}},
      {"not JSON", "{not json", "", {}},
      {"JSON but a list", "[1, 2]", "", {}},
      {"push direct message by members", R"({"kind":" DM_MESSAGE ","userId":"12","senderId":34,"messageId":5,"topic":null})",
       "select 60 - 5", {}},
      {"push direct message to oneself", R"({"kind":"private_message","userId":12,"senderId":12,"messageId":6})",
       "select 61 - 6", {}},
      {"push channel message with a listed channel", R"({"kind":"stream_chat_message","streamId":1,"topic":"lunch","messageId":7})",
       "select 51 lunch 7", {}},
      {"push channel message of a channel added on demand",
       R"({"kind":"stream_message","streamId":4,"topic":"book club","messageId":8})",
       "add channel 4; select 80 book club 8", {}},
      {"push channel message without a usable channel", QString(R"({"kind":"stream_chat_message","streamId":0,"messageId":%1})").arg(welcome),
       QString("open %1; select %2 %3 %1").arg(welcome, QString::number(welcomeMessage.recipientId), welcomeMessage.subject),
       {}},
      {"push of another organization", QString(R"({"organizationId":%1,"kind":"private_message","userId":12})").arg(second),
       "select 61 - -", {second}},
  };
  // No listed chat has channel 4, so that case has to add the channel first; this is the chat it
  // gets back, hence the selection of 80.
  messenger->channelOnServer = chat(80, 4, std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the first organization with empty records, so its result does not
    // depend on the cases before it.
    AppConstants::selectedOrganizationId = first;
    messenger->calls.clear();
    organizations->switches = {};  // a fresh list: Qt compares a cleared one with memcmp on a null pointer
    await(local->notificationTap(c.payload));
    EXPECT_EQ(messenger->calls.join("; ").toStdString(), c.calls.toStdString());
    EXPECT_EQ(organizations->switches, c.switches);
  }
}

TEST_F(NotificationTapRoutingTest, BringsTheWindowForwardOnEveryTap) {
  await(local->init());
  ASSERT_TRUE(notifier->initialized);
  EXPECT_EQ(notifier->initialized->windowsAppUserModelId, "Com.Korvane.Tavrel");
  window->minimized = true;
  // A JSON list leads to no chat, so this tap shows that the window comes forward whether or not
  // anything is routed. The calls are compared without waiting: they have to happen within the tap
  // itself.
  notifier->tap(QStringLiteral("[]"));
  EXPECT_EQ(window->calls, (QStringList{"restore", "show", "focus"}));
  notifier->tap(ownPayload(channelMessage(704, 51, "lunch"), first));
  EXPECT_TRUE(waitUntil([&] { return messenger->calls == QStringList{"select 51 lunch 704"}; }));
  // The second tap adds no "restore", because the window is no longer minimized by then.
  EXPECT_EQ(window->calls, (QStringList{"restore", "show", "focus", "show", "focus"}));
}

// The application makes the service per use: taps route with only the notifier
// left, and the notifier goes once nothing else holds it.
TEST_F(NotificationTapRoutingTest, TheNotifierAndTheServiceDoNotKeepEachOtherAlive) {
  await(local->init());
  // Hides the fixture's member of the same name, which is the polling service, until the end of
  // this test.
  std::weak_ptr<LocalNotificationsService> service = local;
  local.reset();
  // Holds only if the tap handler that init gave the notifier has no owning pointer to the
  // service. The tap below then works because the handler keeps what routing needs by itself.
  EXPECT_TRUE(service.expired());
  notifier->tap(ownPayload(channelMessage(707, 51, "lunch"), first));
  EXPECT_TRUE(waitUntil([&] { return messenger->calls == QStringList{"select 51 lunch 707"}; }));
  std::weak_ptr<RecordingNotifier> held = notifier;
  notifier.reset();
  // An owning pointer to the notifier inside its own tap handler would form a cycle and fail here.
  // The wait above lets the routing reach the chat list first.
  EXPECT_TRUE(held.expired());
}

TEST_F(NotificationTapRoutingTest, RetriesAPushTapUntilItsOrganizationIsKnown) {
  // The harness numbers organizations in order and SetUp added two, so 3 is the id the next one
  // will get.
  const QString payload = R"({"organizationId":3,"kind":"private_message","userId":12})";
  // No such organization: six tries, then nothing.
  await(local->notificationTap(payload));
  EXPECT_TRUE(messenger->calls.isEmpty());
  EXPECT_TRUE(organizations->switches.isEmpty());

  // It appears while the tries go on: a later try opens the chat.
  local->setPushTapRetryDelay(std::chrono::milliseconds(60));
  // The routing is started but not awaited, so the timer can add the organization while it runs.
  // At 60 ms between tries, the 30 ms timer fires long before six tries are used up; with the
  // fixture's 20 ms the margin would be smaller.
  auto routing = local->notificationTap(payload);
  QTimer::singleShot(30, [&] { harness.addOrganization("https://three.tavrel.test"); });
  await(std::move(routing));
  EXPECT_EQ(organizations->switches, QList<qint64>{3});
  EXPECT_EQ(messenger->calls, QStringList{"select 61 - -"});
}

TEST_F(NotificationTapRoutingTest, RoutesTheLaunchTapOrTheStoredTapAfterTheFirstFrame) {
  const QString key = LocalNotificationsService::kPendingTapKey;
  const QString launched = ownPayload(channelMessage(705, 51, "launch"), first);
  const QString stored = ownPayload(channelMessage(706, 51, "stored"), first);

  // Launched from a notification: that one is routed and the stored tap is dropped.
  notifier->launch = launched;
  preferences->setString(key, stored);
  await(local->init());
  // The stored tap is removed by init even though the launch tap wins; left in place, it would
  // open an old chat at the next normal launch.
  EXPECT_FALSE(preferences->contains(key));
  EXPECT_TRUE(messenger->calls.isEmpty());  // not before the frame
  window->drawFrame();
  EXPECT_TRUE(waitUntil([&] { return messenger->calls == QStringList{"select 51 launch 705"}; }));

  // A normal launch routes the stored tap.
  messenger->calls.clear();
  notifier->launch.reset();
  preferences->setString(key, stored);
  // A second init on the same service plays the part of a new launch, now with no launch payload,
  // so the stored tap is used and its key removed.
  await(local->init());
  window->drawFrame();
  EXPECT_TRUE(waitUntil([&] { return messenger->calls == QStringList{"select 51 stored 706"}; }));
  EXPECT_FALSE(preferences->contains(key));

  // Back in the foreground with nothing stored: nothing to route.
  local->processPendingBackgroundTapPayload();
  // The key is gone by now, so the call must leave no callback waiting for the window's next
  // frame.
  EXPECT_TRUE(window->pending.isEmpty());
}

}  // namespace
