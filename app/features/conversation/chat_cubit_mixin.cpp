/*
 * Keeps a conversation's message list, composer and pending marks in step with server answers,
 * live events and the user's actions. The holder can switch conversations while requests are
 * running: beginConversation raises a generation number, and a coroutine that finds another number
 * after waiting leaves the new conversation's list alone. Page loads are bracketed by beginLoad
 * and endLoad, so that live messages arriving meanwhile can be merged into the answer. Sends and
 * other actions are recorded under the key of the conversation they began in, which lets them
 * finish after a switch without marking the wrong composer. State is changed through emitted
 * copies, and lists stay ordered by message id.
 */
#include "features/conversation/chat_cubit_mixin.h"

#include "core/async/signal_wait.h"
#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/network/cancel_token.h"
#include "core/network/http_exception.h"
#include "core/utils/utils.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "features/conversation/unconfirmed_send.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <vector>

namespace {

// The pause restarts with each message. With one message every 300 ms it would never run out, so
// the second limit sends the queue 2000 ms after the first message instead.
constexpr int kReadDelayMs = 500;
// Under steady traffic the pause never comes: the queue goes at least this often.
constexpr int kReadMaxDelayMs = 2000;

// A plain scan that does not rely on the order of the list.
qsizetype indexOfMessage(const QList<MessageEntity>& messages, qint64 id) {
  for (qsizetype i = 0; i < messages.size(); ++i) {
    if (messages[i].id == id) return i;
  }
  return -1;
}

// Where the message goes in a list sorted by id; -1 when the id is listed.
qsizetype sortedInsertIndex(const QList<MessageEntity>& messages, qint64 id) {
  // The binary search needs ascending ids. In 10, 20, 30 the id 25 gives index 2, 40 gives 3,
  // which is an append, and 20 gives -1.
  const auto it = std::lower_bound(messages.cbegin(), messages.cend(), id,
                                   [](const MessageEntity& m, qint64 value) { return m.id < value; });
  if (it != messages.cend() && it->id == id) return -1;
  return it - messages.cbegin();
}

}  // namespace

ChatCubitMixin::ChatCubitMixin(std::shared_ptr<UploadFileUseCase> uploadFile,
                               std::shared_ptr<UpdateMessageUseCase> updateMessage,
                               std::shared_ptr<GetUsersUseCase> getUsers,
                               std::shared_ptr<UpdateMessagesFlagsUseCase> updateFlags)
    : getUsers_(std::move(getUsers)),
      uploadFile_(std::move(uploadFile)),
      updateMessage_(std::move(updateMessage)),
      updateFlags_(std::move(updateFlags)) {
  // Listed from construction to destruction, so that runningUploads can ask the living holders.
  instances().append(this);
}

ChatCubitMixin::~ChatCubitMixin() {
  instances().removeAll(this);
  // Nobody is left to take what they upload.
  const auto tokens = std::exchange(cancelTokens_, {});
  // The tokens were moved out of the member first, so a cancellation that touches cancelTokens_
  // cannot disturb this loop.
  for (const auto& token : tokens) token->cancel(QStringLiteral("holder_closed"));
  // The timers have no parent and their handlers capture this object, so they must go with it.
  // Deleting null is harmless when nothing was ever marked as read.
  delete readTimer_;
  delete readMaxTimer_;
}

QList<ChatCubitMixin*>& ChatCubitMixin::instances() {
  static QList<ChatCubitMixin*> all;
  return all;
}

QStringList ChatCubitMixin::runningUploads() {
  QStringList names;
  for (const ChatCubitMixin* holder : instances()) {
    // A local id is "upload_" + time + "_" + the file's name.
    for (auto it = holder->cancelTokens_.cbegin(); it != holder->cancelTokens_.cend(); ++it) {
      // Taking everything from the third part on keeps underscores in the file name:
      // "upload_17_my_file.txt" gives "my_file.txt".
      names.append(it.key().section(QLatin1Char('_'), 2, -1));
    }
  }
  return names;
}

// For an id in both lists the copy from the first one stays, so the caller's order of arguments
// decides which version wins. Merging 1, 2, 3 with 3, 4 gives 1, 2, 3, 4 with the first list's 3.
// When one list is empty the other is returned as it stands, without sorting or removing
// duplicates.
QList<MessageEntity> ChatCubitMixin::mergeUniqueMessages(const QList<MessageEntity>& first,
                                                         const QList<MessageEntity>& second) {
  if (first.isEmpty()) return second;
  if (second.isEmpty()) return first;
  QList<MessageEntity> out;
  out.reserve(first.size() + second.size());
  QSet<qint64> seen;
  seen.reserve(first.size() + second.size());
  for (const auto* list : {&first, &second}) {
    for (const MessageEntity& message : *list) {
      if (!seen.contains(message.id)) {
        seen.insert(message.id);
        out.append(message);
      }
    }
  }
  const auto byId = [](const MessageEntity& a, const MessageEntity& b) { return a.id < b.id; };
  if (!std::is_sorted(out.cbegin(), out.cend(), byId)) std::stable_sort(out.begin(), out.end(), byId);
  return out;
}

