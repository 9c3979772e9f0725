#pragma once

#include "core/state/cubit.h"
#include "domain/users/entities/user_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <variant>

class GetMessageReadersUseCase;

struct MessageReadersInitialState {};
struct MessageReadersLoadingState {};
struct MessageReadersSuccessState {
  QList<UserEntity> readers;
};
// The readers could not be loaded.
struct MessageReadersErrorState {
  QString message;
};
// One of the four; no equality, so every emit reaches the listeners.
struct MessageReadersState {
  std::variant<MessageReadersInitialState, MessageReadersLoadingState, MessageReadersSuccessState,
               MessageReadersErrorState>
      value;
};

// Who has read a message; made new for each readers dialog.
class MessageReadersCubit : public Cubit<MessageReadersState> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the container")
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
  Q_PROPERTY(bool isError READ isError NOTIFY stateChanged)
  Q_PROPERTY(bool isSuccess READ isSuccess NOTIFY stateChanged)
  Q_PROPERTY(QVariantList readers READ readerList NOTIFY stateChanged)

 public:
  explicit MessageReadersCubit(std::shared_ptr<GetMessageReadersUseCase> getMessageReaders, QObject* parent = nullptr);

  // Loading, then the readers; a failure ends in the error state and reaches the caller.
  QCoro::Task<> getMessageReaders(qint64 messageId);
  // Views: the same without waiting.
  Q_INVOKABLE void load(qint64 messageId);

  bool isLoading() const { return std::holds_alternative<MessageReadersLoadingState>(state().value); }
  bool isSuccess() const { return std::holds_alternative<MessageReadersSuccessState>(state().value); }
  bool isError() const { return std::holds_alternative<MessageReadersErrorState>(state().value); }
  // {userId, fullName, email, avatarUrl} per reader.
  QVariantList readerList() const;

 private:
  std::shared_ptr<GetMessageReadersUseCase> getMessageReaders_;
};
