/*
 * Runs one channel creation at a time through a use case and turns its outcome into cubit states.
 * createChannel goes from pending either back to idle with the new id, or to one of two error
 * states with no id. errorMessage reads its text out of the current state, so nothing has to be
 * reset separately.
 */
#include "features/create_chat/create_chat_cubit.h"

#include "core/widgets/snack_bars.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/common/entities/server_exception_entity.h"

#include <QDebug>
#include <QPointer>

CreateChatCubit::CreateChatCubit(std::shared_ptr<CreateChannelUseCase> createChannel, QObject* parent)
    : Cubit(CreateChatInitial{}, parent), createChannel_(std::move(createChannel)) {}

QString CreateChatCubit::errorMessage() const {
  // get_if yields null for the other alternatives, so the name clash gives an empty text here too.
  const auto* error = std::get_if<CreateChatError>(&state());
  return error ? error->message : QString();
}

QCoro::Task<std::optional<qint64>> CreateChatCubit::createChannel(bool announce, std::optional<QString> description,
                                                                  bool inviteOnly, QString name,
                                                                  QList<qint64> subscribers) {
  // The cubit may be destroyed while the request is awaited; every later emission checks this
  // pointer first.
  QPointer<CreateChatCubit> self(this);
  emitState(CreateChatPending{});
  // The local copy keeps the use case alive across the suspension even if the cubit is gone.
  auto useCase = createChannel_;
  CreateChannelRequestEntity request;
  request.name = std::move(name);
  request.description = std::move(description);
  request.subscribers = std::move(subscribers);
  request.announce = announce;
  request.inviteOnly = inviteOnly;
  CreateChatState failed;
  try {
    auto task = useCase->call(std::move(request));
    const CreateChannelResponseEntity answer = co_await std::move(task);
    // Idle is emitted before the id is returned, so an awaiting caller resumes with pending
    // already over.
    if (self) self->emitState(CreateChatInitial{});
    co_return answer.id;
  } catch (const ServerExceptionEntity& e) {
    if (e.code == QLatin1String(kAlreadyExistsCode)) {
      failed = CreateChatAlreadyExistError{};
    } else {
      failed = CreateChatError{e.msg};
    }
  } catch (const std::exception& e) {
    // No connection, a time-out, an unreadable answer: not left pending.
    qDebug() << "creating the channel failed:" << e.what();
    failed = CreateChatError{errorSnackBarText(std::current_exception())};
  }
  if (self) self->emitState(std::move(failed));
  co_return std::nullopt;
}