// The organization stored when the conversation began stays in force even if another one is
// selected later; the selection counts only while none is stored.
std::optional<qint64> ChatCubitMixin::conversationOrganization() const {
  return organization_ ? organization_ : AppConstants::selectedOrganizationId;
}

// Without a known organization no event counts as its own.
bool ChatCubitMixin::isOwnOrganization(const EventEntity& event) const {
  const auto own = conversationOrganization();
  return own && event.organizationId == *own;
}

// The organization is part of the key so that equal conversation keys of two organizations do not
// share parked composers or pending marks. Without one the prefix is "-1/".
QString ChatCubitMixin::fullKey(std::optional<qint64> organization, const QString& key) {
  return QString::number(organization.value_or(-1)) + QLatin1Char('/') + key;
}

// Must run before the new conversation's composer is read with openedComposer. The old composer is
// set aside under the old key, so that step comes before the key is replaced.
quint64 ChatCubitMixin::beginConversation(const QString& key) {
  const ChatCommonState& s = commonState();
  ParkedComposer kept{s.uploadedFiles, s.uploadFileError, s.uploadFileErrorName, s.editingAttachments, s.isEdited};
  if (!conversationKey_.isEmpty() && !kept.isEmpty()) parked_.insert(conversationKey_, std::move(kept));
  organization_ = AppConstants::selectedOrganizationId;
  conversationKey_ = fullKey(organization_, key);
  heldPending_ = false;
  // Loads of the earlier conversation see the new generation and skip endLoad, so their count has
  // to be dropped here or it would never return to zero.
  loadsRunning_ = 0;
  liveDuringLoad_.clear();
  return ++generation_;
}

// Taking the parked composer also removes it, so it is restored once; a conversation with none
// parked starts empty. The error fields are always held, which clears a notice left from the
// previous conversation, and mention suggestions are never carried over.
ChatCommonState::Changes ChatCubitMixin::openedComposer() {
  const ParkedComposer kept = parked_.take(conversationKey_);
  ChatCommonState::Changes c;
  c.uploadedFiles = kept.uploads;
  c.uploadFileError.emplace(kept.error);
  c.uploadFileErrorName.emplace(kept.errorName);
  c.editingAttachments = kept.editingAttachments;
  c.isEdited = kept.isEdited;
  // Another conversation's send runs on by itself: only this one's marks the composer.
  c.isMessagePending = isPending(conversationKey_);
  c.showMentionPopup = false;
  c.suggestedMentions = QList<UserEntity>{};
  c.filteredSuggestedMentions = QList<UserEntity>{};
  c.isSuggestionsPending = false;
  return c;
}

// --- read marking

void ChatCubitMixin::scheduleMarkAsReadCommon(qint64 messageId) {
  const ChatCommonState& s = commonState();
  OrderedIdSet& queue = *s.pendingReadMessageIds;
  // Ids of another organization are never sent to this one's server.
  const auto organization = conversationOrganization();
  // A change of organization drops the ids still waiting, even if their delay has not run out.
  if (readQueueOrganization_ != organization) {
    queue.clear();
    readQueueOrganization_ = organization;
  }
  queue.insert(messageId);
  const qsizetype index = indexOfMessage(s.messages, messageId);
  if (index >= 0) {
    const MessageEntity& message = s.messages[index];
    QStringList flags = message.flags.value_or(QStringList());
    // The message is shown as read at once, before the server is told. An id that is not listed is
    // still queued.
    if (!flags.contains(QStringLiteral("read"))) {
      flags.append(QStringLiteral("read"));
      QList<MessageEntity> messages = s.messages;
      messages[index] = message.copyWith({.flags = flags});
      emitMessages(std::move(messages));
    }
  }
  // Made on first use and kept; both timers end in the same send.
  if (!readTimer_) {
    readTimer_ = new QTimer();
    readTimer_->setSingleShot(true);
    readTimer_->setInterval(kReadDelayMs);
    QObject::connect(readTimer_, &QTimer::timeout, [this] { sendMarkAsReadCommon(); });
    readMaxTimer_ = new QTimer();
    readMaxTimer_->setSingleShot(true);
    readMaxTimer_->setInterval(kReadMaxDelayMs);
    QObject::connect(readMaxTimer_, &QTimer::timeout, [this] { sendMarkAsReadCommon(); });
  }
  // start() restarts a running timer, which is what makes this one a pause. The other is started
  // only when idle, as restarting it would push the upper limit away too.
  readTimer_->start();
  if (!readMaxTimer_->isActive()) readMaxTimer_->start();
}

