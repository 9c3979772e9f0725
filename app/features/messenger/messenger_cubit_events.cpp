/*
 * Applies live server events to the messenger state: new messages, flag changes, deletions, edits,
 * subscriptions and topic visibility. Each handler first drops an event whose organizationId is
 * not the selected one, then finds the affected rows by position, where a negative index means not
 * held, and changes them inside mutateState. One message can be present in messages, in
 * unreadMessages and, by id, in the unread sets of its chat and topic, so a change to its read
 * state has to reach all of these places. Last-message fields of chats and topics are copies too
 * and are rewritten when the message behind them changes.
 */
#include "features/messenger/messenger_cubit.h"

#include "features/messenger/messenger_folding.h"

#include "core/async/spawn.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// Flag names as they are stored in MessageEntity::flags.
const QString kRead = QStringLiteral("read");
const QString kStarred = QStringLiteral("starred");

// A message without a flag list is treated as having an empty one, and it holds a list afterwards
// even when nothing was removed. Adding is idempotent: "read" added twice to ["starred"] gives
// ["starred", "read"], which is why removing one entry is enough later.
void changeFlag(MessageEntity& message, const QString& name, bool add) {
  QStringList flags = message.flags.value_or(QStringList());
  if (add) {
    if (!flags.contains(name)) flags.append(name);
  } else {
    flags.removeOne(name);
  }
  message.flags = std::move(flags);
}

}  // namespace

using namespace messenger_folding;

// ---- live events ----

void MessengerCubit::onMessageEvents(const std::shared_ptr<const MessageEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  // Queued before the state change, so the list model's update of this turn comes after the sort.
  scheduleSort();
  MessageEntity message = event->message;
  // The flags travel beside the message in the event, so they are put into the copy before it is
  // stored or asked whether it is unread.
  message.flags = event->flags;
  newestMessageId_ = message.id;
  // Filled inside the state change but acted on after it, so the topic request starts only once
  // the new message is fully in place.
  std::optional<qint64> fetchTopicsOf;
  mutateState([&](MessengerState& s) {
    const bool mine = isMyMessage(s, message);
    appendMessage(s, message);
    const qsizetype index = chatIndex(s, message.recipientId);
    if (index >= 0) {
      ChatEntity& chat = s.chats[index];
      // Zero or more also implies that chat.topics holds a value; the dereferences below rely on
      // that. The index serves both the last-message fields and the unread set.
      const qsizetype topic = topicIndex(chat.topics, message.subject);
      if (topic >= 0) {
        TopicEntity& entry = (*chat.topics)[topic];
        entry.lastMessagePreview = message.shownContent();
        entry.lastMessageSenderName = message.senderFullName;
        entry.maxId = message.id;
      }
      chat.lastMessageId = message.id;
      chat.lastMessageSenderName = message.senderFullName;
      chat.lastMessagePreview = message.shownContent();
      chat.lastMessageDate = chatDate(message);
      // The topics of this channel are loaded but do not include the message's subject, so the
      // topic is new and the list has to be read again. When the topics were never loaded there is
      // no list to bring up to date, and an empty subject names no topic.
      if (chat.type == ChatType::channel && chat.topics && !message.subject.isEmpty() && topic < 0) {
        const auto channelId = chat.channelId ? chat.channelId : message.streamId;
        // The id in the set marks a request under way: a second message of the same new topic
        // finds it there and starts no further request.
        if (channelId && !topicsLoadingChannelIds_.contains(*channelId)) {
          topicsLoadingChannelIds_.insert(*channelId);
          fetchTopicsOf = channelId;
        }
      }
      // One's own messages are not counted, even when they arrive without the read flag. An unread
      // message is recorded in the unread list, in its topic if that is known, and in its chat.
      if (message.isUnread() && !mine) {
        addUnread(s, message);
        if (topic >= 0) {
          TopicEntity& entry = (*chat.topics)[topic];
          entry.unreadMessages.insert(message.id);
        }
        chat.unreadMessages.insert(message.id);
      }
    } else {
      // No chat has this recipient yet, so the row is built from the message itself.
      ChatEntity chat = newChat(message, mine);
      if (message.isUnread() && !mine) addUnread(s, message);
      appendChat(s, std::move(chat));
    }
  });
  if (fetchTopicsOf) spawn(getChannelTopics(*fetchTopicsOf), "MessengerCubit topics of a new topic");
}

