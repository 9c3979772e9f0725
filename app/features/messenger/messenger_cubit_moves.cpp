// Messages moved to another topic or channel: the chat list follows them.
#include "features/messenger/messenger_cubit.h"

#include "features/messenger/messenger_folding.h"

#include "core/async/spawn.h"

#include <QPointer>
#include <QSet>

using namespace messenger_folding;

namespace {

// Orders by time, then by id for messages with the same timestamp: of ids 41 and 42 sent in the
// same second, 42 is the later. A null current loses to any candidate.
bool isLater(const MessageEntity* current, const MessageEntity& candidate) {
  return !current || candidate.timestamp > current->timestamp ||
         (candidate.timestamp == current->timestamp && candidate.id > current->id);
}

// The name messages of the channel carry: the subscription's, else the chat's title.
QString channelName(const MessengerState& s, qint64 channelId, const ChatEntity& chat) {
  for (const auto& subscription : s.subscribedChannels) {
    if (subscription.streamId == channelId) return subscription.name;
  }
  return chat.displayTitle;
}

}  // namespace

// Looks through all loaded messages, because the list is not in time order: older history pages
// are appended behind newer ones. Without a topic the whole chat is searched. The pointer leads
// into s.messages, so it must not be used after that list changes; null means that nothing
// matching is loaded.
const MessageEntity* MessengerCubit::newestLoaded(const MessengerState& s, qint64 chatId,
                                                  const std::optional<QString>& topic) const {
  const MessageEntity* newest = nullptr;
  for (const auto& message : s.messages) {
    if (message.recipientId != chatId || (topic && message.subject != *topic)) continue;
    if (isLater(newest, message)) newest = &message;
  }
  return newest;
}