// Runs from either timer and stops both, so one batch is not followed by a second, empty run. The
// timers are made in scheduleMarkAsReadCommon, so that has to come first.
void ChatCubitMixin::sendMarkAsReadCommon() {
  readTimer_->stop();
  readMaxTimer_->stop();
  OrderedIdSet& queue = *commonState().pendingReadMessageIds;
  if (queue.isEmpty()) return;
  // Copied and emptied before the request starts; ids that arrive while it runs belong to the next
  // batch.
  const QList<qint64> ids = queue.toList();
  queue.clear();
  // The queue is already empty at this point, so ids of an organization that is no longer selected
  // are dropped, not kept for later.
  if (readQueueOrganization_ != AppConstants::selectedOrganizationId) return;
  auto send = [](std::shared_ptr<UpdateMessagesFlagsUseCase> useCase, QList<qint64> ids) -> QCoro::Task<> {
    try {
      UpdateMessagesFlagsRequestEntity request{ids, UpdateMessageFlagsOp::add, MessageFlag::read};
      auto task = useCase->call(std::move(request));
      co_await std::move(task);
    } catch (...) {
      // Not queued again.
    }
  };
  // The coroutine holds its own reference to the use case and never touches this object, so it can
  // finish after the holder is closed.
  spawn(send(updateFlags_, ids), "sendMarkAsReadCommon");
}

// --- live events of listed messages

void ChatCubitMixin::emitMessages(QList<MessageEntity> messages) {
  emitCommon(CommonChanges{.messages = std::move(messages)});
}

// Handles edits and moves, which one event may carry together. Edit watchers are told first,
// whether or not the message is listed, and then the list is changed in one copy and emitted at
// most once.
void ChatCubitMixin::onUpdateMessageEvents(std::shared_ptr<const UpdateMessageEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  if (event->hasContent && !event->content.isEmpty()) {
    editWatchers_.removeIf([](const auto& watcher) { return !watcher.first; });
    // A copy is walked because a callback may add watchers. Each receiver is tested again, since
    // an earlier callback may have destroyed it.
    const auto watchers = editWatchers_;
    for (const auto& [receiver, callback] : watchers) {
      if (receiver) callback(event->messageId, event->content);
    }
  }
  QList<MessageEntity> messages = commonState().messages;
  bool changed = false;
  // Content goes to the one edited message only.
  if (const qsizetype index = indexOfMessage(messages, event->messageId);
      index >= 0 && event->hasContent && !event->renderedContent.isEmpty()) {
    // The list takes the rendered text, while the watchers above got the content field.
    messages[index] = messages[index].copyWith({.content = event->renderedContent,
                                                .lastEditTimestamp = event->editTimestamp,
                                                .isMeMessage = event->isMeMessage});
    changed = true;
  }
  bool movedIn = false;
  if (event->isMove()) {
    const QString fromTopic = event->origSubject.value_or(QString());
    // Absent fields mean unchanged. With stream 5, no new stream and a subject going from "a" to
    // "b", the target is stream 5, "b": a conversation showing only "a" loses the messages, and
    // one showing "b" gains them.
    const std::optional<qint64> toStream = event->newStreamId ? event->newStreamId : event->streamId;
    const QString toTopic = event->subject.value_or(fromTopic);
    const bool wasHere = showsPlace(event->streamId, fromTopic);
    const bool isHere = showsPlace(toStream, toTopic);
    if (!isHere) {
      // Moved away: they leave this conversation.
      changed = messages.removeIf([&](const MessageEntity& m) { return event->messageIds.contains(m.id); }) > 0 ||
                changed;
    } else {
      for (MessageEntity& m : messages) {
        if (!event->messageIds.contains(m.id)) continue;
        m.streamId = toStream;
        m.subject = toTopic;
        changed = true;
      }
      // Messages moved within what is shown are already listed. Those from elsewhere are not, so a
      // reload is needed, and it is made only when the list reaches the newest message.
      movedIn = !wasHere;
    }
  }
  if (changed) emitMessages(std::move(messages));
  // Moved in: the newest page shows them in their place.
  if (movedIn && commonState().isFoundNewestMessage) spawn(loadNewestPage(), "ChatCubitMixin::movedIn");
}

