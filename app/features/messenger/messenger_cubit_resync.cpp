// After the event queue lost events (a new queue took the place of a lost one),
// the chat list is brought back in line with the server: the newest page tells
// which listed messages were deleted, edited or moved and which people took
// another name or avatar, the unread list which were read elsewhere, the
// subscriptions which channels were joined, left, muted, renamed or recoloured,
// and the new registration's topic settings which topics were muted. Each
// difference goes through the handler of the event that was lost, so the list
// changes as if the events had come.

#include "features/messenger/messenger_cubit.h"

#include "features/messenger/messenger_folding.h"

#include "core/async/spawn.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QDebug>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// One request fetches this many messages, so held messages older than the page's first one are not
// compared unless the page reaches the oldest message.
constexpr qint64 kNewestPage = 1000;
// Also the measure of completeness in resyncAfterGap: an unread answer with fewer messages than
// this counts as the whole list.
constexpr qint64 kUnreadPage = 5000;

// Asks for up to count messages back from the newest and none after it. Without a narrow the
// request covers all conversations.
MessagesRequestEntity newestRequest(qint64 count, std::optional<QList<MessageNarrowEntity>> narrow = std::nullopt) {
  MessagesRequestEntity request;
  request.anchor = MessageAnchor::newest();
  request.narrow = std::move(narrow);
  request.numBefore = count;
  request.numAfter = 0;
  request.applyMarkdown = true;
  request.includeAnchor = true;
  return request;
}

// Builds an event with 0 as its first argument and the caller's arguments after it, then stamps
// the organization. The result points to const, so a handler cannot change it.
template <class Event, class... Args>
std::shared_ptr<const Event> lostEvent(qint64 organizationId, Args&&... args) {
  auto event = std::make_shared<Event>(0, std::forward<Args>(args)...);
  event->organizationId = organizationId;
  return event;
}

}  // namespace

using namespace messenger_folding;

// A renewed queue of an organization that is not selected is ignored, since the state compared
// here belongs to the selected one.
void MessengerCubit::onQueueRenewed(qint64 organizationId) {
  if (organizationId != selectedOrganizationId_) return;
  spawn(resyncAfterGap(), "MessengerCubit::resyncAfterGap");
}

// Runs the requests one after another and applies each answer before the next is sent. Every wait
// can outlast this object or the selected organization's data, so each is followed by a check
// before the state is touched. A stale answer ends the whole run, while a failed request only
// skips the remaining requests.
QCoro::Task<> MessengerCubit::resyncAfterGap() {
  // No first page yet: the first load brings everything.
  if (!getMessages_ || newestMessageId_ < 0) co_return;
  // Becomes null when the cubit is destroyed during a wait; from the first wait on, members are
  // reached through it rather than through this.
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  const qint64 organization = selectedOrganizationId_;
  // The pointer is tested first, so generation_ is not read from a destroyed object. A changed
  // generation_ means that the answer belongs to an earlier load.
  const auto current = [&] { return self && self->generation_ == generation; };
  // Local copies live in the coroutine's frame, so the later requests do not read members of a
  // cubit that may be gone.
  auto getMessages = getMessages_;
  auto getSubscribed = getSubscribedChannels_;
  try {
    // Deleted and edited messages among the newest.
    const MessagesRequestEntity pageRequest = newestRequest(kNewestPage);
    auto pageTask = getMessages->call(pageRequest);
    const MessagesResponseEntity page = co_await std::move(pageTask);
    // An answer that names no organization counts as -1 and is dropped like one from another
    // organization.
    if (!current() || page.organizationId.value_or(-1) != organization) co_return;
    // applyNewestPage reads the first and last message, so an empty page must not reach it.
    if (!page.messages.isEmpty()) self->applyNewestPage(page.messages, page.foundOldest);

    // Read and unread marks made elsewhere.
    const MessagesRequestEntity unreadRequest = newestRequest(
        kUnreadPage, QList<MessageNarrowEntity>{MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("unread")}});
    auto unreadTask = getMessages->call(unreadRequest);
    const MessagesResponseEntity unread = co_await std::move(unreadTask);
    if (!current() || unread.organizationId.value_or(-1) != organization) co_return;
    // With 4999 messages the list is complete even if the server did not say so. With 5000 and no
    // foundOldest, older unread messages may exist, and applyUnreadList then judges only the range
    // it was given.
    self->applyUnreadList(unread.messages, unread.foundOldest || unread.messages.size() < kUnreadPage);

    // Channel mutes and subscriptions.
    if (getSubscribed) {
      auto subscriptionsTask = getSubscribed->call();
      const QList<SubscriptionEntity> subscriptions = co_await std::move(subscriptionsTask);
      if (!current()) co_return;
      self->applySubscriptions(subscriptions);
    }
  } catch (const std::exception& error) {
    // The live events take over; the list keeps what it had.
    qWarning().noquote() << "The chat list could not be loaded again after a lost queue:" << error.what();
    // What was applied before the failure stays. The topic settings below need no request, so they
    // are still compared, provided the cubit is alive and on the same load.
    if (!current()) co_return;
  }
  // Topic mutes: the new registration's settings against the ones the list applied.
  self->applyUserTopicsSnapshot();
  // Sorted once at the end, after all the differences that were applied directly in this run.
  self->sortChats();
}

