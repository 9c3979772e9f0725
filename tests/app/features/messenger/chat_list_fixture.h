/*
 * Puts a signed-in client's chat list on top of the app's own repositories and use cases, and
 * gives tests helpers that change the server behind that client's back. SetUp builds the holders;
 * a test then calls load() for the first page and startEvents() for the event queue, changes
 * something through control(), addRealmUser() or pushChannelDeleted(), and waits for the holders'
 * state to follow. The messenger, open conversations and a live people list share the one
 * `service`, so the same events reach them. freshStart() and registeredUnread() ask the server
 * anew and give the values to compare with.
 */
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
#include "domain/users/usecases/users_use_cases.h"
#include "features/chat/chat_cubit.h"
#include "features/direct_messages/direct_messages_cubit.h"
#include "features/info_panel/info_panel_cubit.h"
#include "features/messenger/chat_list_controller.h"
#include "features/messenger/chat_list_model.h"
#include "features/messenger/messenger_cubit.h"
#include "features/mute/mute_cubit.h"
#include "features/organizations/organizations_cubit.h"
#include "core/preferences/preference_store.h"
#include "domain/organizations/usecases/organizations_use_cases.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace chat_list_testing {

// The organization tiles of the rail over the same events.
class OrganizationTiles {
 public:
  // Takes the same service as the chat list, so that tile and list can be compared after the same
  // events. Its preferences go to a file in the harness's own directory.
  OrganizationTiles(real_time_testing::Harness& harness, std::shared_ptr<MultiPollingService> service,
                   std::shared_ptr<ProfileCubit> profile)
      : preferences_(std::make_shared<PreferenceStore>(harness.dir.filePath("tiles.ini"))),
        cubit_(std::make_shared<OrganizationsCubit>(
            std::make_shared<WatchOrganizationsUseCase>(harness.organizations),
            std::make_shared<AddOrganizationUseCase>(harness.organizations),
            std::make_shared<GetOrganizationSettingsUseCase>(harness.organizations),
            std::make_shared<RemoveOrganizationUseCase>(harness.organizations), nullptr, std::move(service),
            std::move(profile), preferences_)) {}
  // Closing here also covers a test that leaves early through a fatal assertion.
  ~OrganizationTiles() { cubit_->close(); }

  // -1 means that there is no tile with this id, which keeps it apart from a tile with nothing
  // unread (0).
  qsizetype unread(qint64 organizationId) const {
    for (const auto& organization : cubit_->state().organizations) {
      if (organization.id == organizationId) return organization.unreadMessages.size();
    }
    return -1;
  }

 private:
  // Declared ahead of the holder because members are initialised in this order and the holder's
  // constructor is given this pointer.
  std::shared_ptr<PreferenceStore> preferences_;
  std::shared_ptr<OrganizationsCubit> cubit_;
};

// `client`, `repository` and `me` are not declared here but come with the base, so the base's
// SetUp has to run before the holders are built and its TearDown after they are closed.
class ChatListDevServerTest : public messages_testing::MessagesChainTest {
 protected:
  void SetUp() override {
    MessagesChainTest::SetUp();
    // The selected organization is a static shared by the whole test process; it is put back in
    // TearDown so that the next test does not inherit this one's.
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
    // makeMessenger() passes on the member `profile`, so this call has to come after the profile
    // is made; earlier it would hand over a null pointer.
    messenger = makeMessenger(service);
    mute = std::make_shared<MuteCubit>(std::make_shared<UpdateSubscriptionSettingsUseCase>(users),
                                       std::make_shared<UpdateTopicMutingUseCase>(channels));
    infoPanel = std::make_shared<InfoPanelCubit>();
    controller = std::make_unique<ChatListController>(ChatListController::Holders{messenger, infoPanel, mute});
  }

  void TearDown() override {
    controller.reset();
    // googletest runs TearDown even when SetUp failed fatally, so the holders may still be null
    // here.
    if (messenger) messenger->close();
    // A connection left polling keeps itself and its client alive past the test.
    if (service) {
      for (const auto& connection : service->connections()) {
        // A failed stop() throws out of await(); catching it for one connection lets the loop stop
        // the others and the lines below restore the selected organization.
        try {
          testing_support::await(connection->stop());
        } catch (const std::exception&) {
        }
      }
    }
    AppConstants::selectedOrganizationId = saved;
    MessagesChainTest::TearDown();
  }

  // A chat-list holder over the same server; without a service it follows no events.
  std::shared_ptr<MessengerCubit> makeMessenger(std::shared_ptr<MultiPollingService> events) {
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    // The arguments go by position: the nulls are collaborators left out, and what is supplied
    // covers loading messages, topics and subscriptions and updating flags by narrow. A new
    // constructor parameter has to be added at its own place here.
    return std::make_shared<MessengerCubit>(
        nullptr, nullptr, nullptr, nullptr, std::make_shared<GetMessagesUseCase>(repository),
        std::make_shared<GetTopicsUseCase>(users), std::move(events), nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, profile, std::make_shared<GetSubscribedChannelsUseCase>(users), nullptr,
        std::make_shared<UpdateMessagesFlagsNarrowUseCase>(repository));
  }

  // The chat list a start now would show.
  std::shared_ptr<MessengerCubit> freshStart() {
    // Without a service the result is a snapshot that later events do not touch. Keep the returned
    // pointer while using chats found in it.
    auto fresh = makeMessenger(nullptr);
    testing_support::await(fresh->getInitialMessages());
    testing_support::await(fresh->getUnreadMessages());
    return fresh;
  }