// Works in a strict order: the messages are rewritten, the old chats and topics are recomputed
// without them, the new ones gain them, and only then are listeners told and topic lists fetched.
// A move may change the topic, the channel or both; without a new channel id the target is the
// same channel.
void MessengerCubit::applyMove(const UpdateMessageEventEntity& event) {
  // Only channel messages move.
  if (!event.streamId) return;
  const qint64 fromChannel = *event.streamId;
  const qint64 toChannel = event.newStreamId.value_or(fromChannel);
  const bool channelChange = toChannel != fromChannel;
  QList<qint64> ids = event.messageIds;
  if (ids.isEmpty()) ids.append(event.messageId);
  const QSet<qint64> moved(ids.cbegin(), ids.cend());
  const bool wholeTopic = event.propagateMode == QStringLiteral("change_all");

  // Stays empty when the list has no chat for the target channel. The moved messages then have no
  // chat id to take and are handed to addMovedToNewChat at the end.
  std::optional<qint64> toChat;
  std::optional<DisplayRecipient> toRecipient;
  if (const qsizetype index = channelChatIndex(state(), toChannel); index >= 0) {
    const ChatEntity& chat = state().chats[index];
    toChat = chat.chatId;
    toRecipient = DisplayRecipient(StreamDisplayRecipient{channelName(state(), toChannel, chat)});
  }

  QList<MessageEntity> toNewChat;
  scheduleSort();
  mutateState([&](MessengerState& s) {
    struct Left {
      qint64 chatId;
      QString topic;
    };
    QList<Left> left;
    QList<MessageEntity> arrived;
    const auto relocate = [&](MessageEntity& message) {
      if (event.subject) message.subject = *event.subject;
      if (!channelChange) return;
      message.streamId = toChannel;
      if (toChat) {
        message.recipientId = *toChat;
        message.displayRecipient = *toRecipient;
      }
    };
    for (qint64 id : std::as_const(ids)) {
      // A message can be in the loaded list, in the unread list or in both as separate copies, and
      // each copy has to be rewritten.
      const qsizetype inMessages = messageIndex(s, id);
      const qsizetype inUnread = unreadIndex(s, id);
      if (inMessages < 0 && inUnread < 0) continue;
      const MessageEntity& before = inMessages >= 0 ? s.messages[inMessages] : s.unreadMessages[inUnread];
      // Skips messages that are not in the source channel, such as those an earlier event has
      // already moved to another one.
      if (before.streamId != fromChannel) continue;
      // Noted before relocate overwrites the chat id and the topic.
      left.append(Left{before.recipientId, before.subject});
      if (inMessages >= 0) relocate(s.messages[inMessages]);
      if (inUnread >= 0) relocate(s.unreadMessages[inUnread]);
      arrived.append(inMessages >= 0 ? s.messages[inMessages] : s.unreadMessages[inUnread]);
    }
    // Leaves only this mutation. The signals and the topic refresh further down still run when
    // none of the moved messages is loaded.
    if (arrived.isEmpty()) return;
    // Without a target chat the messages still carry the old chat's id. They must leave both lists
    // before the old chat is recomputed, or newestLoaded would find them there again.
    if (channelChange && !toChat) {
      // They wait for the new channel's chat.
      s.messages.removeIf([&](const MessageEntity& m) { return moved.contains(m.id); });
      s.unreadMessages.removeIf([&](const MessageEntity& m) { return moved.contains(m.id); });
      messageIndex_.invalidate();
      unreadIndex_.invalidate();
      toNewChat = arrived;
    }

    // The old chats and topics lose them.
    QList<qint64> emptied;
    QSet<qint64> seenChats;
    for (const Left& from : std::as_const(left)) {
      // Many messages may leave the same chat, and one pass over its topics deals with all of
      // them.
      if (seenChats.contains(from.chatId)) continue;
      seenChats.insert(from.chatId);
      const qsizetype index = chatIndex(s, from.chatId);
      if (index < 0) continue;
      ChatEntity& chat = s.chats[index];
      if (chat.topics) {
        QSet<QString> gone;
        for (TopicEntity& topic : *chat.topics) {
          topic.unreadMessages.removeAll(moved);
          // A topic whose newest message stayed keeps its preview.
          if (!moved.contains(topic.maxId)) continue;
          // The moved messages have been rewritten or removed by now, so the search finds only
          // what is left in the topic.
          if (const MessageEntity* newest = newestLoaded(s, from.chatId, topic.topicName)) {
            topic.maxId = newest->id;
            topic.lastMessageSenderName = newest->senderFullName;
            topic.lastMessagePreview = newest->shownContent();
          } else if (wholeTopic && event.origSubject == topic.topicName) {
            gone.insert(topic.topicName);
          } else {
            const MessageEntity placeholder = MessageEntity::fake(QStringLiteral("Last message not found..."));
            topic.lastMessageSenderName = placeholder.senderFullName;
            topic.lastMessagePreview = placeholder.content;
          }
        }
        chat.topics->removeIf([&](const TopicEntity& topic) { return gone.contains(topic.topicName); });
      }
      // Within one channel the chat keeps the same messages, so its unread set and last message
      // stay as they are.
      if (!channelChange) continue;
      chat.unreadMessages.removeAll(moved);
      if (!moved.contains(chat.lastMessageId)) continue;
      const MessageEntity* newest = newestLoaded(s, from.chatId);
      if (!newest) {
        // Only collected here. Removing the chat inside the loop would shift the rows while
        // chatIndex is still in use.
        emptied.append(from.chatId);
        continue;
      }
      foldLastMessage(chat, *newest, true);
    }

    // The new chat and topic gain them.
    if (toChat) {
      const qsizetype index = chatIndex(s, *toChat);
      if (index >= 0) {
        ChatEntity& chat = s.chats[index];
        for (const MessageEntity& message : std::as_const(arrived)) {
          const bool mine = isMyMessage(s, message);
          // The chat itself gains something only if the messages came from another channel; the
          // topic below gains them in either case.
          if (channelChange) {
            if (!mine && message.isUnread()) chat.unreadMessages.insert(message.id);
            foldLastMessage(chat, message);
          }
          if (!chat.topics) continue;
          qsizetype topic = topicIndex(chat.topics, message.subject);
          // The target topic may be new to the list, as after a rename. It is appended, and its
          // position is then the last one.
          if (topic < 0) {
            chat.topics->append(TopicEntity::newTopic(message.subject));
            topic = chat.topics->size() - 1;
          }
          TopicEntity& entry = (*chat.topics)[topic];
          if (message.isUnread() && !mine) entry.unreadMessages.insert(message.id);
          // Only a newer message takes over the preview. With maxId 900, an arriving 870 can add
          // to the unread set but leaves the preview, while 950 replaces it.
          if (message.id > entry.maxId) {
            entry.maxId = message.id;
            entry.lastMessageSenderName = message.senderFullName;
            entry.lastMessagePreview = message.shownContent();
          }
        }
      }
    }

    if (!emptied.isEmpty()) {
      s.chats.removeIf([&](const ChatEntity& chat) { return emptied.contains(chat.chatId); });
      chatIndex_.invalidate();
    }
    // The selected chat is a copy of its row and would otherwise keep the old topics and counts.
    if (s.selectedChat) {
      const qsizetype index = chatIndex(s, s.selectedChat->chatId);
      if (index >= 0) s.selectedChat = s.chats[index];
    }
  });

  // Sent only for a whole topic, since after a partial move the old one lives on. A move to
  // another channel without a new name keeps the old name as the target.
  if (wholeTopic && event.origSubject && (channelChange || event.subject)) {
    Q_EMIT topicMoved(fromChannel, *event.origSubject, toChannel, event.subject.value_or(*event.origSubject));
  }
  // The selected topic, moved as a whole, stays selected under its new name and channel.
  const MessengerState& now = state();
  // For a move to another channel, the selection follows only if the target chat was already in
  // the list; otherwise there is no row to select.
  if (wholeTopic && now.selectedChat && now.selectedChat->channelId == fromChannel && now.selectedTopic &&
      event.origSubject == now.selectedTopic && (channelChange ? toChat.has_value() : event.subject.has_value())) {
    const QString from = *now.selectedTopic;
    const QString topic = event.subject.value_or(from);
    const qsizetype index = channelChatIndex(now, channelChange ? toChannel : fromChannel);
    Q_EMIT selectedTopicMoved(fromChannel, from, toChannel, topic);
    mutateState([&](MessengerState& s) {
      s.selectedTopic = topic;
      if (channelChange && index >= 0) s.selectedChat = s.chats[index];
    });
  }

  // The server's topic lists of both channels, where the list shows them.
  for (const qint64 channelId : {fromChannel, toChannel}) {
    const qsizetype index = channelChatIndex(state(), channelId);
    if (index < 0 || !state().chats[index].topics || topicsLoadingChannelIds_.contains(channelId)) continue;
    topicsLoadingChannelIds_.insert(channelId);
    spawn(getChannelTopics(channelId), "MessengerCubit topics after a move");
  }
  if (!toNewChat.isEmpty()) spawn(addMovedToNewChat(toChannel, std::move(toNewChat)), "MessengerCubit moved messages");
}

