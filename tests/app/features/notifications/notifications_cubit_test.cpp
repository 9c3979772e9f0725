// Which new messages sound and notify, and which notifications are withdrawn.

#include "../../services/real_time/real_time_harness.h"
#include "notification_fakes.h"

#include "core/preferences/preference_store.h"
#include "data/messages/dto/message_dto.h"
#include "domain/notifications/entities/notification_payload_entity.h"
#include "features/notifications/notifications_cubit.h"
#include "i18n/locale_settings.h"
#include "services/notifications/local_notifications_service.h"

#include <QJsonDocument>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace notification_testing;
using namespace real_time_testing;
using testing_support::await;

namespace {

constexpr qint64 kMe = 8;  // iago on the development server
constexpr qint64 kOther = 10;

// Mutes are matched by stream id, so the channel name is turned into the id that the mute events
// in these tests use, such as 3 for "design". A name outside the map gets 0, the default of
// QMap::value.
MessageEntity channelMessage(qint64 id, qint64 senderId, qint64 recipientId, const QString& channel, const QString& topic) {
  return MessageDto::fromJson(JsonReader(QJsonObject{
                                  {"id", id}, {"is_me_message", false}, {"content", "<p>hello</p>"},
                                  {"sender_id", senderId}, {"sender_full_name", "Othello"},
                                  {"display_recipient", channel}, {"type", "stream"},
                                  {"stream_id", QMap<QString, int>{{"general", 1}, {"engineering", 2}, {"design", 3}, {"random", 4}}.value(channel)},
                                  {"subject", topic}, {"timestamp", 1700000000 + id}, {"reactions", QJsonArray()},
                                  {"recipient_id", recipientId}}))
      .toEntity();
}

// The chat id is compared with a message's recipient id, so chat(50, true) silences messages built
// with recipientId 50.
ChatEntity chat(qint64 chatId, bool muted) {
  ChatEntity c;
  c.chatId = chatId;
  c.isMuted = muted;
  return c;
}

// The cubit under test listens to the service's event streams. Most tests emit events on those
// streams directly and read the results from the recording notifier and the played list; the
// server's part is the registration of the one live connection.
class NotificationsCubitTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    savedSelection = AppConstants::selectedOrganizationId;
    // Two organizations on the same server: only the first has a live connection.
    selected = harness.addOrganization(server().baseUrl(), server().user());
    other = harness.addOrganization(server().baseUrl() + "/other");
    service = harness.service();
    // Registering this connection brings the account's mutes, among them the topic "book club" in
    // "random" that several tests expect to be silent. The other organization has no connection
    // and so starts with no known mutes.
    await(service->addConnection(selected, server().baseUrl()));
    ASSERT_TRUE(service->connection(selected)->isActive());

    AppConstants::selectedOrganizationId = selected;
    messenger = std::make_shared<FakeMessengerCubit>(service);
    preferences = std::make_shared<PreferenceStore>(folder.filePath("preferences.ini"));
    // The organizations cubit and the message lookup are null because no test here taps a
    // notification; the tests for tap routing pass real ones.
    local = std::make_shared<LocalNotificationsService>(notifier, messenger, nullptr, nullptr, preferences,
                                                        std::make_shared<ManualWindow>());
    // The player notes each sound in the played list through a raw pointer, so the list has to
    // stay in place while the cubit can still play.
    cubit = std::make_unique<NotificationsCubit>(service, profile, messenger, preferences, local,
                                                 std::make_unique<RecordingAudioPlayer>(&played));
    cubit->setGatherWindow(std::chrono::milliseconds(20));
  }

  // Lets the gathered messages show.
  // Waits until the gathered messages have been shown (the gather window runs on a timer).
  void settle(qsizetype shown) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier->shown.size() >= shown; }, 10000)) << notifier->shown.size();
  }

  void TearDown() override {
    // A closed cubit no longer reacts to events, so it is closed before its connection and before
    // the selection changes back.
    cubit->close();
    await(service->closeConnection(selected));
    AppConstants::selectedOrganizationId = savedSelection;
    DevServerTest::TearDown();
  }

  // Emits on the service's stream as if a queue had delivered the message, without the server. The
  // organization id is set after construction and must not be forgotten: message ids and chat ids
  // are told apart between organizations by it.
  void deliver(qint64 organizationId, const MessageEntity& message) {
    auto event = std::make_shared<MessageEventEntity>(message.id, EventType::message, message, QStringList());
    event->organizationId = organizationId;
    Q_EMIT service->messageEventsStream(event);
  }

  std::optional<qint64> savedSelection;
  QTemporaryDir folder;
  Harness harness;
  qint64 selected = 0;
  qint64 other = 0;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<FakeProfileCubit> profile = std::make_shared<FakeProfileCubit>();
  std::shared_ptr<FakeMessengerCubit> messenger;
  std::shared_ptr<PreferenceStore> preferences;
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<LocalNotificationsService> local;
  std::unique_ptr<NotificationsCubit> cubit;
  QStringList played;
};