// Compares the held messages with a page that must not be empty and must run from the oldest id to
// the newest. Only ids inside the page's range are judged: for a page from 100 to 180, a held 150
// missing from it was deleted, while a held 90 or 190 says nothing.
void MessengerCubit::applyNewestPage(const QList<MessageEntity>& page, bool reachesOldest) {
  // When the page reaches the oldest message nothing can exist before it, so the lower bound drops
  // to 0 and older held messages count as deleted too.
  const qint64 oldest = reachesOldest ? 0 : page.constFirst().id;
  const qint64 newest = page.constLast().id;
  // The pointers refer to elements of page, which must stay unchanged while answered is in use,
  // also in applyMovesOfPage.
  QHash<qint64, const MessageEntity*> answered;
  for (const auto& message : page) answered.insert(message.id, &message);
  // Differences are collected first and applied after the loop, because the handlers may change
  // the very list that is being walked.
  QList<qint64> deleted;
  QList<std::pair<qint64, QString>> edited;
  for (const auto& held : state().messages) {
    if (held.id < oldest || held.id > newest) continue;
    const auto it = answered.constFind(held.id);
    if (it == answered.cend()) {
      deleted.append(held.id);
    } else if ((*it)->content != held.content) {
      edited.append({held.id, (*it)->content});
    }
  }
  for (const qint64 id : std::as_const(deleted)) {
    onDeleteEvents(lostEvent<DeleteMessageEventEntity>(selectedOrganizationId_, EventType::deleteMessage, id,
                                                       std::nullopt, std::nullopt));
  }
  for (const auto& [id, content] : std::as_const(edited)) {
    auto event = std::make_shared<UpdateMessageEventEntity>(0, EventType::updateMessage, QString(), content, id);
    event->organizationId = selectedOrganizationId_;
    event->messageIds = {id};
    // The lookup cannot give null here: an id enters edited only after it was found in answered.
    event->editTimestamp = answered.value(id)->lastEditTimestamp;
    onUpdateMessageEvents(event);
  }
  // Walks the held messages afresh, after the deletions and edits above were handled.
  applyMovesOfPage(answered, oldest, newest);
  applyPeopleOfPage(page);
}

