#pragma once

// The chat list's state holders against a development server: the messenger
// holder with its loads and live events, the mute holder, the info panel and the
// controller the list's rows use.

#include "../../data/messages/messages_chain_fixture.h"
#include "../../services/real_time/real_time_harness.h"
#include "../notifications/notification_fakes.h"

#include "data/channels/datasources/channels_remote_data_source_impl.h"
#include "data/channels/repositories_impl/channels_repository_impl.h"
#include "data/users/repositories_impl/users_repository_impl.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/messenger/chat_list_controller.h"
#include "features/messenger/chat_list_model.h"
#include "features/messenger/messenger_cubit.h"
#include "features/mute/mute_cubit.h"

#include <QTest>

namespace chat_list_testing {

class ChatListDevServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    saved = AppConstants::selectedOrganizationId;
    AppConstants::selectedOrganizationId = organizationId;
    service = harness.service();
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    auto channels = std::make_shared<ChannelsRepositoryImpl>(std::make_shared<ChannelsRemoteDataSourceImpl>(client));
    profile = std::make_shared<notification_testing::FakeProfileCubit>();
    UserEntity user;
    user.userId = me.userId;
    user.fullName = me.fullName;
    user.email = me.email;
    profile->setUser(user);
    messenger = std::make_shared<MessengerCubit>(
        nullptr, nullptr, nullptr, nullptr, std::make_shared<GetMessagesUseCase>(repository),
        std::make_shared<GetTopicsUseCase>(users), service, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        profile, std::make_shared<GetSubscribedChannelsUseCase>(users), nullptr,
        std::make_shared<UpdateMessagesFlagsNarrowUseCase>(repository));
    mute = std::make_shared<MuteCubit>(std::make_shared<UpdateSubscriptionSettingsUseCase>(users),
                                       std::make_shared<UpdateTopicMutingUseCase>(channels));
    infoPanel = std::make_shared<InfoPanelCubit>();
    controller = std::make_unique<ChatListController>(ChatListController::Holders{messenger, infoPanel, mute});
  }

  void TearDown() override {
    controller.reset();
    if (messenger) messenger->close();
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  // Loads the first page.
  void load() {
    testing_support::await(messenger->getInitialMessages());
    controller->chatListModel()->sync();
  }

  // Starts the event queue of the organization.
  void startEvents() {
    const qint64 eventsOrganization = harness.addOrganization(server().baseUrl(), me);
    ASSERT_EQ(eventsOrganization, organizationId);
    testing_support::await(service->addConnection(eventsOrganization, server().baseUrl()));
  }

  const ChatEntity* chatTitled(const QString& title) const {
    for (const auto& chat : messenger->state().chats) {
      if (chat.displayTitle == title) return &chat;
    }
    return nullptr;
  }

  std::optional<qint64> saved;
  real_time_testing::Harness harness;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<notification_testing::FakeProfileCubit> profile;
  std::shared_ptr<MessengerCubit> messenger;
  std::shared_ptr<MuteCubit> mute;
  std::shared_ptr<InfoPanelCubit> infoPanel;
  std::unique_ptr<ChatListController> controller;
};

}  // namespace chat_list_testing