TEST_F(NotificationsCubitTest, NotifiesOnlyOthersMessagesOutsideMutedChatsAndTopics) {
  messenger->setChats({chat(50, true), chat(51, false)});
  struct Case {
    const char* name;
    bool profileLoaded;
    qint64 organizationId;  // 0: the selected one
    qint64 senderId;
    qint64 recipientId;
    const char* channel;
    const char* topic;
    bool notifies;
    bool read = false;
  };
  // A message is known as one's own by the loaded user's id, so before the profile loads an own
  // message still notifies. In the other organization sender kMe + 1 is not that id, and only the
  // read flag keeps the message silent. Chat 50 and the "book club" mute belong to the selected
  // organization, so the same ids elsewhere notify. Topics match regardless of case but only
  // within their channel.
  const Case cases[] = {
      {"someone else's message", true, 0, kOther, 51, "general", "lunch", true},
      {"own message", true, 0, kMe, 51, "general", "lunch", false},
      {"own message before the profile has loaded", false, 0, kMe, 51, "general", "lunch", true},
      {"muted chat", true, 0, kOther, 50, "general", "lunch", false},
      {"another organization's chat with a muted chat's id", true, -1, kOther, 50, "general", "lunch", true},
      {"topic muted at registration", true, 0, kOther, 51, "random", "book club", false},
      {"same topic name in another channel", true, 0, kOther, 51, "general", "book club", true},
      {"muted topic written in other case", true, 0, kOther, 51, "random", "Book Club", false},
      {"own message in another organization, handed on as read", true, -1, kMe + 1, 51, "general", "lunch", false, true},
      {"followed topic", true, 0, kOther, 51, "engineering", "release 0.2", true},
      {"muted topic name in an organization without a connection", true, -1, kOther, 51, "random", "book club", true},
  };
  qint64 id = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new profile and a new cubit for each case, since "not loaded" is simply a profile that
    // never received a user. The decision is asked for directly; no event is emitted, so nothing
    // is shown or played.
    auto localProfile = std::make_shared<FakeProfileCubit>();
    if (c.profileLoaded) {
      UserEntity me;
      me.userId = kMe;
      localProfile->setUser(me);
    }
    NotificationsCubit decider(service, localProfile, messenger, preferences, local,
                               std::make_unique<RecordingAudioPlayer>(&played));
    // Any value but 0 means the other organization; the -1 in the table is only a marker, not an
    // id.
    const qint64 organizationId = c.organizationId == 0 ? selected : other;
    ++id;
    auto event = std::make_shared<MessageEventEntity>(
        id, EventType::message, channelMessage(id, c.senderId, c.recipientId, c.channel, c.topic),
        c.read ? QStringList{"read"} : QStringList());
    event->organizationId = organizationId;
    EXPECT_EQ(decider.shouldNotify(*event), c.notifies);
    // Each decider listens to the shared service, so it is closed before the next case builds its
    // own.
    decider.close();
  }
}

