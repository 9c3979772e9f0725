// After the event queue lost events, the open conversation's listed messages
// are loaded again in one request: deleted ones leave (the newest too), edited
// ones, their reactions and their read and starred marks take the server's form.

#include "features/conversation/chat_cubit_mixin.h"

#include "core/async/spawn.h"
#include "domain/messages/usecases/messages_use_cases.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// The most messages loaded again; older listed ones keep what they had.
constexpr qint64 kResyncLimit = 1000;

}  // namespace

void ChatCubitMixin::onQueueRenewedCommon(qint64 organizationId, std::shared_ptr<GetMessagesUseCase> getMessages) {
  // People who joined, left or took new names meanwhile: the next suggestions ask for the users again.
  mentionUsers_.remove(organizationId);
  ++mentionEpoch_;
  if (mentionFetch_ && mentionFetch_->organization == organizationId) mentionFetch_.reset();
  const auto own = conversationOrganization();
  if (!own || *own != organizationId || !getMessages) return;
  spawn(resyncLoadedCommon(std::move(getMessages)), "ChatCubitMixin::resyncLoadedCommon");
}

QCoro::Task<> ChatCubitMixin::resyncLoadedCommon(std::shared_ptr<GetMessagesUseCase> getMessages) {
  const QList<MessageEntity>& held = commonState().messages;
  if (!hasConversation() || held.isEmpty()) co_return;
  const qint64 count = std::min<qint64>(held.size(), kResyncLimit);
  const qint64 first = held[held.size() - count].id;
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  const auto organization = conversationOrganization();
  // What the list held when the request went; live messages that come meanwhile are not in the answer.
  QSet<qint64> asked;
  for (const auto& message : held) {
    if (message.id >= first) asked.insert(message.id);
  }
  try {
    // From the oldest message reloaded on, a little beyond the newest listed one.
    MessagesRequestEntity request = pageRequest(MessageAnchor::customId(first), 0, count + kPageSize, true);
    auto task = getMessages->call(std::move(request));
    const MessagesResponseEntity answer = co_await std::move(task);
    if (!self || gen != generation()) co_return;
    if (answer.organizationId && organization && *answer.organizationId != *organization) co_return;
    const ChatCommonState& now = commonState();
    // What the answer covers is replaced by it (up to the newest when it got there, so a deleted
    // newest message goes too); live messages that came meanwhile and older pages stay.
    const qint64 upTo = answer.messages.isEmpty() ? first : answer.messages.constLast().id;
    const auto covered = [&](qint64 id) {
      return id >= first && (id <= upTo || (answer.foundNewest && asked.contains(id)));
    };
    const std::optional<qint64> lastListed = now.lastMessageId;
    QList<MessageEntity> answered;
    for (const auto& message : answer.messages) {
      // Messages beyond the listed ones join only when the list reaches the newest.
      if (!now.isFoundNewestMessage && lastListed && message.id > *lastListed) continue;
      answered.append(message);
    }
    QList<MessageEntity> kept;
    for (const auto& message : now.messages) {
      if (!covered(message.id)) kept.append(message);
    }
    ChatCommonState::Changes c;
    c.messages = mergeUniqueMessages(answered, kept);
    emitCommonState(c);
  } catch (const std::exception& error) {
    qWarning().noquote() << "The conversation could not be loaded again after a lost queue:" << error.what();
  }
}
