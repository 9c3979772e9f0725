/*
 * Keeps the paged message lists behind the starred, mentions and reactions pages. The base class
 * runs the loads: it takes the terms from the subclass's narrow(), fetches a page, merges it into
 * the state and emits the result. Starred and mentions lists also patch that state from polling
 * events between loads. Since a load suspends while it waits, it notes generation_ first and drops
 * its answer if close() or an organization switch has raised the number meanwhile.
 */
#include "features/activity/activity_list_cubit.h"

#include "core/config/app_constants.h"
#include "features/conversation/chat_cubit_mixin.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "domain/real_time_events/entities/event_entities.h"
#include "services/real_time/multi_polling_service.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

ActivityListCubit::ActivityListCubit(std::shared_ptr<GetMessagesUseCase> getMessages, QObject* parent)
    : Cubit<ActivityListState>(ActivityListState{}, parent),
      getMessages_(std::move(getMessages)),
      organization_(AppConstants::selectedOrganizationId) {}

ActivityListCubit::~ActivityListCubit() {
  for (const auto& c : subscriptions_) disconnect(c);
}

void ActivityListCubit::close() {
  // The list is emptied as it is taken, so a second close() or the destructor finds nothing left
  // to disconnect.
  for (const auto& c : std::exchange(subscriptions_, {})) disconnect(c);
  // A load still waiting for its answer now holds an older number and ends without emitting into
  // the closed holder.
  ++generation_;
  Cubit<ActivityListState>::close();
}

bool ActivityListCubit::isShown(const EventEntity& event) const {
  // The last comparison covers the time after a switch when no load has run yet: organization_
  // still names the earlier organization, and its events must no longer change the list.
  return organization_ && event.organizationId == *organization_ &&
         AppConstants::selectedOrganizationId == organization_;
}

bool ActivityListCubit::followSelectedOrganization() {
  if (AppConstants::selectedOrganizationId == organization_) return false;
  organization_ = AppConstants::selectedOrganizationId;
  // Raised together with the reset, so a page requested for the earlier organization cannot land
  // in the new list. The fresh state also clears isLoadingMore, which the dropped load will not do
  // itself.
  ++generation_;
  emitState(ActivityListState{});
  return true;
}

bool ActivityListCubit::isCurrent(quint64 generation, const std::optional<MessagesResponseEntity>& answer) const {
  if (isClosed() || generation != generation_ || AppConstants::selectedOrganizationId != organization_) return false;
  // A failed load (no answer) and an answer that names no organization both pass; only an answer
  // naming a different one is refused.
  return !answer || !answer->organizationId || answer->organizationId == organization_;
}

QCoro::Task<std::optional<MessagesResponseEntity>> ActivityListCubit::fetch(qint64 anchorId, bool newest,
                                                                           QList<MessageNarrowEntity> narrow) {
  MessagesRequestEntity request;
  request.anchor = newest ? MessageAnchor::newest() : MessageAnchor::customId(anchorId);
  request.narrow = std::move(narrow);
  // The page reaches backwards from the anchor and contains it, so an older page can repeat a
  // message already listed; loadMoreMessages() filters that out.
  request.numBefore = kPageSize;
  request.numAfter = 0;
  request.applyMarkdown = true;
  request.includeAnchor = true;
  try {
    // The local copy keeps the use case alive while the request runs, even if this object is
    // destroyed. Nothing after the co_await touches a member.
    auto useCase = getMessages_;
    auto task = useCase->call(std::move(request));
    MessagesResponseEntity answer = co_await std::move(task);
    co_return answer;
  } catch (const std::exception& e) {
    qDebug() << "activity list: loading failed:" << e.what();
  }
  co_return std::nullopt;
}

QCoro::Task<> ActivityListCubit::getMessages() {
  if (isClosed()) co_return;
  followSelectedOrganization();
  auto terms = narrow();
  if (!terms) co_return;
  QPointer<ActivityListCubit> self(this);
  const quint64 gen = generation_;
  auto task = fetch(0, true, std::move(*terms));
  const std::optional<MessagesResponseEntity> answer = co_await std::move(task);
  // The pointer is tested first, because the holder may have been destroyed during the wait and
  // isCurrent() needs a live object.
  if (!self || gen != generation_) co_return;
  if (!answer || !isCurrent(gen, answer) || answer->messages.isEmpty()) co_return;
  // Messages that arrived live during the load stay listed.
  QList<MessageEntity> messages = ChatCubitMixin::mergeUniqueMessages(answer->messages, state().messages);
  ActivityListState::Changes c;
  // Read before the list is moved away on the next line. It becomes the anchor from which
  // loadMoreMessages() continues.
  c.lastMessageId = messages.first().id;
  c.messages = std::move(messages);
  emitState(state().copyWith(c));
}

