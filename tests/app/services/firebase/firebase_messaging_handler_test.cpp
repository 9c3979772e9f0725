// Pushed messages are shown and withdrawn on the push notifier, and a tap on
// one is kept for the foreground; none of it is hooked up on the desktop.

#include "../../features/notifications/notification_fakes.h"
#include "../real_time/real_time_harness.h"

#include "core/dependency_injection/container.h"
#include "core/preferences/preference_store.h"
#include "domain/notifications/entities/push_notification_tap_payload_entity.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "services/firebase/firebase_messaging_handler.h"
#include "services/notifications/local_notifications_service.h"
#include "services/firebase/firebase_service.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace notification_testing;
using testing_support::await;

namespace {

// Runs the background handlers against one known organization and a notifier that records calls.
// The selected organization and the plugin are static, so they would leak into other tests:
// TearDown restores the first and clears the second.
class FirebaseMessagingHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId.reset();
    LocalNotificationsService::setBackgroundNotificationsPlugin(plugin);
    organization = harness.addOrganization("https://chat.tavrel.test");
  }
  void TearDown() override {
    LocalNotificationsService::setBackgroundNotificationsPlugin(nullptr);
    AppConstants::selectedOrganizationId = saved;
  }

  // Waits for the handler to finish, so the recorded calls can be checked right after it.
  void handle(const QJsonObject& data) {
    await(firebaseMessagingBackgroundHandler(PushMessage{data}, lookup));
  }

  std::optional<qint64> saved;
  real_time_testing::Harness harness;
  // Built from the harness, so it must stay declared after it: members are initialized in order of
  // declaration.
  std::shared_ptr<GetOrganizationIdByUrlUseCase> lookup =
      std::make_shared<GetOrganizationIdByUrlUseCase>(harness.organizations);
  std::shared_ptr<RecordingNotifier> plugin = std::make_shared<RecordingNotifier>();
  qint64 organization = 0;
};

TEST_F(FirebaseMessagingHandlerTest, ShowsPushedMessagesAndWithdrawsListedOnes) {
  // The flag is off here, yet the handlers work when called directly, as below.
  EXPECT_FALSE(isFirebaseSupported);
  // The ids come as text. realm_url has spaces around it and a slash at the end, and must still
  // find the organization added without them.
  const QJsonObject direct{{"kind", "private_message"}, {"user_id", "8"},          {"sender_full_name", "Othello"},
                           {"tavrel_message_id", "501"}, {"realm_url", " https://chat.tavrel.test/ "},
                           {"time", "1700000000"},      {"sender_id", "10"},      {"content", "hi"}};
  handle(direct);
  QJsonObject noContent = direct;
  // A message without content from an unknown address is still shown, with an empty body and -1 as
  // its organization.
  noContent.remove("content");
  noContent["tavrel_message_id"] = "502";
  noContent["realm_url"] = "https://unknown.tavrel.test";
  handle(noContent);
  QJsonObject broken = direct;
  // The sender id is required, so this message is dropped and two notifications remain, not three.
  broken.remove("sender_id");
  handle(broken);  // logged, nothing shown

  ASSERT_EQ(plugin->shown.size(), 2);
  EXPECT_EQ(plugin->shown[0].id, 501);
  EXPECT_EQ(plugin->shown[0].title, "Othello");
  EXPECT_EQ(plugin->shown[0].body, "hi");
  const auto payload = PushNotificationTapPayloadEntity::fromJson(
      QJsonDocument::fromJson(plugin->shown[0].payload.toUtf8()).object());
  EXPECT_EQ(payload.organizationId, organization);
  EXPECT_EQ(payload.kind, PushMessageKind::privateMessage);
  EXPECT_EQ(payload.streamId, -1);  // not null: the tap tries the channel first
  EXPECT_EQ(payload.userId, 8);
  EXPECT_EQ(plugin->shown[1].body, "");
  EXPECT_EQ(PushNotificationTapPayloadEntity::fromJson(
                QJsonDocument::fromJson(plugin->shown[1].payload.toUtf8()).object())
                .organizationId,
            -1);

  // The list is read up to the first entry that is no number: 5 and 6 are withdrawn, x ends it and
  // 7 is not reached.
  handle({{"kind", "remove_notification_message"}, {"message_ids", "5,6,x,7"}});
  EXPECT_EQ(plugin->cancelled, (QList<qint64>{5, 6}));
}

TEST_F(FirebaseMessagingHandlerTest, KeepsATappedPayloadForTheForeground) {
  QTemporaryDir folder;
  auto preferences = std::make_shared<PreferenceStore>(folder.filePath("preferences.ini"));
  auto& container = Container::instance();
  container.registerSingleton<PreferenceStore>(preferences);
  const QString key = LocalNotificationsService::kPendingTapKey;

  // Comes before the valid tap, so the missing key shows that broken text is not stored.
  notificationTapBackgroundHandler("not json");
  EXPECT_FALSE(preferences->contains(key));
  const QString payload = R"({"organizationId":1,"kind":"private_message","userId":12})";
  notificationTapBackgroundHandler(payload);
  // The payload is kept word for word, not parsed and written anew.
  EXPECT_EQ(preferences->optString(key), payload);

  // The store's file goes away with the folder, so later tests must not find it in the container.
  container.unregister<PreferenceStore>();
}

}  // namespace
