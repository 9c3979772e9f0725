/*
 * Loads messages from the server and folds them into the chat list: a first page with the
 * subscriptions, a bounded walk back through history, the unread messages, a catch-up after a lost
 * connection, and single channels. getInitialMessages has to succeed first, because it sets the
 * oldest and newest ids from which the walk back and the catch-up continue. Each loader notes
 * generation_ and holds a QPointer before it waits, and gives up if the cubit is gone or the
 * generation has changed. A failed request is caught in the loader, so the list keeps what it had.
 */
#include "features/messenger/messenger_cubit.h"

#include "core/async/signal_wait.h"

#include "features/messenger/messenger_folding.h"

#include "core/async/spawn.h"
#include "core/config/app_constants.h"
#include "core/utils/freed_memory.h"
#include "core/utils/list_room.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace {

// Pages the walk back may fold after the first page. At 5000 messages asked for per page, that is
// up to 25000 on top of the first 1000.
constexpr int kLazyPageLimit = 5;

// Loads that start from "newest" include the anchor. Loads that continue from a known id leave it
// out, since that message has been received already. Without a narrow the request is not limited
// to a channel or a filter.
MessagesRequestEntity pageRequest(MessageAnchor anchor, qint64 numBefore, qint64 numAfter, bool includeAnchor,
                                  std::optional<QList<MessageNarrowEntity>> narrow = std::nullopt) {
  MessagesRequestEntity request;
  request.anchor = anchor;
  request.narrow = std::move(narrow);
  request.numBefore = numBefore;
  request.numAfter = numAfter;
  request.applyMarkdown = true;
  request.includeAnchor = includeAnchor;
  return request;
}

}  // namespace

using namespace messenger_folding;

// ---- loading ----

void MessengerCubit::dropUnsubscribed(QList<MessageEntity>& messages) const {
  // Until the server has answered, the subscription list says nothing, and filtering by it could
  // drop every channel message.
  if (!subscriptionsKnown_) return;
  QSet<qint64> subscribed;
  for (const auto& subscription : state().subscribedChannels) subscribed.insert(subscription.streamId);
  // Messages without a streamId are not from a channel and stay.
  messages.removeIf([&](const MessageEntity& m) { return m.streamId && !subscribed.contains(*m.streamId); });
}

// The counterpart of dropUnsubscribed for what is already in the list. It works on the state
// passed in, because it runs inside a mutation.
void MessengerCubit::pruneUnsubscribed(MessengerState& s) {
  QSet<qint64> subscribed;
  for (const auto& subscription : s.subscribedChannels) subscribed.insert(subscription.streamId);
  const auto outside = [&](const MessageEntity& m) { return m.streamId && !subscribed.contains(*m.streamId); };
  // The lists can only shrink here, so one sum is enough to tell whether anything went. With 40
  // chats, 1000 messages and 12 unread the sum is 1052; any lower result means positions have
  // shifted and the indexes must be rebuilt.
  const auto before = s.chats.size() + s.messages.size() + s.unreadMessages.size();
  s.messages.removeIf(outside);
  s.unreadMessages.removeIf(outside);
  s.chats.removeIf([&](const ChatEntity& chat) {
    return chat.type == ChatType::channel && chat.channelId && !subscribed.contains(*chat.channelId);
  });
  if (s.chats.size() + s.messages.size() + s.unreadMessages.size() != before) invalidateIndexes();
}