// There is no call to stop watching: the receiver's lifetime ends it, and dead entries are removed
// at the next deletion event of this organization.
void ChatCubitMixin::watchDeletions(QObject* receiver, std::function<void(qint64)> callback) {
  deletionWatchers_.append({QPointer<QObject>(receiver), std::move(callback)});
}

// Called only for edits with non-empty content, and ended by the receiver's destruction as for
// deletions.
void ChatCubitMixin::watchEdits(QObject* receiver, std::function<void(qint64, const QString&)> callback) {
  editWatchers_.append({QPointer<QObject>(receiver), std::move(callback)});
}

void ChatCubitMixin::onDeleteMessageEvents(std::shared_ptr<const DeleteMessageEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  deletionWatchers_.removeIf([](const auto& watcher) { return !watcher.first; });
  const auto watchers = deletionWatchers_;
  // Watchers hear of the deletion even when the message is not in the loaded part of the list.
  for (const auto& [receiver, callback] : watchers) {
    if (receiver) callback(event->messageId);
  }
  QList<MessageEntity> messages = commonState().messages;
  messages.removeIf([&](const MessageEntity& m) { return m.id == event->messageId; });
  emitMessages(std::move(messages));
}

void ChatCubitMixin::onReactionEvents(std::shared_ptr<const ReactionEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  const QList<MessageEntity>& current = commonState().messages;
  const qsizetype index = indexOfMessage(current, event->messageId);
  if (index < 0) return;
  QList<ReactionEntity> reactions = current[index].reactions;
  if (event->op == ReactionOp::add) {
    reactions.append(ReactionEntity(event->emojiName, event->emojiCode, event->reactionType, event->userId));
  } else {
    // A user may have several reactions on one message, so removal matches both the user and the
    // emoji name.
    reactions.removeIf([&](const ReactionEntity& r) {
      return r.userId() == event->userId && r.emojiName() == event->emojiName;
    });
  }
  QList<MessageEntity> messages = current;
  messages[index] = current[index].copyWith({.reactions = std::move(reactions)});
  emitMessages(std::move(messages));
}

void ChatCubitMixin::onMessageFlagsEvents(std::shared_ptr<const UpdateMessageFlagsEventEntity> event) {
  if (!isOwnOrganization(*event)) return;
  const QString read = QStringLiteral("read");
  const QString starred = QStringLiteral("starred");
  QList<MessageEntity> messages = commonState().messages;
  bool changed = false;
  for (qint64 id : event->messages) {
    const qsizetype index = indexOfMessage(messages, id);
    if (index < 0) continue;
    QStringList flags = messages[index].flags.value_or(QStringList());
    const bool add = event->op == UpdateMessageFlagsOp::add;
    if (event->flag == MessageFlag::read) {
      if (add) {
        flags.append(read);
      } else {
        flags.removeAll(read);
      }
    } else if (event->flag == MessageFlag::starred) {
      if (add) {
        flags.append(starred);
      } else {
        flags.removeOne(starred);
      }
    } else {
      // Other flags leave the message alone and do not count as a change, so an event with only
      // those emits nothing.
      continue;
    }
    messages[index] = messages[index].copyWith({.flags = std::move(flags)});
    changed = true;
  }
  if (changed) emitMessages(std::move(messages));
}

// --- paging and sending

QCoro::Task<> ChatCubitMixin::loadPageCommon(std::shared_ptr<GetMessagesUseCase> getMessages, bool older) {
  const ChatCommonState& s = commonState();
  // Nothing is loaded past an end that was already found, and an empty list has no end to continue
  // from.
  if ((older ? s.isFoundOldestMessage : s.isFoundNewestMessage) || !hasConversation()) co_return;
  const std::optional<qint64> anchorId = older ? s.firstMessageId : s.lastMessageId;
  if (!anchorId) co_return;
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  const auto organization = conversationOrganization();
  {
    ChatCommonState::Changes c;
    c.isLoadingMore = true;
    emitCommonState(c);
  }
  const auto current = [&] { return self && gen == generation(); };
  // Each load that begins must call endLoad once while its generation lasts. After a switch it
  // must not, because the counter then belongs to the new conversation.
  beginLoad();
  // Remembers that endLoad has run, so an exception from the steps after it does not lower the
  // counter twice.
  bool ended = false;
  try {
    MessagesRequestEntity request =
        pageRequest(MessageAnchor::customId(*anchorId), older ? kPageSize : 0, older ? 0 : kPageSize, false);
    auto task = getMessages->call(std::move(request));
    const MessagesResponseEntity answer = co_await std::move(task);
    if (!current()) co_return;
    const QList<MessageEntity> live = endLoad();
    ended = true;
    // An answer from another organization is ignored, but the loading mark is still taken off
    // below.
    if (!(answer.organizationId && organization && *answer.organizationId != *organization)) {
      ChatCommonState::Changes c;
      // On duplicates the first argument wins: the server's copy when loading older messages, the
      // listed copy when loading newer ones.
      c.messages = older ? mergeUniqueMessages(answer.messages, commonState().messages)
                         : mergeUniqueMessages(commonState().messages, answer.messages);
      // Live messages that came while the newest page loaded join it.
      if (!older && answer.foundNewest) c.messages = mergeUniqueMessages(*c.messages, live);
      if (older) {
        c.isFoundOldestMessage = answer.foundOldest;
      } else {
        c.isFoundNewestMessage = answer.foundNewest;
      }
      emitCommonState(c);
    }
  } catch (const std::exception& e) {
    qDebug() << "page failed:" << e.what();
    if (current() && !ended) endLoad();
  }
  // Reached after success and after a caught failure, so a failed page can be asked for again.
  // After a switch the mark is the new conversation's own.
  if (!current()) co_return;
  ChatCommonState::Changes c;
  c.isLoadingMore = false;
  emitCommonState(c);
}

