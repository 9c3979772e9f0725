#pragma once

#include "core/state/cubit.h"
#include "domain/all_chats/entities/chat_entity.h"

#include <QCoro/QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <memory>

class UpdateSubscriptionSettingsUseCase;
class UpdateTopicMutingUseCase;

// The only state: nothing is kept, the marks follow the server's events.
struct MuteInitial {
  friend bool operator==(const MuteInitial&, const MuteInitial&) = default;
};
using MuteState = MuteInitial;

// Mutes and unmutes channels and topics. Sends the request and returns; a failed
// request goes to the caller.
class MuteCubit : public Cubit<MuteState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")

 public:
  MuteCubit(std::shared_ptr<UpdateSubscriptionSettingsUseCase> updateSubscriptionSettings,
            std::shared_ptr<UpdateTopicMutingUseCase> updateTopicMuting, QObject* parent = nullptr);

  // Channel chats with a channel id only; anything else sends nothing.
  QCoro::Task<> muteChannel(ChatEntity chat);
  QCoro::Task<> unmuteChannel(ChatEntity chat);
  QCoro::Task<> muteTopic(qint64 streamId, QString topicName);
  // Sets the policy "unmuted", not "none".
  QCoro::Task<> unmuteTopic(qint64 streamId, QString topicName);

 private:
  QCoro::Task<> setChannelMuted(ChatEntity chat, bool muted);

  std::shared_ptr<UpdateSubscriptionSettingsUseCase> updateSubscriptionSettings_;
  std::shared_ptr<UpdateTopicMutingUseCase> updateTopicMuting_;
};