// Works in two steps. The flag is first changed in both message lists while the affected messages
// are noted; then, for the read flag only, the unread list and the unread sets of chats and topics
// follow. Ids held in neither list are passed over.
void MessengerCubit::onMessageFlagsEvents(const std::shared_ptr<const UpdateMessageFlagsEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  QList<qint64> ids;
  const MessengerState& current = state();
  if (event->all) {
    // An event for all messages is turned into the ids held here. A message can be in both lists
    // but must be handled once: 5, 6 in messages and 6, 7 in unreadMessages give 5, 6, 7.
    QSet<qint64> seen;
    for (const auto& message : current.messages) {
      if (!seen.contains(message.id)) {
        seen.insert(message.id);
        ids.append(message.id);
      }
    }
    for (const auto& message : current.unreadMessages) {
      if (!seen.contains(message.id)) {
        seen.insert(message.id);
        ids.append(message.id);
      }
    }
  } else {
    ids = event->messages;
  }
  if (ids.isEmpty()) return;
  const bool isRead = event->flag == MessageFlag::read;
  const QString& name = isRead ? kRead : kStarred;
  const bool add = event->op == UpdateMessageFlagsOp::add;

  mutateState([&](MessengerState& s) {
    // Recipient and subject are copied because the unread entry they come from may be removed
    // before the chats are updated. A negative messagePosition means the message is held only in
    // unreadMessages.
    struct Affected {
      qint64 id;
      qint64 recipientId;
      QString subject;
      qsizetype messagePosition;
    };
    QList<Affected> affected;
    for (qint64 id : std::as_const(ids)) {
      // Both positions are looked up before the change; changing flags in place moves no entry, so
      // they stay valid for the lines below.
      const qsizetype inMessages = messageIndex(s, id);
      const qsizetype inUnread = unreadIndex(s, id);
      if (inMessages >= 0) changeFlag(s.messages[inMessages], name, add);
      if (inUnread >= 0) changeFlag(s.unreadMessages[inUnread], name, add);
      if (inMessages < 0 && inUnread < 0) continue;
      const MessageEntity& known = inMessages >= 0 ? s.messages[inMessages] : s.unreadMessages[inUnread];
      affected.append(Affected{id, known.recipientId, known.subject, inMessages});
    }
    if (isRead && !affected.isEmpty()) {
      if (add) {
        // The ids are gathered into a set so that one pass over the unread list removes them all.
        QSet<qint64> read;
        for (const auto& a : std::as_const(affected)) read.insert(a.id);
        s.unreadMessages.removeIf([&](const MessageEntity& m) { return read.contains(m.id); });
      } else {
        for (const auto& a : std::as_const(affected)) {
          // Going back to unread needs the whole message, which is copied from messages. One held
          // only in unreadMessages is already where it belongs. The flag was taken off above, so
          // isUnread sees the new value.
          if (a.messagePosition >= 0 && s.messages[a.messagePosition].isUnread()) addUnread(s, s.messages[a.messagePosition]);
        }
      }
      // Grouped so that each chat is looked up once: three ids for recipient 10 and one for 11
      // take two lookups, not four. The pointers lead into affected, which must not grow or shrink
      // from here on.
      QHash<qint64, QList<const Affected*>> byChat;
      for (const auto& a : std::as_const(affected)) byChat[a.recipientId].append(&a);
      for (auto it = byChat.cbegin(); it != byChat.cend(); ++it) {
        const qsizetype index = chatIndex(s, it.key());
        if (index < 0) continue;
        ChatEntity& chat = s.chats[index];
        for (const Affected* a : it.value()) {
          if (add) {
            chat.unreadMessages.remove(a->id);
          } else {
            chat.unreadMessages.insert(a->id);
          }
          const qsizetype topic = topicIndex(chat.topics, a->subject);
          if (topic >= 0) {
            OrderedIdSet& unread = (*chat.topics)[topic].unreadMessages;
            if (add) {
              unread.remove(a->id);
            } else {
              unread.insert(a->id);
            }
          }
        }
      }
    }
    // selectedChat is a copy of a chat row, not a reference to it, so it is taken again from the
    // list after the changes. If its row is no longer there, the selection is cleared.
    if (s.selectedChat) {
      const qsizetype index = chatIndex(s, s.selectedChat->chatId);
      if (index >= 0) {
        s.selectedChat = s.chats[index];
      } else {
        s.selectedChat.reset();
      }
    }
  });
}