// Completes a move into a channel that had no chat. The messages were taken out of the state and
// live only in this parameter until the chat exists; if it cannot be made, they are not put back.
QCoro::Task<> MessengerCubit::addMovedToNewChat(qint64 channelId, QList<MessageEntity> moved) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto adding = addChannelById(channelId);
  co_await std::move(adding);
  if (!self || self->generation_ != generation) co_return;
  const qsizetype index = self->channelChatIndex(self->state(), channelId);
  if (index < 0) co_return;
  const ChatEntity& chat = self->state().chats[index];
  const qint64 chatId = chat.chatId;
  const DisplayRecipient recipient(StreamDisplayRecipient{channelName(self->state(), channelId, chat)});
  // Only now is the chat id known, so the messages are tied to the new chat before they are
  // appended and folded.
  for (MessageEntity& message : moved) {
    message.recipientId = chatId;
    message.displayRecipient = recipient;
  }
  self->mutateState([&](MessengerState& s) {
    for (const MessageEntity& message : std::as_const(moved)) {
      // Another load may have brought the message in the meantime, and it must not be listed
      // twice. The fold below still covers all moved messages.
      if (self->messageIndex(s, message.id) < 0) self->appendMessage(s, message);
    }
    self->foldMessages(s, moved);
  });
  self->sortChats();
}