QCoro::Task<> ChatCubitMixin::catchUpUnreadCommon(std::shared_ptr<GetMessagesUseCase> getMessages,
                                                  std::shared_ptr<MultiPollingService> polling) {
  const auto organization = conversationOrganization();
  if (polling && organization) {
    const auto connection = polling->connection(*organization);
    // An active connection already delivers new messages as events, so there is nothing to catch
    // up on.
    if (connection && connection->isActive()) co_return;
  }
  if (!hasConversation()) co_return;
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  MessagesRequestEntity request = unreadRequest();
  try {
    auto task = getMessages->call(std::move(request));
    const MessagesResponseEntity answer = co_await std::move(task);
    if (!self || gen != generation()) co_return;
    if (answer.organizationId && organization && *answer.organizationId != *organization) co_return;
    ChatCommonState::Changes c;
    c.messages = mergeUniqueMessages(commonState().messages, answer.messages);
    emitCommonState(c);
  } catch (...) {
    // Dropped: the live events take over again.
  }
}

void ChatCubitMixin::spawnSend(QString content, QCoro::Task<> task, const char* where) {
  auto run = [](ChatCubitMixin* mixin, QPointer<QObject> self, QString text, QCoro::Task<> send) -> QCoro::Task<> {
    try {
      co_await std::move(send);
    } catch (const std::exception& e) {
      // The mixin is a plain pointer and may be used only while the holder object is alive; a
      // failure after that is dropped.
      if (self) mixin->reportSendFailure(text, QString::fromUtf8(e.what()));
    }
  };
  spawn(run(this, holderObject(), std::move(content), std::move(task)), where);
}

QCoro::Task<std::optional<ChatCubitMixin::FirstPage>> ChatCubitMixin::firstPageCommon(
    std::shared_ptr<GetMessagesUseCase> getMessages, std::optional<qint64> firstMessageId) {
  // An empty result means that the answer no longer matters: the conversation was switched, a
  // later first load began, or another organization answered. A failure is thrown only to the load
  // that is still the latest.
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  // The generation does not change when the same conversation is loaded again, so first loads need
  // a number of their own.
  const quint64 load = ++pageLoad_;
  const auto organization = conversationOrganization();
  MessagesResponseEntity answer;
  bool started = false;
  try {
    const MessageAnchor anchor = firstMessageId ? MessageAnchor::customId(*firstMessageId) : MessageAnchor::newest();
    // Around a given message a page is asked for on both sides; from the newest one there is only
    // an older side.
    MessagesRequestEntity request = pageRequest(anchor, kPageSize, firstMessageId ? kPageSize : 0, true);
    beginLoad();
    started = true;
    auto task = getMessages->call(std::move(request));
    answer = co_await std::move(task);
  } catch (...) {
    if (!self || gen != generation()) co_return std::nullopt;
    // Ended before the load number is compared: an overtaken load of the same conversation was
    // counted too and must be taken off.
    if (started) endLoad();
    if (load != pageLoad_) co_return std::nullopt;
    throw;
  }
  if (!self || gen != generation()) co_return std::nullopt;
  const QList<MessageEntity> live = endLoad();
  if (load != pageLoad_) co_return std::nullopt;
  if (answer.organizationId && organization && *answer.organizationId != *organization) co_return std::nullopt;
  FirstPage page;
  // Only what the server sent; live messages go into the merged list beside it.
  page.answered = std::move(answer.messages);
  // Live messages of the load join a page that reaches the newest; otherwise a gap would hide.
  page.messages = answer.foundNewest ? mergeUniqueMessages(page.answered, live) : page.answered;
  page.foundOldest = answer.foundOldest;
  page.foundNewest = answer.foundNewest;
  co_return page;
}