void MessengerCubit::onDeleteEvents(const std::shared_ptr<const DeleteMessageEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  const qint64 deletedId = event->messageId;
  const qsizetype position = messageIndex(state(), deletedId);
  if (position < 0) return;
  // A copy, because the recipient, subject and timestamp are still needed after the entry has left
  // the list.
  const MessageEntity deleted = state().messages[position];
  mutateState([&](MessengerState& s) {
    s.messages.removeIf([&](const MessageEntity& m) { return m.id == deletedId; });
    s.unreadMessages.removeIf([&](const MessageEntity& m) { return m.id == deletedId; });
    // Removal shifts the entries behind it, so positions remembered by the indexes are dropped
    // before the next lookup.
    messageIndex_.invalidate();
    unreadIndex_.invalidate();
    const qsizetype index = chatIndex(s, deleted.recipientId);
    if (index < 0) return;
    const MessageEntity* newest = nullptr;
    const MessageEntity* newestOfTopic = nullptr;
    // Orders by timestamp and lets the id decide a tie: of two messages at second 100 with ids 7
    // and 9, 9 is the later one. With no current message any candidate wins.
    const auto later = [](const MessageEntity* current, const MessageEntity& candidate) {
      return !current || candidate.timestamp > current->timestamp ||
             (candidate.timestamp == current->timestamp && candidate.id > current->id);
    };
    // One pass finds the newest remaining message of the chat and of the deleted message's topic.
    // Both pointers lead into s.messages, so that list has to stay unchanged while they are used.
    for (const auto& message : std::as_const(s.messages)) {
      if (message.recipientId != deleted.recipientId) continue;
      if (later(newest, message)) newest = &message;
      if (message.subject == deleted.subject && later(newestOfTopic, message)) newestOfTopic = &message;
    }
    // Without a loaded message left the row has nothing to show and is removed, and the positions
    // of the rows behind it change.
    if (!newest) {
      s.chats.removeAt(index);
      chatIndex_.invalidate();
      return;
    }
    if (deletedId == newestMessageId_) newestMessageId_ = newest->id;
    ChatEntity& chat = s.chats[index];
    chat.unreadMessages.remove(deletedId);
    if (chat.topics) {
      for (auto& topic : *chat.topics) topic.unreadMessages.remove(deletedId);
    }
    // The last-message fields are rebuilt when they came from the deleted message, matched by id
    // or by the same second. Deleting an older message leaves them as they are.
    if (deletedId == chat.lastMessageId || chat.lastMessageDate.toSecsSinceEpoch() == deleted.timestamp) {
      chat = chat.updateLastMessage(*newest, isMyMessage(s, *newest), true);
      chat.lastMessageDate = chatDate(*newest);
    }
    const qsizetype topic = topicIndex(chat.topics, deleted.subject);
    if (topic >= 0) {
      TopicEntity& entry = (*chat.topics)[topic];
      entry.unreadMessages.remove(deletedId);
      // Only the loss of the topic's last message changes its preview; the newest one left in the
      // topic then takes over.
      if (entry.maxId == deletedId) {
        if (newestOfTopic) {
          entry.maxId = newestOfTopic->id;
          entry.lastMessageSenderName = newestOfTopic->senderFullName;
          entry.lastMessagePreview = newestOfTopic->shownContent();
        } else {
          // No loaded message of the topic is left: it keeps its place with the placeholder texts.
          const MessageEntity placeholder = MessageEntity::fake(QStringLiteral("Last message not found..."));
          entry.lastMessageSenderName = placeholder.senderFullName;
          entry.lastMessagePreview = placeholder.content;
        }
      }
    }
  });
}

void MessengerCubit::onUpdateMessageEvents(const std::shared_ptr<const UpdateMessageEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  // The new text first, so that moved messages carry it to their new place.
  if (event->hasContent) applyEditedContent(*event);
  if (event->isMove()) applyMove(*event);
}

// Changes an edited message and the copies of its text. A message that is not held is ignored,
// since its content will not be shown from here.
void MessengerCubit::applyEditedContent(const UpdateMessageEventEntity& event) {
  const qsizetype position = messageIndex(state(), event.messageId);
  if (position < 0) return;
  // The rendered form is what every preview shows; raw text is shown as text, never as markup.
  const QString content =
      event.renderedContent.isEmpty() ? event.content.toHtmlEscaped() : event.renderedContent;
  mutateState([&](MessengerState& s) {
    MessageEntity& message = s.messages[position];
    message.content = content;
    // Both fields are optional in the event; when one is absent the stored value stays.
    if (event.editTimestamp) message.lastEditTimestamp = event.editTimestamp;
    if (event.isMeMessage) message.isMeMessage = *event.isMeMessage;
    const qsizetype index = chatIndex(s, message.recipientId);
    // The chat row is touched only if the edited message is the one it previews.
    if (index >= 0 && s.chats[index].lastMessageId == message.id) {
      ChatEntity& chat = s.chats[index];
      chat.lastMessageDate = chatDate(message);
      chat.lastMessageSenderName = message.senderFullName;
      chat.lastMessagePreview = message.shownContent();
    }
    // The unread list keeps its own copy of the message, so the new text is written there as well.
    if (message.isUnread()) {
      const qsizetype unread = unreadIndex(s, message.id);
      if (unread >= 0) s.unreadMessages[unread].content = content;
    }
  });
}

