/*
 * Turns mute and unmute requests for channels and topics into request entities and awaits the
 * matching use case. The cubit starts in MuteInitial and these methods emit no other state.
 */
#include "features/mute/mute_cubit.h"

#include "domain/channels/usecases/channels_use_cases.h"

MuteCubit::MuteCubit(std::shared_ptr<UpdateSubscriptionSettingsUseCase> updateSubscriptionSettings,
                     std::shared_ptr<UpdateTopicMutingUseCase> updateTopicMuting, QObject* parent)
    : Cubit<MuteState>(MuteInitial{}, parent),
      updateSubscriptionSettings_(std::move(updateSubscriptionSettings)),
      updateTopicMuting_(std::move(updateTopicMuting)) {}

QCoro::Task<> MuteCubit::muteChannel(ChatEntity chat) { return setChannelMuted(std::move(chat), true); }

QCoro::Task<> MuteCubit::unmuteChannel(ChatEntity chat) { return setChannelMuted(std::move(chat), false); }

QCoro::Task<> MuteCubit::setChannelMuted(ChatEntity chat, bool muted) {
  // Other chat types, and channels without an id, end here with no request sent; the check also
  // guards the dereference below.
  if (chat.type != ChatType::channel || !chat.channelId) co_return;
  UpdateSubscriptionRequestEntity request;
  request.updates.append(SubscriptionUpdateEntity{*chat.channelId, muted});
  auto task = updateSubscriptionSettings_->call(std::move(request));
  co_await std::move(task);
}

QCoro::Task<> MuteCubit::muteTopic(qint64 streamId, QString topicName) {
  UpdateTopicMutingRequestEntity request{streamId, std::move(topicName), TopicVisibilityPolicy::muted};
  auto task = updateTopicMuting_->call(std::move(request));
  co_await std::move(task);
}

QCoro::Task<> MuteCubit::unmuteTopic(qint64 streamId, QString topicName) {
  // Unmuting sends an explicit unmuted policy through the same use case as muting. Parameters are
  // taken by value because the coroutine may outlive the caller's arguments.
  UpdateTopicMutingRequestEntity request{streamId, std::move(topicName), TopicVisibilityPolicy::unmuted};
  auto task = updateTopicMuting_->call(std::move(request));
  co_await std::move(task);
}