void ChatCubitMixin::insertLiveMessage(const MessageEntity& message) {
  // Kept before the check below, because during a first load the list often does not reach the
  // newest message yet, and this copy is then the only one.
  if (loadsRunning_ > 0) liveDuringLoad_.append(message);
  const ChatCommonState& s = commonState();
  // Without the newest message listed an append would hide the gap before it.
  if (!s.isFoundNewestMessage) return;
  const qsizetype at = sortedInsertIndex(s.messages, message.id);
  if (at < 0) return;
  QList<MessageEntity> messages = s.messages;
  messages.insert(at, message);
  ChatCommonState::Changes c;
  c.messages = std::move(messages);
  emitCommonState(c);
}

// Posts a message and follows it until it is known to be posted, refused or still uncertain. The
// request runs in its own coroutine and reports to the attempt, while this one waits on the
// attempt for a limited time. It throws on refusal and on uncertainty, the latter as
// UnconfirmedSendException carrying the attempt, so that the caller can keep following it.
QCoro::Task<> ChatCubitMixin::sendCommon(std::shared_ptr<SendMessageUseCase> send, SendMessageRequestEntity request,
                                         bool withUploads, std::shared_ptr<SendAttempt> attempt) {
  QPointer<QObject> self(holderObject());
  const quint64 gen = generation();
  // The send belongs to this conversation: its pending mark and its files, until it ends.
  const auto owner = std::make_shared<QString>(conversationKey_);
  sendsRunning_.append(owner);
  refreshPending();
  if (withUploads) request.content = buildMessageContent(request.content, false);
  const QStringList linked = withUploads ? linkedUploadIds() : QStringList();
  // Marks the files as being sent before the first wait, so other code can tell them from files
  // that are free to use. Both ways out take the mark off again while the holder lives.
  for (const QString& id : linked) sendingUploads_.insert(id);
  const auto release = [this, &linked] {
    for (const QString& id : linked) sendingUploads_.remove(id);
  };
  if (!attempt) attempt = std::make_shared<SendAttempt>();
  attempt->localId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  attempt->content = request.content;
  // The message's event on this client's queue names it: a send whose answer comes
  // too late is still known to have been posted.
  std::shared_ptr<RealTimeConnection> connection;
  const auto organization = conversationOrganization();
  if (auto polling = pollingService(); polling && organization) connection = polling->connection(*organization);
  const QList<MessageEntity>& listed = commonState().messages;
  // The highest id known before sending. With 120 from the connection and 118 at the end of the
  // list it is 120, so a later search can tell this message from an older one with the same text.
  attempt->sinceId = std::max(connection ? connection->newestMessageId() : 0, listed.isEmpty() ? 0 : listed.last().id);
  if (connection && connection->queueId()) {
    request.queueId = connection->queueId();
    request.localId = attempt->localId;
    // Watching starts before the request does; an event that overtakes the answer would otherwise
    // be missed.
    attempt->watchEcho(connection);
  }
  // The request may stay open past the wait below: its answer still says what became of it.
  const SendAttempt::Timings timings = SendAttempt::timings();
  request.answerLimit = timings.answerLimit;
  auto run = [](std::shared_ptr<SendAttempt> sending, std::shared_ptr<SendMessageUseCase> useCase,
                SendMessageRequestEntity sent) -> QCoro::Task<> {
    try {
      auto task = useCase->call(std::move(sent));
      co_await std::move(task);
      sending->settle(SendAttempt::Outcome::posted);
    } catch (const HttpException& e) {
      // A failure that leaves open whether the server took the message is kept apart from a plain
      // refusal; only the former may still turn into posted.
      const auto outcome = SendAttempt::mayHaveBeenTaken(e) ? SendAttempt::Outcome::unknown : SendAttempt::Outcome::refused;
      sending->settle(outcome, std::current_exception());
    } catch (...) {
      sending->settle(SendAttempt::Outcome::refused, std::current_exception());
    }
  };
  // Spawned and not awaited, so it goes on after the waits below have run out and can still settle
  // the attempt.
  spawn(run(attempt, std::move(send), std::move(request)), "ChatCubitMixin::sendCommon");
  // Waited for, then a while longer for its event alone.
  const std::chrono::milliseconds waits[] = {timings.answerWait, timings.echoGrace};
  for (const std::chrono::milliseconds wait : waits) {
    // An attempt settled during the first wait skips the second one.
    if (!attempt->isOpen()) break;
    auto answered = awaitSignal(attempt.get(), &SendAttempt::settled, wait);
    co_await std::move(answered);
  }
  std::exception_ptr failure;
  if (attempt->isOpen()) {
    // Still unanswered: the server may post it later, and its answer or event says so.
    const HttpException timedOut(HttpException::Kind::receiveTimeout,
                                 QStringLiteral("Receive time-out after %1 ms").arg(timings.answerWait.count()), 0, {},
                                 {}, QStringLiteral("POST"));
    failure = std::make_exception_ptr(UnconfirmedSendException(timedOut, attempt));
  } else if (!attempt->isPosted()) {
    failure = attempt->failure();
    if (attempt->outcome() == SendAttempt::Outcome::unknown) {
      try {
        // Rethrown only to get the typed exception back from the pointer, as the wrapper needs the
        // HttpException. Another type keeps the original failure.
        std::rethrow_exception(failure);
      } catch (const HttpException& e) {
        failure = std::make_exception_ptr(UnconfirmedSendException(e, attempt));
      } catch (...) {
      }
    }
  }
  if (failure) {
    // The holder may have closed during the wait. Its members are then left alone, but the caller
    // still gets the exception.
    if (self) {
      release();
      endPending(sendsRunning_, owner);
      // The files stay in the composer for now and are removed later if the message turns out to
      // have been posted.
      if (attempt->outcome() != SendAttempt::Outcome::refused) forgetUploadsOnceSent(attempt, linked);
    }
    std::rethrow_exception(failure);
  }
  if (!self) co_return;
  // Sent: the files leave their conversation, whether it is open or set aside.
  release();
  forgetUploads(linked);
  endPending(sendsRunning_, owner);
  // Sent from a list that lacks the newest messages: show the newest page, where the message is.
  if (gen == generation() && !commonState().isFoundNewestMessage) {
    try {
      auto reload = loadNewestPage();
      co_await std::move(reload);
    } catch (const std::exception& e) {
      // The message is already posted, so a failed reload is only logged; throwing here would
      // report the send itself as failed.
      qDebug() << "reload after send failed:" << e.what();
    }
  }
}