// Runs in a fixed order: subscriptions are applied and the list pruned, the page is filtered,
// merged and folded, then the pinned chats are fetched and the list sorted. The page count of the
// walk back starts again from zero.
QCoro::Task<> MessengerCubit::getInitialMessages() {
  if (!getMessages_) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  lazyLoadPage_ = 0;
  setFirstPageFailed(false);
  auto getMessages = getMessages_;
  auto getSubscribed = getSubscribedChannels_;
  try {
    const MessagesRequestEntity request = pageRequest(MessageAnchor::newest(), 1000, 0, true);
    // The subscriptions are asked for beside the page, not after it.
    auto pageTask = getMessages->call(request);
    // Optional because the use case may not be set. In that case nothing is filtered and
    // subscriptionsKnown_ is left as it was.
    std::optional<QCoro::Task<QList<SubscriptionEntity>>> subscriptionsTask;
    if (getSubscribed) subscriptionsTask.emplace(getSubscribed->call());
    MessagesResponseEntity page = co_await std::move(pageTask);
    QList<SubscriptionEntity> subscriptions;
    if (subscriptionsTask) subscriptions = co_await std::move(*subscriptionsTask);
    if (!self || self->generation_ != generation) co_return;
    // An answer that names no organization counts as -1, so it is not taken for the selected one.
    if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
    self->setFirstPageFailed(false);
    if (getSubscribed) {
      // A channel left elsewhere does not come back from its history (nor from unread
      // messages listed before this answer).
      self->subscriptionsKnown_ = true;
      self->mutateState([&](MessengerState& s) {
        s.subscribedChannels = subscriptions;
        self->pruneUnsubscribed(s);
      });
      self->dropUnsubscribed(page.messages);
    }
    if (page.messages.isEmpty()) co_return;
    // A page runs from oldest to newest, so its two ends give the anchors for the walk back and
    // for the catch-up.
    self->oldestMessageId_ = page.messages.constFirst().id;
    self->newestMessageId_ = page.messages.constLast().id;
    self->hasOldestAnchor_ = true;
    self->mutateState([&](MessengerState& s) {
      // Live messages that came before the page stay behind it.
      QList<MessageEntity> messages = page.messages;
      if (!s.messages.isEmpty()) {
        QSet<qint64> inPage;
        for (const auto& message : std::as_const(page.messages)) inPage.insert(message.id);
        for (const auto& message : std::as_const(s.messages)) {
          if (!inPage.contains(message.id)) messages.append(message);
        }
      }
      s.messages = std::move(messages);
      s.foundOldestMessage = page.foundOldest;
      s.subscribedChannels = std::move(subscriptions);
    });
    // Folds the page alone, after the merge has put its messages into the state. The live messages
    // kept behind it are not folded here.
    self->mutateState([&](MessengerState& s) { self->foldMessages(s, page.messages); });
    auto pinsTask = self->getPinnedChats();
    co_await std::move(pinsTask);
    if (!self || self->generation_ != generation) co_return;
    self->sortChats();
  } catch (const std::exception&) {
    // The list keeps what it had; the screen says so and offers to ask again.
    if (self && self->generation_ == generation && !self->hasOldestAnchor_) self->setFirstPageFailed(true);
  }
}

// The pages, parse trees and scratch a load freed go back to the system once the
// program is idle; a walk that starts again soon keeps them.
void MessengerCubit::releaseFreedMemory() { freed_memory::release(); }

int MessengerCubit::freedMemoryReleases() { return freed_memory::releases(); }

bool MessengerCubit::releasingFreedMemory() { return freed_memory::releasing(); }

// Loads the folders and the first page for an organization ahead of time, so that awaitWarmUp can
// wait for that work instead of repeating it. A second call for the same organization and
// generation does nothing.
void MessengerCubit::warmUp(qint64 organizationId) {
  if (hasWarmUp(organizationId)) return;
  syncSelectedOrganization(organizationId);
  // Taken after the organization is synced, so that the key holds the generation the loads will
  // run under.
  warmUp_ = std::make_pair(organizationId, generation_);
  warmUpDone_ = false;
  // The cubit and the key are passed as parameters, not captured. A coroutine copies its
  // parameters into its frame, while captures would die with the lambda when warmUp returns.
  auto run = [](QPointer<MessengerCubit> self, std::pair<qint64, quint64> key) -> QCoro::Task<> {
    // Both tasks are created before either is awaited, so the two loads run side by side.
    auto folders = self->loadFolders();
    auto messages = self->getInitialMessages();
    co_await std::move(folders);
    co_await std::move(messages);
    // Another warm-up may have started, or this one been given up, while the loads ran. Only the
    // run whose key is still current may report its end.
    if (!self || self->warmUp_ != key) co_return;
    self->warmUpDone_ = true;
    // A failed first page is not the home's to take over: the home asks for it again.
    if (self->firstPageFailed_) self->warmUp_.reset();
    Q_EMIT self->warmUpEnded();
  };
  spawn(run(this, *warmUp_), "MessengerCubit::warmUp");
}

// The organization alone is not enough. A warm-up of organization 3 under generation 8 no longer
// counts once the generation is 9, because its loads discard their answers.
bool MessengerCubit::hasWarmUp(qint64 organizationId) const {
  return warmUp_ && warmUp_->first == organizationId && warmUp_->second == generation_ &&
         organizationId == selectedOrganizationId_;
}

// Returns at once when there is no warm-up or it has already ended.
QCoro::Task<> MessengerCubit::awaitWarmUp() {
  if (!warmUp_ || warmUpDone_) co_return;
  // Copied, because warmUp_ may be reset or replaced during the wait.
  const auto key = *warmUp_;
  QPointer<MessengerCubit> self(this);
  // The condition is tested again after each signal, so the wait also ends when the warm-up was
  // cleared or replaced, or the cubit destroyed.
  while (self && self->warmUp_ == key && !self->warmUpDone_) {
    auto ended = awaitSignal(self.data(), &MessengerCubit::warmUpEnded);
    co_await std::move(ended);
  }
  // Taken over once: a later load (Retry, a new sign-in) asks the server again.
  if (self && self->warmUp_ == key) self->warmUp_.reset();
}

