#pragma once

#include "core/state/cubit.h"
#include "domain/messages/entities/message_narrow_entity.h"
#include "domain/messages/entities/messages_response_entity.h"
#include "features/activity/activity_list_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class GetMessagesUseCase;
class MultiPollingService;
struct EventEntity;
struct MessageEventEntity;
struct UpdateMessageFlagsEventEntity;

// A list of messages from every conversation of the selected organization
// that match one narrow, newest at the bottom, paged towards the oldest.
// Neither load fails to its caller. The list belongs to the organization that
// was selected when it was made: answers and events of another one are
// dropped, and a load after a switch starts the list over.
class ActivityListCubit : public Cubit<ActivityListState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY stateChanged)
  Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY stateChanged)
  Q_PROPERTY(bool isAllLoaded READ isAllLoaded NOTIFY stateChanged)

 public:
  static constexpr qint64 kPageSize = 100;

  ~ActivityListCubit() override;

  // The newest page.
  QCoro::Task<> getMessages();
  // The page before the oldest listed message; nothing once all are loaded.
  QCoro::Task<> loadMoreMessages();
  // Ends the live subscription, then the holder.
  void close() override;

  // The narrow terms of the next request; none while they cannot be known yet.
  virtual std::optional<QList<MessageNarrowEntity>> narrow() const = 0;

  bool isEmpty() const { return state().messages.isEmpty(); }
  bool isLoadingMore() const { return state().isLoadingMore; }
  bool isAllLoaded() const { return state().isAllLoaded; }
  std::optional<qint64> organizationId() const { return organization_; }

 protected:
  ActivityListCubit(std::shared_ptr<GetMessagesUseCase> getMessages, QObject* parent);

  void listen(QMetaObject::Connection connection) { subscriptions_.append(connection); }
  // The event belongs to the organization the list shows, and that one is still selected.
  bool isShown(const EventEntity& event) const;

 private:
  QCoro::Task<std::optional<MessagesResponseEntity>> fetch(qint64 anchorId, bool newest, QList<MessageNarrowEntity> narrow);
  // After an organization switch: a new generation and an empty list. True when it switched.
  bool followSelectedOrganization();
  bool isCurrent(quint64 generation, const std::optional<MessagesResponseEntity>& answer) const;

  std::shared_ptr<GetMessagesUseCase> getMessages_;
  QList<QMetaObject::Connection> subscriptions_;
  std::optional<qint64> organization_;
  quint64 generation_ = 0;
};

// The messages the user starred. A star added or removed elsewhere changes the
// listed message's flags; it neither adds nor removes a row.
class StarredCubit : public ActivityListCubit {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")

 public:
  StarredCubit(std::shared_ptr<GetMessagesUseCase> getMessages, std::shared_ptr<MultiPollingService> polling,
               QObject* parent = nullptr);

  std::optional<QList<MessageNarrowEntity>> narrow() const override;

 private:
  void onMessageFlagsEvents(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event);

  std::shared_ptr<MultiPollingService> polling_;
};

// The messages that mention the user. A new mentioning message is appended
// once, also while the first page loads.
class MentionsCubit : public ActivityListCubit {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")

 public:
  MentionsCubit(std::shared_ptr<GetMessagesUseCase> getMessages, std::shared_ptr<MultiPollingService> polling,
                QObject* parent = nullptr);

  std::optional<QList<MessageNarrowEntity>> narrow() const override;

 private:
  void onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event);

  std::shared_ptr<MultiPollingService> polling_;
};

// The user's own messages that received reactions. Asks nothing until the
// user's id is known.
class ReactionsCubit : public ActivityListCubit {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")

 public:
  explicit ReactionsCubit(std::shared_ptr<GetMessagesUseCase> getMessages, QObject* parent = nullptr);

  using ActivityListCubit::getMessages;
  using ActivityListCubit::loadMoreMessages;
  // The same loads for the messages of this sender; a negative id asks nothing.
  QCoro::Task<> getMessages(qint64 userId);
  QCoro::Task<> loadMoreMessages(qint64 userId);

  std::optional<QList<MessageNarrowEntity>> narrow() const override;
  std::optional<qint64> userId() const { return userId_; }

 private:
  std::optional<qint64> userId_;
};