  // The result points into the holder's own list, or is null when no title matches. Look the chat
  // up again, or copy its ids first, when the state may have changed in between.
  static const ChatEntity* chatIn(const MessengerCubit& holder, const QString& title) {
    for (const auto& chat : holder.state().chats) {
      if (chat.displayTitle == title) return &chat;
    }
    return nullptr;
  }

  // How many unread messages a registration now lists: the organization's tile at a start.
  qsizetype registeredUnread() {
    // This connection stands beside the one in `service`, so the count is the server's at the
    // moment of the call and not what the running client believes. It stays -1 if no unread list
    // is announced.
    auto connection = harness.connection(organizationId, server().baseUrl());
    qsizetype count = -1;
    QObject::connect(connection.get(), &RealTimeConnection::unreadMessagesStream,
                     [&](qint64, const QList<qint64>& ids) { count = ids.size(); });
    testing_support::await(connection->start());
    testing_support::await(connection->stop());
    return count;
  }

  // Loads the first page.
  void load() {
    testing_support::await(messenger->getInitialMessages());
    // Brings the controller's list model in step with the state that was just loaded.
    controller->chatListModel()->sync();
  }

  // Starts the event queue of the organization.
  void startEvents() {
    const qint64 eventsOrganization = harness.addOrganization(server().baseUrl(), me);
    // The holders work for the selected `organizationId`, so the queue has to belong to the same
    // id. A mismatch returns from this helper before a connection is added; the test body itself
    // goes on.
    ASSERT_EQ(eventsOrganization, organizationId);
    testing_support::await(service->addConnection(eventsOrganization, server().baseUrl()));
  }

  const ChatEntity* chatTitled(const QString& title) const { return chatIn(*messenger, title); }

  // A control call of the development server.
  void control(const QString& path, const QJsonObject& body) {
    const auto answer = server().call("POST", path, body);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
  }

  // Adds a user to the organization; their id, or -1.
  qint64 addRealmUser(const QString& email, const QString& fullName) {
    const auto answer =
        server().call("POST", "/devserver/realm_user", {{"op", "add"}, {"email", email}, {"full_name", fullName}});
    // A fatal ASSERT needs a function that returns void, so this one records the failure and
    // returns -1 instead.
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    return answer.status == 200 ? answer.json().value("user_id").toInteger() : -1;
  }

  // The server's event for clients that do not keep archived channels: the channel is gone.
  void pushChannelDeleted(qint64 streamId) {
    // Just the event is sent; the channel stays as it was on the server, which goes on listing it
    // to a client that loads again.
    server().pushEvent(QJsonObject{{"type", "stream"},
                                   {"op", "delete"},
                                   {"streams", QJsonArray{QJsonObject{{"stream_id", streamId}}}},
                                   {"stream_ids", QJsonArray{streamId}}},
                       me.userId);
  }

  // The people list, loaded; `live` follows the presence events too.
  std::shared_ptr<DirectMessagesCubit> peopleList(bool live) {
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    auto people = std::make_shared<DirectMessagesCubit>(std::make_shared<GetAllPresencesUseCase>(users),
                                                        std::make_shared<GetUsersUseCase>(users),
                                                        std::make_shared<GetMessagesUseCase>(repository));
    // Following starts before the load, so a change that comes while the users are loading is not
    // missed.
    if (live) people->followPresence(service);
    testing_support::await(people->getUsers());
    return people;
  }

  // An open direct or group conversation with these users, loaded.
  std::unique_ptr<ChatCubit> directChat(QList<qint64> userIds) {
    auto users = std::make_shared<UsersRepositoryImpl>(std::make_shared<UsersRemoteDataSourceImpl>(client));
    auto chat = std::make_unique<ChatCubit>(
        service, std::make_shared<GetMessagesUseCase>(repository), std::make_shared<SendMessageUseCase>(repository),
        std::make_shared<UpdateMessagesFlagsUseCase>(repository), std::make_shared<GetUserByIdUseCase>(users),
        std::make_shared<GetUserPresenceUseCase>(users), std::make_shared<UploadFileUseCase>(repository),
        std::make_shared<UpdateMessageUseCase>(repository), std::make_shared<GetUsersUseCase>(users));
    // `userIds` holds the members including the signed-in user, for example {me.userId, 9} for a
    // direct conversation with user 9.
    testing_support::await(chat->getInitialData(std::nullopt, me.userId, userIds));
    return chat;
  }

  static const DmUserEntity* personIn(const DirectMessagesCubit& people, qint64 userId) {
    for (const auto& user : people.state().users) {
      if (user.userId == userId) return &user;
    }
    return nullptr;
  }

  // Whether the conversation's mention suggestions for `query` hold the user.
  static bool suggests(ChatCubit& chat, const QString& query, qint64 userId) {
    // The popup is switched on before the query and stays on afterwards, with this query's
    // suggestions left in the conversation's state.
    chat.setShowMentionPopup(true);
    testing_support::await(chat.getMentionSuggestions(query));
    const auto& shown = chat.state().filteredSuggestedMentions;
    return std::any_of(shown.cbegin(), shown.cend(), [&](const UserEntity& user) { return user.userId == userId; });
  }

  std::optional<qint64> saved;
  // Declared before the service and the holders, so it is destroyed after them; the controller,
  // declared last, goes first.
  real_time_testing::Harness harness;
  std::shared_ptr<MultiPollingService> service;
  std::shared_ptr<notification_testing::FakeProfileCubit> profile;
  std::shared_ptr<MessengerCubit> messenger;
  std::shared_ptr<MuteCubit> mute;
  std::shared_ptr<InfoPanelCubit> infoPanel;
  std::unique_ptr<ChatListController> controller;
};

}  // namespace chat_list_testing
