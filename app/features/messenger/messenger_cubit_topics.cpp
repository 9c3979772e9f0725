/*
 * Changes what is selected in the messenger, loads a channel's topics and marks conversations as
 * read. Selection is made of several fields of the shared state, which are set or cleared together
 * in one mutateState call so that listeners do not see a mixture. The selected chat is a copy of
 * an entry in chats, so loadTopics selects it again once getChannelTopics has stored the topics.
 * The methods that wait for the server look up chat positions again afterwards and compare
 * generation_ before they write loaded results.
 */
#include "features/messenger/messenger_cubit.h"

#include "features/messenger/messenger_folding.h"

#include "core/config/app_constants.h"
#include "domain/channels/usecases/channels_use_cases.h"
#include "domain/messages/usecases/messages_use_cases.h"
#include "services/real_time/multi_polling_service.h"
#include "services/real_time/real_time_connection.h"

#include <QPointer>
#include <QSet>

#include <stdexcept>

using namespace messenger_folding;

// ---- selection, sections, topics, read-all ----

void MessengerCubit::selectChat(const ChatEntity& chat, std::optional<QString> selectedTopic,
                                std::optional<qint64> focusedMessageId) {
  // The focused message is overwritten even when none is given, so a focus from an earlier
  // selection does not carry over.
  mutateState([&](MessengerState& s) {
    s.selectedChat = chat;
    s.selectedTopic = std::move(selectedTopic);
    s.openedSection = OpenedSection::chat;
    s.focusedMessageId = focusedMessageId;
  });
}

void MessengerCubit::unselectChat() {
  mutateState([](MessengerState& s) {
    s.selectedChat.reset();
    s.selectedTopic.reset();
    // A conversation opened by member ids closes too; kept, it would take the pane again.
    s.usersIds = {};
  });
}

void MessengerCubit::openChatFromMessage(const MessageEntity& message) {
  // A message may belong to a chat that is not listed yet; folding it in is meant to create the
  // entry. The index is then looked up again, and if there is still no chat the selection stays as
  // it was.
  if (chatIndex(state(), message.recipientId) < 0) {
    mutateState([&](MessengerState& s) { foldMessages(s, {message}); });
  }
  const qsizetype index = chatIndex(state(), message.recipientId);
  if (index < 0) return;
  // Copied before the change, so the selection does not depend on a reference into the list being
  // modified.
  const ChatEntity chat = state().chats[index];
  mutateState([&](MessengerState& s) {
    s.selectedChat = chat;
    s.selectedTopic = message.subject;
    s.openedSection = OpenedSection::chat;
    s.focusedMessageId.reset();
  });
}

// Opens a conversation known only by its members: with no selected chat, usersIds names the
// people. Nothing is awaited, so the state changes during the call itself.
QCoro::Task<> MessengerCubit::createEmptyChat(OrderedIdSet userIds, std::optional<qint64> focusedMessageId) {
  mutateState([&](MessengerState& s) {
    s.usersIds = std::move(userIds);
    s.openedSection = OpenedSection::chat;
    s.selectedChat.reset();
    s.focusedMessageId = focusedMessageId;
  });
  co_return;
}

void MessengerCubit::openSection(OpenedSection section) {
  mutateState([&](MessengerState& s) {
    s.openedSection = section;
    s.selectedChat.reset();
    s.selectedTopic.reset();
  });
}

// Returns no list; the topics end up in the channel's chat entry. The server's list is completed
// from local state with the last message, the unread ids and the mute settings.
QCoro::Task<> MessengerCubit::getChannelTopics(qint64 channelId) {
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getTopics = getTopics_;
  try {
    // Thrown inside the try, so that a missing source still reaches the removal of the loading
    // mark at the end.
    if (!getTopics) throw std::runtime_error("no topics source");
    auto topicsTask = getTopics->call(channelId);
    QList<TopicEntity> topics = co_await std::move(topicsTask);
    if (!self) co_return;
    if (self->generation_ == generation) {
      const MessengerState& s = self->state();
      // Read after the wait: a topic muted meanwhile comes back muted.
      const QList<UserTopicEntity> settings = self->currentUserTopics();
      QHash<QString, qsizetype> byName;
      for (qsizetype i = 0; i < topics.size(); ++i) {
        TopicEntity& topic = topics[i];
        // If a name occurs twice, the first topic keeps it and receives the unread ids and the
        // visibility.
        if (!byName.contains(topic.topicName)) byName.insert(topic.topicName, i);
        // The last message is only searched for among the loaded ones; a topic whose newest
        // message is not loaded shows the placeholder text.
        const qsizetype newest = self->messageIndex(s, topic.maxId);
        const MessageEntity last =
            newest >= 0 ? s.messages[newest] : MessageEntity::fake(QStringLiteral("Last message not found..."));
        topic.lastMessageSenderName = last.senderFullName;
        topic.lastMessagePreview = last.shownContent();
      }
      for (const auto& message : s.unreadMessages) {
        if (message.streamId != channelId) continue;
        // A subject the server does not list is left out rather than failing the whole list.
        const auto it = byName.constFind(message.subject);
        if (it != byName.cend()) topics[*it].unreadMessages.insert(message.id);
      }
      for (const auto& setting : std::as_const(settings)) {
        if (setting.streamId != channelId) continue;
        const auto it = byName.constFind(setting.topicName);
        if (it != byName.cend()) topics[*it].visibilityPolicy = setting.visibilityPolicy;
      }
      const qsizetype index = self->channelChatIndex(s, channelId);
      if (index >= 0) self->mutateState([&](MessengerState& next) { next.chats[index].topics = std::move(topics); });
    }
  } catch (const std::exception&) {
  }
  // Reached after success, failure and a changed generation alike, so the channel does not stay
  // marked as loading.
  if (self) self->topicsLoadingChannelIds_.remove(channelId);
}