// Takes the event by value: the coroutine can be suspended while channels are added, and its own
// shared pointer keeps the event alive. The dynamic type decides the case, and a type not named
// here has no effect.
QCoro::Task<> MessengerCubit::onSubscriptionEvents(std::shared_ptr<const SubscriptionEventEntity> event) {
  if (event->organizationId != selectedOrganizationId_) co_return;
  if (const auto* update = dynamic_cast<const SubscriptionUpdateEventEntity*>(event.get())) {
    if (update->property != SubscriptionProperty::isMuted) co_return;
    const qsizetype index = channelChatIndex(state(), update->streamId);
    if (index < 0) co_return;
    // A value that is not a bool counts as not muted.
    const bool muted = update->value.asBool() && update->value.asBool()->value;
    scheduleSort();
    mutateState([&](MessengerState& s) { s.chats[index].isMuted = muted; });
    co_return;
  }
  if (const auto* removal = dynamic_cast<const SubscriptionRemoveEventEntity*>(event.get())) {
    removeChannels(removal->streamIds);
    co_return;
  }
  if (const auto* addition = dynamic_cast<const SubscriptionAddEventEntity*>(event.get())) {
    QPointer<MessengerCubit> self(this);
    const QList<SubscriptionEntity> subscriptions = addition->subscriptions;
    // A channel left earlier and joined again comes back.
    for (const auto& subscription : subscriptions) deletedChannels_.remove(subscription.streamId);
    // Its colour, name and mute for the rows its messages make.
    mutateState([&](MessengerState& s) {
      // A subscription already held is kept as it is; only unknown channels are appended, so an
      // event that repeats one makes no duplicate.
      for (const auto& subscription : subscriptions) {
        const bool known = std::any_of(s.subscribedChannels.cbegin(), s.subscribedChannels.cend(),
                                       [&](const SubscriptionEntity& held) { return held.streamId == subscription.streamId; });
        if (!known) s.subscribedChannels.append(subscription);
      }
    });
    // Channels are added one after another. The cubit can be destroyed during each wait, so it is
    // checked before each call.
    for (const auto& subscription : subscriptions) {
      if (!self) co_return;
      auto task = self->addChannelById(subscription.streamId);
      co_await std::move(task);
    }
  }
}

// Returns a local list made of the connection's snapshot plus the events applied since. The
// snapshot is taken over only when it is a new one, as copying it each time would undo those
// events. Without a connection the last list is returned.
const QList<UserTopicEntity>& MessengerCubit::currentUserTopics() {
  if (multiPollingService_ && selectedOrganizationId_ >= 0) {
    if (const auto connection = multiPollingService_->connection(selectedOrganizationId_)) {
      const QList<UserTopicEntity>& snapshot = connection->userTopics();
      // A new registration brings a snapshot that already holds the earlier events.
      if (connection->queueId() != userTopicsQueueId_ || snapshot.constData() != userTopicsSnapshot_) {
        userTopics_ = snapshot;
        userTopicsQueueId_ = connection->queueId();
        // Only the address is remembered, to recognise the snapshot. QList shares its data on
        // copying, and the first change to userTopics_ detaches it, leaving the connection's list
        // and its address untouched.
        userTopicsSnapshot_ = snapshot.constData();
      }
    }
  }
  return userTopics_;
}

void MessengerCubit::onUserTopicEvents(const std::shared_ptr<const UserTopicEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  // Called for its effect: a new snapshot must be taken over before the event is laid on top, or a
  // later call would replace the list and lose the event.
  currentUserTopics();
  const auto known = std::find_if(userTopics_.begin(), userTopics_.end(), [&](const UserTopicEntity& entry) {
    return entry.streamId == event->streamId && entry.topicName == event->topicName;
  });
  if (known != userTopics_.end()) {
    known->visibilityPolicy = event->visibilityPolicy;
  } else {
    userTopics_.append(UserTopicEntity{event->streamId, event->topicName, event->visibilityPolicy});
  }
  // The policy is already remembered at this point, so a channel without a row or a topic not yet
  // loaded only skips the visible update.
  const qsizetype index = channelChatIndex(state(), event->streamId);
  if (index < 0) return;
  const qsizetype topic = topicIndex(state().chats[index].topics, event->topicName);
  if (topic < 0) return;
  mutateState([&](MessengerState& s) { (*s.chats[index].topics)[topic].visibilityPolicy = event->visibilityPolicy; });
}