TEST_F(NotificationsCubitTest, ShowsTheMessageWithItsSoundAndAPayloadThatFindsItAgain) {
  UserEntity me;
  me.userId = kMe;
  profile->setUser(me);
  messenger->setChats({chat(50, true)});

  deliver(selected, channelMessage(700, kOther, 51, "general", "lunch"));
  deliver(selected, channelMessage(701, kMe, 51, "general", "lunch"));  // own: nothing
  deliver(selected, channelMessage(702, kOther, 50, "general", "lunch"));  // muted chat: nothing
  deliver(other, channelMessage(703, kOther, 52, "design", "colours"));
  // Four messages went in and two are filtered out, so two notifications are due: one for each
  // remaining conversation.
  settle(2);

  // One sound for messages that came together.
  EXPECT_EQ(played, (QStringList{"audio/pop.wav"}));
  ASSERT_EQ(notifier->shown.size(), 2);
  const DesktopNotification& first = notifier->shown[0];
  // The id is derived from both the message id and the organization, so the same calculation can
  // find the notification again when the message is read or deleted.
  EXPECT_EQ(first.id, LocalNotificationsService::notificationId(700, selected));
  EXPECT_EQ(first.title, "general");
  EXPECT_EQ(first.body, "New message");
  // Parses the payload the way a tap would, which proves that the message and its organization
  // survive the trip through JSON.
  const auto payload = NotificationPayloadEntity::fromJson(QJsonDocument::fromJson(first.payload.toUtf8()).object());
  EXPECT_EQ(payload.message.id, 700);
  EXPECT_EQ(payload.message.subject, "lunch");
  EXPECT_EQ(payload.organizationId, selected);
  EXPECT_EQ(notifier->shown[1].title, "design");
  // In the app's language.
  LocaleSettings::instance().setLocale(AppLocale::ru);
  deliver(other, channelMessage(710, kOther, 53, "random", "music"));
  settle(3);
  LocaleSettings::instance().setLocale(AppLocale::en);
  ASSERT_EQ(notifier->shown.size(), 3);
  EXPECT_EQ(notifier->shown[2].body, QString::fromUtf8("Новое сообщение"));

  // Unmuting the chat in the chat list lets its next message through; the chosen sound plays
  // once the last one is a while ago.
  QTest::qWait(int(NotificationsCubit::kQuietAfterSound.count()));
  preferences->setString("notificationSound", "audio/whoop.wav");
  // Replaces the whole chat list; the cubit must go by the current one, not by the mutes it saw
  // when the first messages came.
  messenger->setChats({chat(50, false)});
  deliver(selected, channelMessage(704, kOther, 50, "general", "lunch"));
  settle(4);
  EXPECT_EQ(notifier->shown.size(), 4);
  EXPECT_EQ(played, (QStringList{"audio/pop.wav", "audio/whoop.wav"}));
}

