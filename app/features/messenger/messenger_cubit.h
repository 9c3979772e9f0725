#pragma once

#include "core/state/cubit.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "features/messenger/messenger_state.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>

#include <memory>
#include <optional>

class GetMessagesUseCase;
class MultiPollingService;

// The chat list of the selected organization and the selected chat. It keeps
// the organization that was selected when it was made and ignores the events
// of every other organization.
class MessengerCubit : public Cubit<MessengerState> {
  Q_OBJECT

 public:
  MessengerCubit(std::shared_ptr<GetMessagesUseCase> getMessages,
                 std::shared_ptr<MultiPollingService> multiPollingService, QObject* parent = nullptr);

  qint64 organizationId() const { return organizationId_; }

  virtual void selectChat(const ChatEntity& chat, std::optional<QString> selectedTopic = std::nullopt,
                          std::optional<qint64> focusedMessageId = std::nullopt);
  // Selects the message's chat, building it from the message when the list has none, with
  // the message's topic.
  virtual void openChatFromMessage(const MessageEntity& message);
  // Adds the channel's chat, built from its newest message, when the list has none.
  // Every failure is swallowed.
  virtual QCoro::Task<> addChannelById(qint64 channelId);

  void close() override;

 private:
  void onMessage(const std::shared_ptr<const MessageEventEntity>& event);
  // The chat list with the message folded in, its chat first.
  QList<ChatEntity> withMessage(const MessageEntity& message) const;

  std::shared_ptr<GetMessagesUseCase> getMessages_;
  std::shared_ptr<MultiPollingService> multiPollingService_;
  qint64 organizationId_;
  QMetaObject::Connection messageSubscription_;
};
