/*
 * Implements the data source on a UsersApiClient, unpacking each request DTO into the plain
 * arguments of an API call and passing the answer up. Beyond that forwarding, getUserStatus first
 * checks the server's feature level and may skip its request. updateMyStatus and
 * addSubscribersToChannel hand an HttpException to throwServerExceptionDto, while the other
 * methods let exceptions through as they are.
 */
#include "data/users/datasources/users_remote_data_source_impl.h"

#include "core/network/http_client.h"
#include "core/network/json_body.h"
#include "data/common/dto/server_exception_dto.h"

#include "core/config/app_constants.h"
#include "data/organizations/datasources/server_feature_level_lookup.h"

#include <QJsonArray>

namespace {

// The level at which GET "/users/{id}/status" came.
constexpr int kUserStatusEndpoint = 262;

}  // namespace

// The API client is created here from the HTTP client, so this object and its running calls are
// its owners.
UsersRemoteDataSourceImpl::UsersRemoteDataSourceImpl(std::shared_ptr<HttpClient> client)
    : api_(std::make_shared<UsersApiClient>(std::move(client))) {}

QCoro::Task<UsersResponseDto> UsersRemoteDataSourceImpl::getUsers(UsersRequestDto request) {
  // Copied so that a call in flight keeps the API client even if this object goes away before the
  // answer.
  auto api = api_;
  // `false` is client_gravatar and `true` is include_custom_profile_fields. Both are fixed, and as
  // neighbouring bools they could be swapped without a compile error.
  auto task = api->getUsers(false, true, request.userIdsString());
  co_return co_await std::move(task);
}

QCoro::Task<UserByIdResponseDto> UsersRemoteDataSourceImpl::getUserById(qint64 userId) {
  auto api = api_;
  auto task = api->getUserById(userId, true);
  co_return co_await std::move(task);
}

QCoro::Task<OwnUserResponseDto> UsersRemoteDataSourceImpl::getOwnUser() {
  auto api = api_;
  auto task = api->getOwnUser();
  co_return co_await std::move(task);
}

QCoro::Task<UserStatusDto> UsersRemoteDataSourceImpl::getUserStatus(UserStatusRequestDto request) {
  auto api = api_;
  // Servers before this level have no such request (statuses came with the registration only): none is known.
  auto levelTask = ServerFeatureLevelLookup::of(AppConstants::baseUrl);
  // Must be known before the status request is created, since it decides whether that request is
  // made at all.
  const std::optional<int> level = co_await std::move(levelTask);
  // Only a known level below the limit stops here: 261 returns a default status without asking,
  // while 262 goes on to the request. An unknown level goes on too.
  if (level && *level < kUserStatusEndpoint) co_return UserStatusDto{};
  auto task = api->getUserStatus(request.userId);
  const auto answer = co_await std::move(task);
  co_return answer.status;
}

QCoro::Task<> UsersRemoteDataSourceImpl::updateMyStatus(UpdateMyStatusRequestDto request) {
  auto api = api_;
  try {
    // Both the call and the await belong inside the try: a failed request throws at the await, so
    // awaiting after the block would bypass the handler.
    auto task = api->updateMyStatus(request.statusText, request.emojiName, request.emojiCode);
    co_await std::move(task);
  } catch (const HttpException& error) {
    // Only HttpException is translated; other exceptions, such as those for a lost task or bad
    // data, are not caught here.
    throwServerExceptionDto(error);
  }
}

QCoro::Task<UserPresenceResponseDto> UsersRemoteDataSourceImpl::getUserPresence(UserPresenceRequestDto request) {
  auto api = api_;
  auto task = api->getUserPresence(request.userId);
  co_return co_await std::move(task);
}

QCoro::Task<PresencesResponseDto> UsersRemoteDataSourceImpl::getAllPresences() {
  auto api = api_;
  auto task = api->getAllPresences();
  co_return co_await std::move(task);
}

QCoro::Task<UpdatePresenceResponseDto> UsersRemoteDataSourceImpl::updatePresence(UpdatePresenceRequestDto request) {
  auto api = api_;
  // The wire text comes from the same table that PresenceDetailDto::fromJson reads with, so both
  // directions agree on the names.
  auto task = api->updatePresence(request.lastUpdateId, request.newUserInput,
                                         presenceStatusTable().toWire(request.status), request.pingOnly);
  co_return co_await std::move(task);
}

QCoro::Task<SubscriptionsResponseDto> UsersRemoteDataSourceImpl::getSubscribedChannels(bool includeSubscribers) {
  auto api = api_;
  auto task = api->getSubscribedChannels(includeSubscribers);
  co_return co_await std::move(task);
}

QCoro::Task<UpdateSubscriptionSettingsResponseDto> UsersRemoteDataSourceImpl::updateSubscriptionSettings(
    UpdateSubscriptionSettingsRequestDto request) {
  auto api = api_;
  // toForm supplies the serialised text that the API client sends without further encoding.
  auto task = api->updateSubscriptionSettings(request.toForm());
  co_return co_await std::move(task);
}

QCoro::Task<> UsersRemoteDataSourceImpl::addSubscribersToChannel(AddSubscribersToChannelDto request) {
  auto api = api_;
  // The form field takes a list, so the single subscription is wrapped in a one-element array. The
  // encoded bytes then become a QString because form values are text.
  const QString subscriptions = QString::fromUtf8(encodeJsonBody(QJsonArray{request.toSubscription()}));
  try {
    auto task = api->addSubscribersToChannel(subscriptions, request.principals());
    // Awaited inside the try for the same reason as in updateMyStatus: this is where a refusal is
    // thrown.
    co_await std::move(task);
  } catch (const HttpException& error) {
    throwServerExceptionDto(error);
  }
}

QCoro::Task<ChannelByIdResponseDto> UsersRemoteDataSourceImpl::getChannelById(ChannelByIdRequestDto request) {
  auto api = api_;
  auto task = api->getChannelById(request.channelId);
  co_return co_await std::move(task);
}

QCoro::Task<ChannelMembersResponseDto> UsersRemoteDataSourceImpl::getChannelMembers(ChannelMembersRequestDto request) {
  auto api = api_;
  auto task = api->getChannelMembers(request.channelId);
  co_return co_await std::move(task);
}

QCoro::Task<TopicsResponseDto> UsersRemoteDataSourceImpl::getChannelTopics(qint64 channelId) {
  auto api = api_;
  auto task = api->getChannelTopics(channelId);
  co_return co_await std::move(task);
}