// Fifty messages that arrive at once (the fetch after a gap) make one notification per
// conversation with their count, each replacing the conversation's earlier one, and one
// sound; messages read elsewhere count for nothing, and reading a conversation withdraws it.
TEST_F(NotificationsCubitTest, ABurstGivesOneNotificationPerConversation) {
  UserEntity me;
  me.userId = kMe;
  profile->setUser(me);
  // Emits every message in one go without returning to the event loop, so the timer of the gather
  // window cannot fire in the middle and split the burst.
  const auto burst = [&](qint64 firstId, int count) {
    for (int i = 0; i < count; ++i) {
      const qint64 id = firstId + i;
      // Three topics in turn; every fifth was read on another device.
      const char* topics[] = {"lunch", "standup", "release"};
      MessageEntity message = channelMessage(id, kOther, 51, "general", topics[i % 3]);
      auto event = std::make_shared<MessageEventEntity>(id, EventType::message, message,
                                                        i % 5 == 4 ? QStringList{"read"} : QStringList());
      event->organizationId = selected;
      Q_EMIT service->messageEventsStream(event);
    }
  };
  burst(2000, 50);
  settle(3);
  EXPECT_EQ(played.size(), 1);
  ASSERT_EQ(notifier->shown.size(), 3);
  QStringList bodies;
  QSet<qint64> ids;
  for (const DesktopNotification& shown : notifier->shown) {
    bodies.append(shown.body);
    ids.insert(shown.id);
  }
  // 17, 17 and 16 messages per topic, less the ones read already.
  EXPECT_EQ(bodies, (QStringList{"14 new messages", "13 new messages", "13 new messages"}));
  EXPECT_EQ(ids.size(), 3);
  // The payload opens the newest message of the conversation.
  const auto payload =
      NotificationPayloadEntity::fromJson(QJsonDocument::fromJson(notifier->shown[0].payload.toUtf8()).object());
  EXPECT_EQ(payload.message.subject, "lunch");
  // Offset 48 is the last multiple of 3 below 50, and 48 % 5 is 3, so message 2048 is both the
  // newest of "lunch" and unread.
  EXPECT_EQ(payload.message.id, 2048);

  // More of one topic replace its notification.
  burst(2050, 1);
  settle(4);
  ASSERT_EQ(notifier->shown.size(), 4);
  // The recording notifier keeps every call, so the list grows to four; on a real desktop the
  // equal id makes the new notification take the old one's place.
  EXPECT_EQ(notifier->shown[3].id, notifier->shown[0].id);
  EXPECT_EQ(notifier->shown[3].body, "15 new messages");
  EXPECT_EQ(played.size(), 1) << "a second sound right after the first";

  // Reading every message of the topic elsewhere withdraws its one notification.
  QList<qint64> lunch{2050};
  // Every third id from 2000 to 2048 is a "lunch" message. The list also names those that arrived
  // as read, which must do no harm.
  for (qint64 id = 2000; id < 2050; id += 3) lunch.append(id);
  auto read = std::make_shared<UpdateMessageFlagsEventEntity>(1, EventType::updateMessageFlags,
                                                              UpdateMessageFlagsOp::add, MessageFlag::read, lunch, false);
  read->organizationId = selected;
  Q_EMIT service->messageFlagsEventsStream(read);
  // Eighteen ids belong to this one notification, yet it is withdrawn once, when none of its
  // messages is left unread. The other two conversations have unread messages and stay.
  EXPECT_EQ(notifier->cancelled.count(notifier->shown[0].id), 1);
  EXPECT_FALSE(notifier->cancelled.contains(notifier->shown[1].id));
  EXPECT_FALSE(notifier->cancelled.contains(notifier->shown[2].id));
}

// A channel muted in an organization the chat list does not show stays silent.
TEST_F(NotificationsCubitTest, MutedChannelsOfEveryOrganizationAreSilent) {
  // Asks for the decision directly, so the same message id can be used again and no gather window
  // has to pass.
  const auto notifies = [&](qint64 organizationId, const char* channel) {
    auto event = std::make_shared<MessageEventEntity>(1, EventType::message,
                                                      channelMessage(1, kOther, 60, channel, "lunch"), QStringList());
    event->organizationId = organizationId;
    return cubit->shouldNotify(*event);
  };
  const auto muteEvent = [&](qint64 organizationId, qint64 streamId, bool muted) {
    auto event = std::make_shared<SubscriptionUpdateEventEntity>(1, EventType::subscription, streamId,
                                                                 SubscriptionProperty::isMuted,
                                                                 BoolSubscriptionValue{muted});
    event->organizationId = organizationId;
    Q_EMIT service->subscriptionEventsStream(event);
  };
  EXPECT_TRUE(notifies(other, "design"));
  // This organization has no connection, so what the cubit knows of its mutes comes from this
  // event alone. Stream id 3 exists in both organizations; the mute must be kept per organization,
  // which the check on the selected one proves.
  muteEvent(other, 3, true);
  EXPECT_FALSE(notifies(other, "design"));
  EXPECT_TRUE(notifies(selected, "design"));
  muteEvent(other, 3, false);
  EXPECT_TRUE(notifies(other, "design"));
}