// Looks for a message whose send ended in doubt. True means found, false means not among the 50
// newest own messages asked for, and no value means that the check could not be made, which must
// not be read as "not sent".
QCoro::Task<std::optional<bool>> ChatCubitMixin::findSent(QString content, qint64 sinceId, qint64 myUserId) {
  std::shared_ptr<GetMessagesUseCase> getMessages = messagesUseCase();
  if (!getMessages || !hasConversation() || myUserId < 0) co_return std::nullopt;
  static constexpr qint64 kOwnNewest = 50;
  MessagesResponseEntity answer;
  try {
    MessagesRequestEntity request = pageRequest(MessageAnchor::newest(), kOwnNewest, 0, true);
    if (!request.narrow) request.narrow.emplace();
    request.narrow->append(MessageNarrowEntity{NarrowOperator::sender, myUserId});
    // The text has to come back as it was written; rendered content would not equal what was sent.
    request.applyMarkdown = false;
    auto task = getMessages->call(std::move(request));
    answer = co_await std::move(task);
  } catch (const std::exception& e) {
    qDebug() << "sent check failed:" << e.what();
    co_return std::nullopt;
  }
  const QString wanted = content.trimmed();
  for (const MessageEntity& message : answer.messages) {
    // The id limit excludes earlier messages with the same text. With sinceId 120, an "ok" with id
    // 118 does not count and one with id 125 does. Outer white space is ignored on both sides.
    if (message.id > sinceId && message.senderId == myUserId && message.content.trimmed() == wanted) co_return true;
  }
  co_return false;
}

void ChatCubitMixin::forgetUploadsOnceSent(const std::shared_ptr<SendAttempt>& attempt, const QStringList& linked) {
  if (linked.isEmpty()) return;
  // Shared so that the handler can end its own connection. The handler holds the attempt as a
  // plain pointer, because a shared one stored in the attempt's own connection would keep it alive
  // for good.
  auto handle = std::make_shared<QMetaObject::Connection>();
  *handle = QObject::connect(attempt.get(), &SendAttempt::settled, holderObject(), [this, handle, attempt = attempt.get(), linked] {
    // A refusal ends the watch and leaves the files in place. An outcome that is still unknown
    // keeps it, since the attempt may settle again as posted.
    if (attempt->outcome() == SendAttempt::Outcome::refused) QObject::disconnect(*handle);
    if (!attempt->isPosted()) return;
    QObject::disconnect(*handle);
    forgetUploads(linked);
  });
}