QCoro::Task<> ActivityListCubit::loadMoreMessages() {
  if (isClosed()) co_return;
  // The switch has emptied the list, so there is no oldest message to continue from and the newest
  // page is loaded instead.
  if (followSelectedOrganization()) {
    auto task = getMessages();
    co_await std::move(task);
    co_return;
  }
  if (state().isAllLoaded || state().isLoadingMore) co_return;
  auto terms = narrow();
  if (!terms) co_return;
  QPointer<ActivityListCubit> self(this);
  const quint64 gen = generation_;
  {
    ActivityListState::Changes c;
    // Emitted before the request starts, so a second call during the wait returns at the check
    // above.
    c.isLoadingMore = true;
    emitState(state().copyWith(c));
  }
  auto task = fetch(state().lastMessageId.value_or(0), false, std::move(*terms));
  const std::optional<MessagesResponseEntity> answer = co_await std::move(task);
  if (!self || gen != generation_) co_return;
  ActivityListState::Changes c;
  // Cleared after a failure too; otherwise the check at the top would block later attempts.
  c.isLoadingMore = false;
  if (answer && isCurrent(gen, answer)) {
    if (!answer->messages.isEmpty()) {
      // Collected after the wait, so it includes messages that arrived live meanwhile. With 50 and
      // 60 listed and an answer of 40 and 50, only 40 is put in front: the list becomes 40, 50, 60
      // and the next anchor is 40.
      QSet<qint64> listed;
      listed.reserve(state().messages.size());
      for (const MessageEntity& m : state().messages) listed.insert(m.id);
      QList<MessageEntity> messages;
      messages.reserve(answer->messages.size() + state().messages.size());
      for (const MessageEntity& m : answer->messages) {
        if (!listed.contains(m.id)) messages.append(m);
      }
      messages.append(state().messages);
      c.messages = std::move(messages);
      c.lastMessageId = answer->messages.first().id;
    }
    // Also from a page without messages, so a list whose anchor left the narrow stops asking.
    c.isAllLoaded = answer->foundOldest;
  }
  emitState(state().copyWith(c));
}

// --- starred

StarredCubit::StarredCubit(std::shared_ptr<GetMessagesUseCase> getMessages, std::shared_ptr<MultiPollingService> polling,
                           QObject* parent)
    : ActivityListCubit(std::move(getMessages), parent), polling_(std::move(polling)) {
  // Without a polling service the list still loads but gets no live changes.
  if (polling_) {
    listen(connect(polling_.get(), &MultiPollingService::messageFlagsEventsStream, this,
                   [this](const auto& event) { onMessageFlagsEvents(event); }));
  }
}

std::optional<QList<MessageNarrowEntity>> StarredCubit::narrow() const {
  return QList<MessageNarrowEntity>{{NarrowOperator::isFilter, QStringLiteral("starred")}};
}

void StarredCubit::onMessageFlagsEvents(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  if (!event || event->flag != MessageFlag::starred || !isShown(*event)) return;
  const QString starred = QStringLiteral("starred");
  QList<MessageEntity> messages = state().messages;
  bool changed = false;
  // Iterating by mutable reference detaches this copy from the state's list, so the state stays
  // untouched until emitState().
  for (MessageEntity& m : messages) {
    if (!event->messages.contains(m.id)) continue;
    QStringList flags = m.flags.value_or(QStringList());
    if (event->op == UpdateMessageFlagsOp::add) {
      if (flags.contains(starred)) continue;
      flags.append(starred);
    } else {
      // Every operation other than add counts as a removal. removeAll() returns how many entries
      // it took out, and zero means this message needs no change.
      if (!flags.removeAll(starred)) continue;
    }
    m = m.copyWith({.flags = flags});
    changed = true;
  }
  if (!changed) return;
  ActivityListState::Changes c;
  c.messages = std::move(messages);
  emitState(state().copyWith(c));
}

// --- mentions

MentionsCubit::MentionsCubit(std::shared_ptr<GetMessagesUseCase> getMessages, std::shared_ptr<MultiPollingService> polling,
                             QObject* parent)
    : ActivityListCubit(std::move(getMessages), parent), polling_(std::move(polling)) {
  if (polling_) {
    listen(connect(polling_.get(), &MultiPollingService::messageEventsStream, this,
                   [this](const auto& event) { onMessageEvent(event); }));
  }
}

std::optional<QList<MessageNarrowEntity>> MentionsCubit::narrow() const {
  return QList<MessageNarrowEntity>{{NarrowOperator::isFilter, QStringLiteral("mentioned")}};
}

void MentionsCubit::onMessageEvent(const std::shared_ptr<const MessageEventEntity>& event) {
  if (!event || !event->flags.contains(QStringLiteral("mentioned")) || !isShown(*event)) return;
  // A loaded page may already hold the message the event announces; the id check keeps it from
  // being listed twice.
  for (const MessageEntity& m : state().messages) {
    if (m.id == event->message.id) return;
  }
  // lastMessageId stays as it was: the new message joins at the newest end and does not move the
  // anchor for older pages.
  ActivityListState::Changes c;
  QList<MessageEntity> messages = state().messages;
  messages.append(event->message);
  c.messages = std::move(messages);
  emitState(state().copyWith(c));
}

// --- reactions

ReactionsCubit::ReactionsCubit(std::shared_ptr<GetMessagesUseCase> getMessages, QObject* parent)
    : ActivityListCubit(std::move(getMessages), parent) {}

std::optional<QList<MessageNarrowEntity>> ReactionsCubit::narrow() const {
  // With no terms, both loads return before sending a request or changing the loading flag.
  if (!userId_ || *userId_ < 0) return std::nullopt;
  return QList<MessageNarrowEntity>{{NarrowOperator::has, QStringLiteral("reaction")},
                                    {NarrowOperator::sender, *userId_}};
}

QCoro::Task<> ReactionsCubit::getMessages(qint64 userId) {
  // Stored before the load, because narrow() reads it there. A negative id is not stored, so one
  // given earlier stays in force.
  if (userId >= 0) userId_ = userId;
  auto task = getMessages();
  co_await std::move(task);
}

QCoro::Task<> ReactionsCubit::loadMoreMessages(qint64 userId) {
  if (userId >= 0) userId_ = userId;
  auto task = loadMoreMessages();
  co_await std::move(task);
}