TEST_F(NotificationsCubitTest, WithdrawsNotificationsOfReadAndDeletedMessages) {
  const auto flags = [&](UpdateMessageFlagsOp op, MessageFlag flag, QList<qint64> ids) {
    auto event = std::make_shared<UpdateMessageFlagsEventEntity>(1, EventType::updateMessageFlags, op, flag, ids, false);
    event->organizationId = selected;
    Q_EMIT service->messageFlagsEventsStream(event);
  };
  // Of these three events only the first withdraws anything: the flag must be "read" and the
  // operation "add". Starring message 8 or marking message 9 unread leaves their notifications
  // alone.
  flags(UpdateMessageFlagsOp::add, MessageFlag::read, {5, 6, 7});
  flags(UpdateMessageFlagsOp::add, MessageFlag::starred, {8});
  flags(UpdateMessageFlagsOp::remove, MessageFlag::read, {9});
  // Deletion withdraws as well, here in the other organization, so the id expected for message 10
  // is derived with that organization.
  auto deleted = std::make_shared<DeleteMessageEventEntity>(2, EventType::deleteMessage, 10, 4, QStringLiteral("lunch"));
  deleted->organizationId = other;
  Q_EMIT service->deleteMessageEventsStream(deleted);

  const auto ids = [](qint64 organizationId, QList<qint64> messageIds) {
    // The list is a copy taken by value, so each message id can be replaced in place by its
    // notification id.
    for (qint64& id : messageIds) id = LocalNotificationsService::notificationId(id, organizationId);
    return messageIds;
  };
  // Nothing was shown in this test, so withdrawals are asked for even when the cubit has no
  // notification on record. The comparison also fixes their order and rules out ids 8 and 9.
  EXPECT_EQ(notifier->cancelled, ids(selected, {5, 6, 7}) + ids(other, {10}));
  // A message id read in one organization withdraws nothing of another's.
  EXPECT_NE(LocalNotificationsService::notificationId(10, selected), LocalNotificationsService::notificationId(10, other));

  // After close the cubit must have left the service's streams: reading message 11 adds no fifth
  // withdrawal.
  cubit->close();
  flags(UpdateMessageFlagsOp::add, MessageFlag::read, {11});
  EXPECT_EQ(notifier->cancelled.size(), 4);
}

TEST_F(NotificationsCubitTest, TopicMutesFollowTheirEvents) {
  // Channels appear here as stream ids, 1 for "general" and 4 for "random", matching the ids that
  // channelMessage gives to those names.
  const auto topicEvent = [&](qint64 streamId, const char* topic, TopicVisibilityPolicy policy) {
    auto event = std::make_shared<UserTopicEventEntity>(1, EventType::userTopic, streamId, topic, policy);
    event->organizationId = selected;
    Q_EMIT service->userTopicEventsStream(event);
  };
  const auto notifies = [&](const char* channel, const char* topic) {
    auto event = std::make_shared<MessageEventEntity>(1, EventType::message,
                                                      channelMessage(1, kOther, 51, channel, topic), QStringList());
    event->organizationId = selected;
    return cubit->shouldNotify(*event);
  };
  EXPECT_TRUE(notifies("general", "lunch"));
  topicEvent(1, "lunch", TopicVisibilityPolicy::muted);
  EXPECT_FALSE(notifies("general", "lunch"));
  EXPECT_TRUE(notifies("random", "lunch"));
  // The topic muted at registration, unmuted later.
  EXPECT_FALSE(notifies("random", "book club"));
  // An event has to override what the registration said, otherwise a topic muted at the start
  // would stay silent until the next connection.
  topicEvent(4, "book club", TopicVisibilityPolicy::unmuted);
  EXPECT_TRUE(notifies("random", "book club"));
}