// The composer counts as busy for as long as the returned token is held, and the last release ends
// it. The pointer is null, but its deleter still runs; a caller that discards the token ends the
// mark at once.
std::shared_ptr<void> ChatCubitMixin::markPending() {
  auto owner = std::make_shared<QString>(conversationKey_);
  actionsRunning_.append(owner);
  refreshPending();
  QPointer<QObject> alive(holderObject());
  return std::shared_ptr<void>(nullptr, [this, alive, owner](void*) {
    if (alive) endPending(actionsRunning_, owner);
  });
}

void ChatCubitMixin::endPending(QList<std::shared_ptr<QString>>& owners, const std::shared_ptr<QString>& owner) {
  // Compares the pointers and not the texts, so two sends of the same conversation end separately.
  owners.removeOne(owner);
  if (*owner == conversationKey_) refreshPending();
}

// Counts sends only; an action begun with markPending does not make this true.
bool ChatCubitMixin::isSendRunning() const {
  return std::any_of(sendsRunning_.cbegin(), sendsRunning_.cend(),
                     [this](const std::shared_ptr<QString>& owner) { return *owner == conversationKey_; });
}

bool ChatCubitMixin::isPending(const QString& key) const {
  const auto named = [&key](const std::shared_ptr<QString>& owner) { return *owner == key; };
  return std::any_of(sendsRunning_.cbegin(), sendsRunning_.cend(), named) ||
         std::any_of(actionsRunning_.cbegin(), actionsRunning_.cend(), named);
}

void ChatCubitMixin::refreshPending() {
  // Any one of the three reasons is enough: the mark held by setMessagePendingCommon, a running
  // send or a running action of this conversation. Ending one of them leaves the others in force.
  const bool pending = heldPending_ || isPending(conversationKey_);
  if (commonState().isMessagePending == pending) return;
  ChatCommonState::Changes c;
  c.isMessagePending = pending;
  emitCommonState(c);
}

void ChatCubitMixin::beginLoad() { ++loadsRunning_; }

// Overlapping loads share the collected messages. If two are running, the first to end gets a copy
// and leaves the list for the second, and only the last one empties it.
QList<MessageEntity> ChatCubitMixin::endLoad() {
  const QList<MessageEntity> live = liveDuringLoad_;
  if (--loadsRunning_ <= 0) {
    loadsRunning_ = 0;
    liveDuringLoad_.clear();
  }
  return live;
}

void ChatCubitMixin::setMessagePendingCommon(bool value) {
  heldPending_ = value;
  refreshPending();
}

void ChatCubitMixin::clearUploadFileErrorCommon() {
  ChatCommonState::Changes c;
  // A held empty value clears the field, whereas leaving it out would keep the error.
  c.uploadFileError.emplace(std::nullopt);
  c.uploadFileErrorName.emplace(std::nullopt);
  emitCommonState(c);
}

// Turns the attachments into maps with the type reduced to a yes or no, so that QML can read them
// without knowing the struct.
QVariantList ChatCubitMixin::editingAttachmentsList() const {
  QVariantList out;
  for (const EditingAttachment& a : commonState().editingAttachments) {
    out.append(QVariantMap{{QStringLiteral("fileName"), a.fileName},
                           {QStringLiteral("extension"), a.extension},
                           {QStringLiteral("url"), a.url},
                           {QStringLiteral("isImage"), a.type == UploadFileType::image},
                           {QStringLiteral("rawMarkdown"), a.rawMarkdown}});
  }
  return out;
}

// Compares only the fields listed here. Changes to the uploaded files or to the suggestion lists
// do not make it true, so they need a comparison of their own.
bool ChatCubitMixin::composerDiffers(const ChatCommonState& a, const ChatCommonState& b) {
  return a.isMessagePending != b.isMessagePending || a.isEdited != b.isEdited ||
         a.uploadFileError != b.uploadFileError || a.uploadFileErrorName != b.uploadFileErrorName ||
         a.editingAttachments != b.editingAttachments || a.showMentionPopup != b.showMentionPopup ||
         a.isSuggestionsPending != b.isSuggestionsPending;
}

// The messages and their end ids are left out, so a list that merely grew is no difference here.
bool ChatCubitMixin::pagingDiffers(const ChatCommonState& a, const ChatCommonState& b) {
  return a.isLoadingMore != b.isLoadingMore || a.isFoundNewestMessage != b.isFoundNewestMessage ||
         a.isFoundOldestMessage != b.isFoundOldestMessage || a.messagesError != b.messagesError ||
         a.myUserId != b.myUserId;
}