// Walks back through history one page at a time, each anchored at the oldest id seen so far. It
// ends when the server reports the oldest message, the page limit is reached or a request fails.
// foundOldestMessage therefore means that the walk is over, not that the whole history is loaded.
QCoro::Task<> MessengerCubit::lazyLoadAllMessages() {
  if (!getMessages_) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  // Without a first page there is nowhere to walk back from: the first page is asked
  // for again (anchor "newest"), never the history from its start.
  if (firstPageFailed_) co_return;
  // With no anchor the flag is set up front, so the loop goes straight to its closing branch
  // without a request.
  if (!hasOldestAnchor_) mutateState([](MessengerState& s) { s.foundOldestMessage = true; });
  while (true) {
    if (self->state().foundOldestMessage || self->lazyLoadPage_ >= kLazyPageLimit) {
      self->mutateState([](MessengerState& s) {
        s.foundOldestMessage = true;
        // The walk is over: the chat and unread lists give back the room made for pages
        // that did not come.
        list_room::giveBackRoom(s.chats);
        list_room::giveBackRoom(s.unreadMessages);
      });
      // The pages, their parse trees and what folding them made are gone now.
      self->foldScratch_ = {};
      self->historyWalkEnded_ = true;
      releaseFreedMemory();
      co_return;
    }
    try {
      const MessagesRequestEntity request =
          pageRequest(MessageAnchor::customId(self->oldestMessageId_), 5000, 0, false);
      auto pageTask = getMessages->call(request);
      MessagesResponseEntity page = co_await std::move(pageTask);
      if (!self || self->generation_ != generation) co_return;
      if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
      // An empty page has no first message to continue from. Throwing sends it to the handler
      // below, which ends the walk.
      if (page.messages.isEmpty()) throw std::runtime_error("empty page");
      // Taken before the filter. Even if every message of the page is from channels the user has
      // left, the next request starts further back and does not ask for the same page again.
      self->oldestMessageId_ = page.messages.constFirst().id;
      self->dropUnsubscribed(page.messages);
      self->mutateState([&](MessengerState& s) {
        // Only the new page is folded: it is older than everything folded so far.
        const qsizetype pages = s.messages.pageCount();
        self->appendOlderMessages(s, std::move(page.messages));
        std::span<const MessageEntity> added;
        // If the page count did not grow, nothing was added, and the fold runs on an empty span.
        if (s.messages.pageCount() > pages) added = s.messages.page(pages);
        // How many more pages may follow: 4 on the first page of the walk (5 - 0 - 1), 0 on the
        // fifth or as soon as the server has reached the oldest message.
        const int pagesAhead = page.foundOldest ? 0 : kLazyPageLimit - self->lazyLoadPage_ - 1;
        self->foldMessages(s, added, true, pagesAhead);
        s.foundOldestMessage = page.foundOldest;
      });
      auto pinsTask = self->getPinnedChats();
      co_await std::move(pinsTask);
      if (!self || self->generation_ != generation) co_return;
      self->sortChats();
      ++self->lazyLoadPage_;
    } catch (const std::exception&) {
      if (self && self->generation_ == generation) {
        self->mutateState([](MessengerState& s) { s.foundOldestMessage = true; });
      }
      co_return;
    }
  }
}

// Fetches up to 5000 unread messages whatever their age, so that chats and topics can count
// messages which the history pages have not reached.
QCoro::Task<> MessengerCubit::getUnreadMessages() {
  if (!getMessages_) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  try {
    const MessagesRequestEntity request = pageRequest(
        MessageAnchor::newest(), 5000, 0, true,
        QList<MessageNarrowEntity>{MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("unread")}});
    auto pageTask = getMessages->call(request);
    MessagesResponseEntity page = co_await std::move(pageTask);
    if (!self || self->generation_ != generation) co_return;
    if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
    self->dropUnsubscribed(page.messages);
    // Also true when all unread messages were in channels the user has left, since the filter has
    // already run.
    if (page.messages.isEmpty()) {
      // Nothing is unread: every badge goes, topics' and folders' too.
      self->mutateState([&](MessengerState& s) {
        for (auto& chat : s.chats) {
          if (!chat.unreadMessages.isEmpty()) chat.unreadMessages.clear();
          if (chat.topics) {
            for (auto& topic : *chat.topics) topic.unreadMessages.clear();
          }
        }
        s.unreadMessages.clear();
      });
      co_return;
    }
    self->mutateState([&](MessengerState& s) {
      for (const auto& message : std::as_const(page.messages)) self->addUnread(s, message);
    });
    self->mutateState([&](MessengerState& s) {
      // A copy, because the fold writes to the same state it would otherwise be reading from.
      const QList<MessageEntity> unread = s.unreadMessages;
      self->foldMessages(s, unread);
    });
    self->sortChats();
  } catch (const std::exception&) {
  }
}