// An organization the chat list has not shown since the start: its channel and topic
// mutes come with its queue's registration, follow their events, and a queue
// registered anew brings them afresh (changes made meanwhile included).
class UnshownOrganizationMutesTest : public testing_support::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    savedSelection = AppConstants::selectedOrganizationId;
    // The selected organization gets no connection at all. The one with the account is added but
    // not connected here either, because the test has to change mutes on the server before the
    // first registration.
    shown = harness.addOrganization(server().baseUrl() + "/shown");
    unshown = harness.addOrganization(server().baseUrl(), server().user());
    AppConstants::selectedOrganizationId = shown;
    service = harness.service();
    messenger = std::make_shared<FakeMessengerCubit>(service);
    preferences = std::make_shared<PreferenceStore>(folder.filePath("preferences.ini"));
    local = std::make_shared<LocalNotificationsService>(notifier, messenger, nullptr, nullptr, preferences,
                                                        std::make_shared<ManualWindow>());
    cubit = std::make_unique<NotificationsCubit>(service, profile, messenger, preferences, local,
                                                 std::make_unique<RecordingAudioPlayer>(&played));
    cubit->setGatherWindow(std::chrono::milliseconds(20));
  }

  void TearDown() override {
    cubit->close();
    await(service->closeConnection(unshown));
    AppConstants::selectedOrganizationId = savedSelection;
    DevServerTest::TearDown();
  }

  // Changes made on another device: kept by the server, sent to open queues.
  void control(const QString& path, const QJsonObject& body) {
    // Changes the server's state over HTTP, so the cubit can learn of it only through a
    // registration or a queue event. A failed ASSERT leaves just this helper; the test goes on
    // with the failure recorded.
    const auto answer = server().call("POST", path, body);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }
  void muteChannel(const char* channel, bool muted) {
    control("/devserver/subscriptions", {{"user", "iago@tavrel.test"}, {"stream", channel}, {"op", "update"},
                                         {"property", "is_muted"}, {"value", muted}});
  }
  // The policy goes out as the server's number: the test uses 1 to mute a topic and 0 to lift the
  // mute.
  void setTopic(const char* channel, const char* topic, int policy) {
    control("/devserver/user_topics", {{"user", "iago@tavrel.test"}, {"stream", channel}, {"topic", topic},
                                       {"visibility_policy", policy}});
  }

  // The message ids of the notifications shown so far.
  QList<qint64> shownMessageIds() const {
    // A notification for several gathered messages names just the newest one. Cases of one batch
    // that notify must therefore differ in channel or topic, or they would merge and an expected
    // id would be absent.
    QList<qint64> ids;
    for (const DesktopNotification& shownOne : notifier->shown) {
      ids.append(NotificationPayloadEntity::fromJson(QJsonDocument::fromJson(shownOne.payload.toUtf8()).object()).message.id);
    }
    return ids;
  }

  struct Case {
    const char* name;
    const char* sender;
    const char* channel;
    const char* topic;
    bool notifies;
  };
  // Sends the cases' messages in order and then one that notifies; gives the ids
  // of those that should have notified, the last one included.
  QList<qint64> send(const QList<Case>& cases) {
    QList<qint64> expected;
    for (const Case& c : cases) {
      const qint64 id = server().injectMessage({{"sender", c.sender}, {"type", "stream"}, {"to", c.channel},
                                                {"topic", c.topic}, {"content", QString("<p>%1</p>").arg(c.name)}});
      if (c.notifies) expected.append(id);
    }
    // The closing message marks the end of the batch: once it has been shown, the messages sent
    // before it have been decided on, so a silent one is known to be silent and not merely late.
    // Its topic must stay unmuted.
    expected.append(server().injectMessage({{"sender", "othello@tavrel.test"}, {"type", "stream"}, {"to", "random"},
                                            {"topic", "end of the batch"}, {"content", "<p>end</p>"}}));
    return expected;
  }
  std::optional<qint64> savedSelection;
  QTemporaryDir folder;
  Harness harness;
  qint64 shown = 0;
  qint64 unshown = 0;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<FakeProfileCubit> profile = std::make_shared<FakeProfileCubit>();
  std::shared_ptr<FakeMessengerCubit> messenger;
  std::shared_ptr<PreferenceStore> preferences;
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<LocalNotificationsService> local;
  std::unique_ptr<NotificationsCubit> cubit;
  QStringList played;
};

