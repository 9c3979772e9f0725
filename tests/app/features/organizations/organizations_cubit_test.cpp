// The organizations list: its selection, the unread ids per organization and a
// switch that fails.

#include "../notifications/notification_fakes.h"
#include "../../services/real_time/real_time_harness.h"

#include "data/messages/dto/message_dto.h"
#include "domain/organizations/usecases/organizations_use_cases.h"
#include "services/organizations/organization_switcher_service.h"

#include <gtest/gtest.h>

using namespace notification_testing;
using testing_support::waitUntil;

namespace {

class FailingSwitcher : public OrganizationSwitcherService {
 public:
  FailingSwitcher() : OrganizationSwitcherService(nullptr) {}
  QCoro::Task<> selectOrganization(OrganizationEntity) override {
    throw std::runtime_error("not signed in");
    co_return;
  }
};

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
  ASSERT_TRUE(waitUntil([&] { return cubit.state().organizations.size() == 2; }));
  EXPECT_EQ(cubit.state().selectedOrganizationId, first);

  UserEntity me;
  me.userId = 8;
  profile->setUser(me);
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
  EXPECT_EQ(cubit.state().organizations[1].unreadMessages.toList(), (QList<qint64>{2, 3, 4}));

  // A read flag clears those ids in its own organization only: ids are per server.
  auto read = std::make_shared<UpdateMessageFlagsEventEntity>(1, EventType::updateMessageFlags, UpdateMessageFlagsOp::add,
                                                              MessageFlag::read, QList<qint64>{1, 4}, false);
  read->organizationId = first;
  Q_EMIT service->messageFlagsEventsStream(read);
  EXPECT_TRUE(cubit.state().organizations[0].unreadMessages.isEmpty());
  EXPECT_EQ(cubit.state().organizations[1].unreadMessages.toList(), (QList<qint64>{2, 3, 4}));

  testing_support::await(cubit.selectOrganization(cubit.state().organizations[1]));
  EXPECT_EQ(cubit.state().selectedOrganizationId, first);

  cubit.close();
  AppConstants::selectedOrganizationId = saved;
}

}  // namespace