// Finds held channel messages whose channel or topic differs on the page and sends one update
// event for each pair of old and new place. If messages 101 and 102 were both in topic "a" and are
// now in "b" of the same channel, one event carries both ids.
void MessengerCubit::applyMovesOfPage(const QHash<qint64, const MessageEntity*>& answered, qint64 oldest,
                                      qint64 newest) {
  // Channel messages filed elsewhere now, gathered by where they were and where they are.
  struct Move {
    qint64 fromChannel;
    QString fromTopic;
    qint64 toChannel;
    QString toTopic;
    QList<qint64> ids;
  };
  QList<Move> moves;
  for (const auto& held : state().messages) {
    // Direct messages have no streamId and cannot move between topics, so they are passed over.
    if (held.id < oldest || held.id > newest || !held.streamId) continue;
    const MessageEntity* now = answered.value(held.id);
    if (!now || !now->streamId) continue;
    if (*now->streamId == *held.streamId && now->subject == held.subject) continue;
    // All four values must match. Messages that left one topic for two different ones make two
    // moves.
    const auto same = [&](const Move& m) {
      return m.fromChannel == *held.streamId && m.fromTopic == held.subject && m.toChannel == *now->streamId &&
             m.toTopic == now->subject;
    };
    const auto it = std::find_if(moves.begin(), moves.end(), same);
    if (it != moves.end()) {
      it->ids.append(held.id);
    } else {
      moves.append(Move{*held.streamId, held.subject, *now->streamId, now->subject, {held.id}});
    }
  }
  // Every move holds at least one id, as it is created with the message that revealed it, so
  // constFirst below is valid.
  for (const Move& move : std::as_const(moves)) {
    // A topic the server has no message of in the page any more moved as a whole.
    bool whole = true;
    // Looks at all messages of the page, not just the held ones. A single message still in the old
    // topic turns the move into "change_one"; an absent streamId never equals a channel id, so
    // direct messages do not count.
    for (const MessageEntity* message : answered) {
      if (message->streamId == move.fromChannel && message->subject == move.fromTopic) {
        whole = false;
        break;
      }
    }
    auto event = std::make_shared<UpdateMessageEventEntity>(0, EventType::updateMessage, QString(), QString(),
                                                            move.ids.constFirst());
    event->organizationId = selectedOrganizationId_;
    // The content passed above is an empty string, so the event is marked as carrying none; a move
    // must not read as an edit to empty text.
    event->hasContent = false;
    event->messageIds = move.ids;
    event->streamId = move.fromChannel;
    // The new channel and the new topic are set only where they differ from the old. At least one
    // is set, because unchanged messages were skipped when the moves were gathered.
    if (move.toChannel != move.fromChannel) event->newStreamId = move.toChannel;
    event->origSubject = move.fromTopic;
    if (move.toTopic != move.fromTopic) event->subject = move.toTopic;
    event->propagateMode = whole ? QStringLiteral("change_all") : QStringLiteral("change_one");
    onUpdateMessageEvents(event);
  }
}

// First gathers what the page says about each person, then scans the held messages for anything
// that differs. Later messages overwrite earlier ones, so the value from the newest message on the
// page wins.
void MessengerCubit::applyPeopleOfPage(const QList<MessageEntity>& page) {
  // Each person's name and avatar as the page shows them now.
  struct Person {
    bool hasName = false;
    QString name;
    // Stays false for someone seen only as a recipient, since recipients supply just a name here.
    // Without it the empty avatar would look like a removed one.
    bool hasAvatar = false;
    QString avatar;  // empty for none
  };
  QHash<qint64, Person> people;
  for (const auto& message : page) {
    Person& sender = people[message.senderId];
    sender.hasName = true;
    sender.name = message.senderFullName;
    sender.hasAvatar = true;
    sender.avatar = message.avatarUrl.value_or(QString());
    if (!message.displayRecipient.isDirect()) continue;
    for (const auto& recipient : message.displayRecipient.recipients()) {
      Person& person = people[recipient.userId];
      person.hasName = true;
      person.name = recipient.fullName;
    }
  }
  // The people the list shows otherwise.
  QHash<qint64, std::shared_ptr<RealmUserEventEntity>> changes;
  // Returns the one event of this user, creating it on first use, so a person with hundreds of
  // differing messages still causes a single event. The reference is to the shared event itself
  // and stays valid when the hash grows.
  const auto change = [&](qint64 userId) -> RealmUserEventEntity& {
    auto& entry = changes[userId];
    if (!entry) {
      entry = std::make_shared<RealmUserEventEntity>(0, EventType::realmUser, RealmUserEventOp::update, userId);
      entry->organizationId = selectedOrganizationId_;
    }
    return *entry;
  };
  for (const auto& held : state().messages) {
    const auto it = people.constFind(held.senderId);
    if (it != people.cend()) {
      if (it->hasName && it->name != held.senderFullName) change(held.senderId).fullName = it->name;
      if (it->hasAvatar && it->avatar != held.avatarUrl.value_or(QString())) {
        RealmUserEventEntity& entry = change(held.senderId);
        entry.avatarChanged = true;
        // An empty text means no avatar. avatarChanged together with an absent avatarUrl tells a
        // removed avatar from one that was not touched.
        entry.avatarUrl = it->avatar.isEmpty() ? std::nullopt : std::optional<QString>(it->avatar);
      }
    }
    if (!held.displayRecipient.isDirect()) continue;
    for (const auto& recipient : held.displayRecipient.recipients()) {
      const auto known = people.constFind(recipient.userId);
      if (known != people.cend() && known->hasName && known->name != recipient.fullName) {
        change(recipient.userId).fullName = known->name;
      }
    }
  }
  for (const auto& event : std::as_const(changes)) onRealmUserEvents(event);
}