TEST_F(UnshownOrganizationMutesTest, MutesOfTheRegistrationAndItsEventsKeepMessagesSilent) {
  // Set before the program's queue exists: only its registration tells them.
  muteChannel("design", true);
  setTopic("engineering", "standup", 1);
  // Registers the queue after the two changes above, so no event can carry them. The cubit already
  // exists at this point and must take the mutes from a registration that happens later.
  await(service->addConnection(unshown, server().baseUrl()));
  ASSERT_TRUE(service->connection(unshown)->isActive());

  // Each batch: what notifies and what stays silent, its checks after the mute changes before it.
  const auto check = [&](const QList<Case>& cases) {
    // Notifications pile up over the batches, so the count from before is kept and the comparison
    // starts there.
    const qsizetype before = notifier->shown.size();
    const QList<qint64> expected = send(cases);
    ASSERT_TRUE(testing_support::waitUntil([&] {
      const QList<qint64> ids = shownMessageIds();
      return !ids.isEmpty() && ids.last() == expected.last();
    }));
    // Compares ids and order exactly: a case that should be silent but notified appears as an
    // extra id, and one that was wrongly silenced leaves a gap.
    EXPECT_EQ(shownMessageIds().mid(before), expected);
  };

  {
    SCOPED_TRACE("at registration");
    check({
      {"muted channel", "desdemona@tavrel.test", "design", "lunch", false},
      {"muted topic", "desdemona@tavrel.test", "engineering", "standup", false},
      {"muted topic in other case", "desdemona@tavrel.test", "engineering", "Standup", false},
      {"topic muted in the fixture", "othello@tavrel.test", "random", "book club", false},
      {"other topic of a channel with a muted topic", "desdemona@tavrel.test", "engineering", "builds", true},
      {"followed topic", "desdemona@tavrel.test", "engineering", "release 0.2", true},
      {"channel muted nowhere", "desdemona@tavrel.test", "general", "lunch", true},
    });
  }
  {
    SCOPED_TRACE("after events on the queue");
    // The queue is open now, so these two changes arrive as events. "design" is checked again to
    // show that an event about one channel leaves the mutes from the registration in place.
    muteChannel("general", true);
    setTopic("engineering", "standup", 0);
    check({
      {"channel muted by an event", "desdemona@tavrel.test", "general", "lunch", false},
      {"topic unmuted by an event", "desdemona@tavrel.test", "engineering", "standup", true},
      {"channel muted at registration", "desdemona@tavrel.test", "design", "lunch", false},
    });
  }
  SCOPED_TRACE("a new queue after changes no queue heard of");
  // With the queue closed, the three changes below produce no event for this program; the next
  // registration is the only thing that can report them.
  await(service->closeConnection(unshown));
  muteChannel("general", false);
  muteChannel("design", false);
  setTopic("engineering", "standup", 1);
  // The new registration has to replace the known mutes, not add to them. "general" was muted by
  // an event and "design" by the first registration, and merging would keep both silent; "standup"
  // was unmuted by an event and must be muted again.
  await(service->addConnection(unshown, server().baseUrl()));
  ASSERT_TRUE(service->connection(unshown)->isActive());
  check({
      {"channel unmuted meanwhile (muted by an event of the old queue)", "desdemona@tavrel.test", "general", "lunch", true},
      {"channel unmuted meanwhile", "desdemona@tavrel.test", "design", "lunch", true},
      {"topic muted again meanwhile (unmuted by an event of the old queue)", "desdemona@tavrel.test", "engineering",
       "standup", false},
  });
}

}  // namespace
