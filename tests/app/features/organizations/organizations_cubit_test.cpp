// The organizations list: its selection, the unread ids per organization and a
// switch that fails.

#include "../notifications/notification_fakes.h"
#include "../../services/real_time/real_time_harness.h"

#include "data/messages/dto/message_dto.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "services/organizations/organization_switcher_service.h"

#include "support/devserver.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>

using namespace notification_testing;
using testing_support::waitUntil;

namespace {

// Tests how the organizations list gathers state from three sources: the watched organization
// rows, the own user from the profile, and the message and flag events of the real-time service.
// The first test emits those events by hand and ends with a switch made to throw by the switcher
// below. The second runs two development servers and compares the list with what each server
// itself reports as unread. Both tests change the process-wide selected organization, so each
// saves it first and writes it back on its last line.
class FailingSwitcher : public OrganizationSwitcherService {
 public:
  FailingSwitcher() : OrganizationSwitcherService(nullptr) {}
  // The override leaves the base class's dependency unused, which is why the constructor can hand
  // it null.
  QCoro::Task<> selectOrganization(OrganizationEntity) override {
    throw std::runtime_error("not signed in");
    // Never reached, but it makes the function a coroutine. The exception is then kept in the task
    // and thrown to whoever awaits it, as with a real failed switch, instead of leaving the plain
    // call.
    co_return;
  }
};

// Builds the entity through the JSON parser, as for a server's answer. Only the id and the sender
// vary, because the unread expectations depend on nothing else in the message.
MessageEntity message(qint64 id, qint64 senderId) {
  return MessageDto::fromJson(JsonReader(QJsonObject{
                                  {"id", id}, {"is_me_message", false}, {"content", "<p>x</p>"}, {"sender_id", senderId},
                                  {"sender_full_name", "Othello"}, {"display_recipient", "general"}, {"type", "stream"},
                                  {"stream_id", 1}, {"subject", "t"}, {"timestamp", 1700000000}, {"reactions", QJsonArray()},
                                  {"recipient_id", 20}}))
      .toEntity();
}

TEST(OrganizationsCubitTest, CountsOthersMessagesAsUnreadAndKeepsTheSelectionOnAFailedSwitch) {
  const auto saved = AppConstants::selectedOrganizationId;
  real_time_testing::Harness harness;
  const qint64 first = harness.addOrganization("https://one.tavrel.test");
  const qint64 second = harness.addOrganization("https://two.tavrel.test");
  AppConstants::selectedOrganizationId = 99;  // no longer stored: the list's first is taken
  auto service = harness.service();
  auto profile = std::make_shared<FakeProfileCubit>();
  OrganizationsCubit cubit(std::make_shared<WatchOrganizationsUseCase>(harness.organizations), nullptr, nullptr, nullptr,
                           std::make_shared<FailingSwitcher>(), service, profile, nullptr);
  // The rows arrive through a watch, so the list fills some time after construction.
  ASSERT_TRUE(waitUntil([&] { return cubit.state().organizations.size() == 2; }));
  EXPECT_EQ(cubit.state().selectedOrganizationId, first);

  UserEntity me;
  me.userId = 8;
  // Set before the deliveries: message 5 can be told to be the user's own only by this id.
  profile->setUser(me);
  // Stands in for a poll result: the event carries no flags, so it is not read, and the
  // organization id says whose list it belongs to. The checks below follow without a wait, so the
  // cubit has to handle the signal during the emit.
  const auto deliver = [&](qint64 organizationId, const MessageEntity& m) {
    auto event = std::make_shared<MessageEventEntity>(m.id, EventType::message, m, QStringList());
    event->organizationId = organizationId;
    Q_EMIT service->messageEventsStream(event);
  };
  deliver(first, message(1, 10));
  deliver(second, message(2, 10));
  deliver(second, message(3, 8));  // user 8 of another server
  deliver(second, message(4, 10));
  deliver(first, message(5, 8));  // own
  EXPECT_EQ(cubit.state().organizations[0].unreadMessages.toList(), QList<qint64>{1});
  // Message 3 counts although its sender is also 8: the own user belongs to the selected
  // organization, and the same number elsewhere is another person. In the first organization
  // sender 8 is the own user, so 5 is left out and only 1 remains.
  EXPECT_EQ(cubit.state().organizations[1].unreadMessages.toList(), (QList<qint64>{2, 3, 4}));

  // A read flag clears those ids in its own organization only: ids are per server.
  auto read = std::make_shared<UpdateMessageFlagsEventEntity>(1, EventType::updateMessageFlags, UpdateMessageFlagsOp::add,
                                                              MessageFlag::read, QList<qint64>{1, 4}, false);
  // The event names ids 1 and 4 for the first organization. Id 1 goes there, while the second
  // organization keeps its own 4.
  read->organizationId = first;
  Q_EMIT service->messageFlagsEventsStream(read);
  EXPECT_TRUE(cubit.state().organizations[0].unreadMessages.isEmpty());
  EXPECT_EQ(cubit.state().organizations[1].unreadMessages.toList(), (QList<qint64>{2, 3, 4}));

  testing_support::await(cubit.selectOrganization(cubit.state().organizations[1]));
  // The switcher threw, so the selection must not have moved to the second organization.
  EXPECT_EQ(cubit.state().selectedOrganizationId, first);

  cubit.close();
  AppConstants::selectedOrganizationId = saved;
}

// The unread messages an organization already has count from its registration on,
// for every organization, and a later change of the stored row keeps them.
TEST(OrganizationsCubitTest, CountsTheUnreadMessagesEachOrganizationHasAtStartUp) {
  const auto saved = AppConstants::selectedOrganizationId;
  testing_support::DevServer one;
  testing_support::DevServer two;
  const auto unreadOf = [](const testing_support::DevServer& server) {
    // The narrow is JSON, whose quotes and brackets must be percent-encoded to stand in a query
    // string.
    const QString narrow = QUrl::toPercentEncoding(R"([{"operator":"is","operand":"unread"}])");
    const QJsonObject answer =
        server.call("GET", "/api/v1/messages?anchor=newest&num_before=5000&num_after=0&narrow=" + narrow, {},
                    server.user().authorization())
            .json();
    QList<qint64> ids;
    for (const QJsonValue& m : answer["messages"].toArray()) ids.append(m["id"].toInteger());
    return ids;
  };
  // Injected before any connection exists, so it can reach the cubit only as part of the unread
  // state at registration, not as a live event.
  const qint64 existing = one.injectMessage(QJsonObject{{"sender", "desdemona@tavrel.test"}, {"type", "stream"},
                                                        {"to", "general"}, {"topic", "old"}, {"content", "<p>before</p>"}});
  real_time_testing::Harness harness;
  const qint64 first = harness.addOrganization(one.baseUrl(), one.user());
  const qint64 second = harness.addOrganization(two.baseUrl(), two.user());
  AppConstants::selectedOrganizationId = first;
  auto service = harness.service();
  // Created before the connections start, so it is already listening when they register.
  OrganizationsCubit cubit(std::make_shared<WatchOrganizationsUseCase>(harness.organizations), nullptr, nullptr, nullptr,
                           std::make_shared<FailingSwitcher>(), service, std::make_shared<FakeProfileCubit>(), nullptr);
  testing_support::await(service->startAll(first, std::chrono::seconds(5)));
  // The second organization is waited for separately, and its connection may still be null when
  // first looked up.
  ASSERT_TRUE(waitUntil([&] { return service->connection(second) && service->connection(second)->isActive(); }));
  ASSERT_EQ(cubit.state().organizations.size(), 2);
  QList<qint64> expected = unreadOf(one);
  // The comparison below is sensitive to order, and the cubit's ids are expected in ascending
  // order.
  std::sort(expected.begin(), expected.end());
  // Keeps the equality below from passing on two empty lists.
  EXPECT_TRUE(expected.contains(existing));
  EXPECT_EQ(cubit.state().organizations[0].unreadMessages.toList(), expected);
  EXPECT_EQ(cubit.state().organizations[1].unreadMessages.size(), unreadOf(two).size());

  // A stored change of the row (its meeting link) keeps the counts.
  testing_support::await(UpdateOrganizationMeetingUrlUseCase(harness.organizations).call("https://meet.example", first));
  // The new link showing up proves that the list was rebuilt from the changed row; only then does
  // the next check say anything about the counts being kept.
  ASSERT_TRUE(waitUntil([&] { return cubit.state().organizations[0].meetingUrl == "https://meet.example"; }));
  EXPECT_EQ(cubit.state().organizations[0].unreadMessages.toList(), expected);

  // The connections end while the servers, the service and the cubit they work with still exist.
  testing_support::await(service->closeConnection(first));
  testing_support::await(service->closeConnection(second));
  cubit.close();
  AppConstants::selectedOrganizationId = saved;
}

}  // namespace