// Compares in both directions: held unread ids missing from the answer became read, and answered
// ids that are not held became unread. The two results are gathered from the state before any
// handler changes it.
void MessengerCubit::applyUnreadList(const QList<MessageEntity>& unread, bool complete) {
  // An incomplete answer speaks only for ids from its first message on. If it starts at 400, a
  // held 350 stays unread, while a held 420 that is missing from it becomes read.
  const qint64 oldest = complete || unread.isEmpty() ? 0 : unread.constFirst().id;
  QSet<qint64> unreadIds;
  for (const auto& message : unread) unreadIds.insert(message.id);
  QList<qint64> nowRead;
  for (const auto& held : state().unreadMessages) {
    if (held.id >= oldest && !unreadIds.contains(held.id)) nowRead.append(held.id);
  }
  // Messages still unread that the list counts as read (marked unread elsewhere).
  QList<qint64> nowUnread;
  QList<MessageEntity> unknown;
  QSet<qint64> heldUnread;
  for (const auto& held : state().unreadMessages) heldUnread.insert(held.id);
  for (const auto& message : unread) {
    // Ids past newestMessageId_ are skipped, so this pass adds nothing newer than the list has
    // reached.
    if (heldUnread.contains(message.id) || message.id > newestMessageId_) continue;
    // A loaded message only needs its flag changed. One that is not loaded has to be added whole,
    // from the answer itself.
    if (messageIndex(state(), message.id) >= 0) {
      nowUnread.append(message.id);
    } else {
      unknown.append(message);
    }
  }
  if (!nowRead.isEmpty()) {
    onMessageFlagsEvents(lostEvent<UpdateMessageFlagsEventEntity>(
        selectedOrganizationId_, EventType::updateMessageFlags, UpdateMessageFlagsOp::add, MessageFlag::read, nowRead, false));
  }
  if (!nowUnread.isEmpty()) {
    onMessageFlagsEvents(lostEvent<UpdateMessageFlagsEventEntity>(selectedOrganizationId_, EventType::updateMessageFlags,
                                                                  UpdateMessageFlagsOp::remove, MessageFlag::read,
                                                                  nowUnread, false));
  }
  // Runs before the emptiness test because it may take messages out of the list.
  dropUnsubscribed(unknown);
  if (!unknown.isEmpty()) {
    mutateState([&](MessengerState& s) {
      for (const auto& message : std::as_const(unknown)) addUnread(s, message);
      foldMessages(s, unknown);
    });
  }
}

