/*
 * Offers one awaitable create call and mirrors its progress in a variant state. The properties for
 * views are computed from that state and share a single change signal, while C++ callers take the
 * id from the awaited result.
 */
#pragma once

#include "core/state/cubit.h"
#include "features/create_chat/create_chat_state.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CreateChannelUseCase;

// Creates a channel for the create-channel dialog and tells it how the attempt went.
class CreateChatCubit : public Cubit<CreateChatState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isPending READ isPending NOTIFY stateChanged)
  Q_PROPERTY(bool isAlreadyExistError READ isAlreadyExistError NOTIFY stateChanged)
  Q_PROPERTY(bool isError READ isError NOTIFY stateChanged)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

 public:
  // Compared with the server's error code in createChannel; a match selects the name-clash state
  // instead of the general error.
  static constexpr auto kAlreadyExistsCode = "CHANNEL_ALREADY_EXISTS";

  explicit CreateChatCubit(std::shared_ptr<CreateChannelUseCase> createChannel, QObject* parent = nullptr);

  // The new channel's id; none when it failed (the state tells why). Never throws.
  QCoro::Task<std::optional<qint64>> createChannel(bool announce, std::optional<QString> description, bool inviteOnly,
                                                   QString name, QList<qint64> subscribers);

  bool isPending() const { return std::holds_alternative<CreateChatPending>(state()); }
  bool isAlreadyExistError() const { return std::holds_alternative<CreateChatAlreadyExistError>(state()); }
  // False for a name clash, which is an alternative of its own, so a view has to look at both
  // flags.
  bool isError() const { return std::holds_alternative<CreateChatError>(state()); }
  QString errorMessage() const;

 private:
  // Shared, because a running createChannel holds its own reference while it waits.
  std::shared_ptr<CreateChannelUseCase> createChannel_;
};
