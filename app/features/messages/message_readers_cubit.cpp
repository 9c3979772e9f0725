/*
 * Loads the users who have read one message and publishes them as a state that goes from loading
 * to success or error. load() starts the coroutine without waiting; readerList() turns the success
 * state into maps for QML.
 */
#include "features/messages/message_readers_cubit.h"

#include "core/async/spawn.h"
#include "domain/messages/usecases/messages_use_cases.h"

#include <QPointer>
#include <QVariantMap>

MessageReadersCubit::MessageReadersCubit(std::shared_ptr<GetMessageReadersUseCase> getMessageReaders, QObject* parent)
    : Cubit<MessageReadersState>(MessageReadersState{MessageReadersInitialState{}}, parent),
      getMessageReaders_(std::move(getMessageReaders)) {}

QCoro::Task<> MessageReadersCubit::getMessageReaders(qint64 messageId) {
  // The cubit may be deleted while the request runs, so after the co_await it is reached through
  // this guarded pointer.
  QPointer<MessageReadersCubit> self(this);
  emitState(MessageReadersState{MessageReadersLoadingState{}});
  // The local copy keeps the use case alive even if the cubit and its member go first.
  auto useCase = getMessageReaders_;
  try {
    auto task = useCase->call(messageId);
    QList<UserEntity> readers = co_await std::move(task);
    if (self) self->emitState(MessageReadersState{MessageReadersSuccessState{std::move(readers)}});
  } catch (const std::exception& e) {
    if (self) self->emitState(MessageReadersState{MessageReadersErrorState{QString::fromUtf8(e.what())}});
    throw;
  }
}

void MessageReadersCubit::load(qint64 messageId) {
  spawn(getMessageReaders(messageId), "MessageReadersCubit::getMessageReaders");
}

QVariantList MessageReadersCubit::readerList() const {
  QVariantList out;
  // In the other three states the list is empty.
  if (const auto* success = std::get_if<MessageReadersSuccessState>(&state().value)) {
    for (const UserEntity& user : success->readers) {
      out.append(QVariantMap{{QStringLiteral("userId"), user.userId},
                             {QStringLiteral("fullName"), user.fullName},
                             {QStringLiteral("email"), user.email},
                             {QStringLiteral("avatarUrl"), user.avatarUrl.value_or(QString())}});
    }
  }
  return out;
}