// Works in a fixed order: removals and renames compare with the old state, then the stored
// subscriptions are replaced, and finally chats are added for channels that still have none.
void MessengerCubit::applySubscriptions(const QList<SubscriptionEntity>& subscriptions) {
  // Serves both as the mute setting for each channel and as the set of channels that are still
  // subscribed.
  QHash<qint64, bool> muted;
  for (const auto& subscription : subscriptions) muted.insert(subscription.streamId, subscription.isMuted);
  // Channels left or deleted elsewhere leave the list.
  QList<qint64> left;
  for (const auto& held : state().subscribedChannels) {
    if (!muted.contains(held.streamId)) left.append(held.streamId);
  }
  // Called after the loop, so subscribedChannels does not change while it is being read.
  if (!left.isEmpty()) removeChannels(left);
  // Channels renamed elsewhere.
  for (const auto& subscription : subscriptions) {
    // Looked up anew for each subscription, because the handler of an earlier rename may have
    // changed the chats. A channel without a chat is left to the last loop.
    const qsizetype index = channelChatIndex(state(), subscription.streamId);
    if (index < 0 || state().chats[index].displayTitle == subscription.name) continue;
    auto event = std::make_shared<StreamEventEntity>(0, EventType::stream, StreamEventOp::update);
    event->organizationId = selectedOrganizationId_;
    event->streamIds = {subscription.streamId};
    event->property = QStringLiteral("name");
    event->value = subscription.name;
    onStreamEvents(event);
  }
  QHash<qint64, const SubscriptionEntity*> byId;
  for (const auto& subscription : subscriptions) byId.insert(subscription.streamId, &subscription);
  mutateState([&](MessengerState& s) {
    s.subscribedChannels = subscriptions;
    for (auto& chat : s.chats) {
      if (chat.type != ChatType::channel || !chat.channelId) continue;
      const auto it = muted.constFind(*chat.channelId);
      if (it != muted.cend() && chat.isMuted != *it) chat.isMuted = *it;
      // Colours (the description lives in the subscription itself).
      const SubscriptionEntity* subscription = byId.value(*chat.channelId);
      if (subscription && chat.colorString != subscription->color) chat.colorString = subscription->color;
    }
    // selectedChat is a copy of its own, so a colour set on the entry in chats does not reach it.
    if (s.selectedChat && s.selectedChat->channelId) {
      const SubscriptionEntity* subscription = byId.value(*s.selectedChat->channelId);
      if (subscription) s.selectedChat->colorString = subscription->color;
    }
  });
  // Channels subscribed elsewhere join the list, also one deleted earlier and now listed again
  // (unarchived), which brings its unread messages back.
  for (const auto& subscription : subscriptions) {
    // The mark is removed before the test below, so a channel that already has a chat loses it
    // too. The result tells whether the channel had been deleted.
    const bool back = deletedChannels_.remove(subscription.streamId);
    if (channelChatIndex(state(), subscription.streamId) >= 0) continue;
    if (back) {
      spawn(addChannelBack(subscription.streamId), "MessengerCubit channel back during a gap");
    } else {
      spawn(addChannelById(subscription.streamId), "MessengerCubit channel subscribed during a gap");
    }
  }
}

// Compares two lists of topic settings and sends an event only for the differences. If "a" was
// muted before and both "a" and "b" are muted now, only "b" causes one.
void MessengerCubit::applyUserTopicsSnapshot() {
  // A copy, so that the second loop still sees the old settings after the handler has run.
  const QList<UserTopicEntity> before = userTopics_;
  const QList<UserTopicEntity> after = currentUserTopics();
  // A setting is identified by channel and topic name together, as two channels may have topics of
  // the same name. The pointer returned is into the list that was passed.
  const auto find = [](const QList<UserTopicEntity>& list, const UserTopicEntity& entry) -> const UserTopicEntity* {
    for (const auto& other : list) {
      if (other.streamId == entry.streamId && other.topicName == entry.topicName) return &other;
    }
    return nullptr;
  };
  const auto apply = [&](const UserTopicEntity& entry, TopicVisibilityPolicy policy) {
    onUserTopicEvents(lostEvent<UserTopicEventEntity>(selectedOrganizationId_, EventType::userTopic, entry.streamId,
                                                      entry.topicName, policy));
  };
  for (const auto& entry : after) {
    const UserTopicEntity* old = find(before, entry);
    if (!old || old->visibilityPolicy != entry.visibilityPolicy) apply(entry, entry.visibilityPolicy);
  }
  // A setting that is gone from the new list was reset, so its topic goes back to the policy none.
  for (const auto& entry : before) {
    if (!find(after, entry)) apply(entry, TopicVisibilityPolicy::none);
  }
}