// Fetches what was sent while no events came in. With an active connection there is nothing to do,
// as that connection delivers new messages.
QCoro::Task<> MessengerCubit::getMessagesAfterLoseConnection() {
  if (!getMessages_) co_return;
  if (multiPollingService_ && AppConstants::selectedOrganizationId) {
    const auto connection = multiPollingService_->connection(*AppConstants::selectedOrganizationId);
    if (connection && connection->isActive()) co_return;
  }
  // No first page yet: nothing to catch up from.
  if (newestMessageId_ < 0) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  try {
    const MessagesRequestEntity request = pageRequest(MessageAnchor::customId(newestMessageId_), 0, 5000, false);
    auto pageTask = getMessages->call(request);
    MessagesResponseEntity page = co_await std::move(pageTask);
    if (!self || self->generation_ != generation) co_return;
    if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
    if (page.messages.isEmpty()) co_return;
    // Moved on before the filter, so that messages dropped by it are not fetched again at the next
    // catch-up.
    self->newestMessageId_ = page.messages.constLast().id;
    self->dropUnsubscribed(page.messages);
    self->mutateState([&](MessengerState& s) {
      for (const auto& message : std::as_const(page.messages)) {
        // A message may have arrived by another way during the request; the check keeps it from
        // being listed twice.
        if (self->messageIndex(s, message.id) < 0) self->appendMessage(s, message);
      }
    });
    self->mutateState([&](MessengerState& s) {
      const PagedList<MessageEntity> all = s.messages;
      self->foldMessages(s, all);
    });
    self->sortChats();
  } catch (const std::exception&) {
  }
}

// Asks for the channel's newest message only, which is enough for the fold to make its chat. A
// channel that already has a chat costs no request.
QCoro::Task<> MessengerCubit::addChannelById(qint64 channelId) {
  if (!getMessages_) co_return;
  if (channelChatIndex(state(), channelId) >= 0) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  try {
    const MessagesRequestEntity request =
        pageRequest(MessageAnchor::newest(), 1, 0, true,
                    QList<MessageNarrowEntity>{MessageNarrowEntity{NarrowOperator::channel, channelId}});
    auto pageTask = getMessages->call(request);
    MessagesResponseEntity page = co_await std::move(pageTask);
    if (!self || self->generation_ != generation) co_return;
    // A channel without messages gets no chat. One deleted while the request ran stays out.
    if (page.messages.isEmpty() || self->deletedChannels_.contains(channelId)) co_return;
    self->mutateState([&](MessengerState& s) { self->foldMessages(s, page.messages); });
    self->sortChats();
  } catch (const std::exception&) {
  }
}

// Restores a channel in two steps, the chat first and then its unread messages. The chat may
// already exist; its unread messages are fetched all the same.
QCoro::Task<> MessengerCubit::addChannelBack(qint64 channelId) {
  if (!getMessages_) co_return;
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getMessages = getMessages_;
  auto adding = addChannelById(channelId);
  co_await std::move(adding);
  // addChannelById swallows its errors and returns nothing, so the presence of the chat is the
  // only sign that it worked.
  if (!self || self->generation_ != generation || self->channelChatIndex(self->state(), channelId) < 0) co_return;
  try {
    const MessagesRequestEntity request =
        pageRequest(MessageAnchor::newest(), 5000, 0, true,
                    QList<MessageNarrowEntity>{MessageNarrowEntity{NarrowOperator::channel, channelId},
                                               MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("unread")}});
    auto pageTask = getMessages->call(request);
    MessagesResponseEntity page = co_await std::move(pageTask);
    if (!self || self->generation_ != generation) co_return;
    if (page.organizationId.value_or(-1) != self->selectedOrganizationId_) co_return;
    if (self->deletedChannels_.contains(channelId)) co_return;
    self->dropUnsubscribed(page.messages);
    if (page.messages.isEmpty()) co_return;
    self->mutateState([&](MessengerState& s) {
      // The unread messages enter the state before they are folded, as in getUnreadMessages.
      for (const auto& message : std::as_const(page.messages)) self->addUnread(s, message);
    });
    self->mutateState([&](MessengerState& s) { self->foldMessages(s, page.messages); });
    self->sortChats();
  } catch (const std::exception&) {
  }
}