QCoro::Task<> MessengerCubit::loadTopics(qint64 channelId) {
  const qsizetype index = channelChatIndex(state(), channelId);
  if (index < 0) co_return;
  // Selects the channel before the wait, so it opens at once with whatever topics it already has.
  mutateState([&](MessengerState& s) {
    // A topic chosen in another chat is not this channel's.
    if (!s.selectedChat || s.selectedChat->chatId != s.chats[index].chatId) s.selectedTopic.reset();
    s.selectedChat = s.chats[index];
    s.openedSection = OpenedSection::chat;
  });
  QPointer<MessengerCubit> self(this);
  auto task = getChannelTopics(channelId);
  co_await std::move(task);
  if (!self) co_return;
  // The chats may have been sorted or removed during the wait, so the earlier index cannot be used
  // again.
  const qsizetype again = self->channelChatIndex(self->state(), channelId);
  if (again < 0) co_return;
  self->mutateState([&](MessengerState& s) {
    s.selectedChat = s.chats[again];
    s.openedSection = OpenedSection::chat;
  });
}

// Has the server mark the conversation as read in batches, then clears the same messages locally.
// Without a topic name the whole chat is meant.
QCoro::Task<> MessengerCubit::readAllMessages(qint64 chatId, std::optional<QString> topicName) {
  const qsizetype index = chatIndex(state(), chatId);
  if (index < 0) co_return;
  // A copy, because the entry in the state may move or vanish during the waits.
  const ChatEntity chat = state().chats[index];
  QList<MessageNarrowEntity> narrow{MessageNarrowEntity{NarrowOperator::isFilter, QStringLiteral("unread")}};
  if (chat.userIds) narrow.append(MessageNarrowEntity{NarrowOperator::dm, *chat.userIds});
  if (chat.channelId) narrow.append(MessageNarrowEntity{NarrowOperator::channel, *chat.channelId});
  if (topicName) narrow.append(MessageNarrowEntity{NarrowOperator::topic, *topicName});

  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto markRead = updateMessagesFlagsNarrow_;
  MessageAnchor anchor = MessageAnchor::oldest();
  std::optional<qint64> lastProcessed;
  try {
    // Each answer's last id is the anchor of the next request. If one answer ends at 200 and the
    // next reports 200 again, the loop stops.
    while (markRead) {
      UpdateMessagesFlagsNarrowRequestEntity request;
      request.anchor = anchor;
      request.narrow = narrow;
      auto task = markRead->call(request);
      const UpdateMessagesFlagsNarrowResponseEntity answer = co_await std::move(task);
      if (!self) co_return;
      if (answer.foundNewest) break;
      // A server that reports no progress would otherwise be asked for ever.
      if (lastProcessed && answer.lastProcessedId <= *lastProcessed) break;
      lastProcessed = answer.lastProcessedId;
      anchor = MessageAnchor::customId(answer.lastProcessedId);
    }
  } catch (const std::exception&) {
  }
  if (!self || self->generation_ != generation) co_return;

  self->mutateState([&](MessengerState& s) {
    const qsizetype at = self->chatIndex(s, chatId);
    if (at < 0) return;
    ChatEntity& target = s.chats[at];
    if (!topicName) {
      target.unreadMessages.clear();
      if (target.topics) {
        for (auto& topic : *target.topics) topic.unreadMessages.clear();
      }
      s.unreadMessages.removeIf([&](const MessageEntity& m) { return m.recipientId == chatId; });
    } else {
      // Ids come from two places, the shared unread list and the topic's own set, since either may
      // know messages the other lacks. The union is then removed from the chat and from the shared
      // list.
      QSet<qint64> gathered;
      for (const auto& message : std::as_const(s.unreadMessages)) {
        if (message.recipientId == chatId && message.subject == *topicName) gathered.insert(message.id);
      }
      const qsizetype topic = topicIndex(target.topics, *topicName);
      if (topic >= 0) {
        TopicEntity& entry = (*target.topics)[topic];
        for (qint64 id : entry.unreadMessages) gathered.insert(id);
        entry.unreadMessages.clear();
      }
      target.unreadMessages.removeAll(gathered);
      s.unreadMessages.removeIf([&](const MessageEntity& m) { return gathered.contains(m.id); });
    }
    // The unread list was changed directly here, so an index built from the old list must not be
    // used any more.
    self->unreadIndex_.invalidate();
  });
}
