// Changes the chat list shows that are not messages: channel renames,
// creations, deletions and unsubscriptions, and users' new names and avatars.

#include "features/messenger/messenger_cubit.h"

#include "core/async/spawn.h"
#include "domain/all_chats/entities/chat_entity.h"
#include "domain/channels/usecases/channels_use_cases.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include <algorithm>

// Removal and creation events are handled in full and return early, so the code below sees only
// other operations. Of those, only an event that carries a new name and at least one channel id
// changes anything, and the name is applied to the first id alone.
void MessengerCubit::onStreamEvents(const std::shared_ptr<const StreamEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_) return;
  if (event->op == StreamEventOp::remove) {
    removeChannels(event->streamIds);
    return;
  }
  if (event->op == StreamEventOp::create) {
    spawn(addCreatedChannels(event->streamIds), "MessengerCubit::addCreatedChannels");
    return;
  }
  const std::optional<QString> name = event->newName();
  if (!name || event->streamIds.isEmpty()) return;
  const qint64 streamId = event->streamIds.first();
  scheduleSort();
  // The name is held in four places that do not share storage: the chat row, the subscription, the
  // recipient of each message and the selected chat. They change in one mutation, so no state
  // shows two names for the channel.
  mutateState([&](MessengerState& s) {
    const qsizetype index = channelChatIndex(s, streamId);
    if (index >= 0) s.chats[index].displayTitle = *name;
    for (auto& subscription : s.subscribedChannels) {
      if (subscription.streamId == streamId) subscription.name = *name;
    }
    // Folding a listed message again must not bring the old name back.
    const auto rename = [&](auto& messages) {
      for (auto& message : messages) {
        if (message.streamId == streamId && message.displayRecipient.isStream()) {
          message.displayRecipient = DisplayRecipient(StreamDisplayRecipient{*name});
        }
      }
    };
    rename(s.messages);
    rename(s.unreadMessages);
    if (s.selectedChat && s.selectedChat->channelId == streamId) s.selectedChat->displayTitle = *name;
  });
}

// Takes the ids by value, because the coroutine outlives the event that held them. It asks for the
// subscriptions, records those that match the event, then fetches each channel's chat and unread
// messages through addChannelBack.
QCoro::Task<> MessengerCubit::addCreatedChannels(QList<qint64> streamIds) {
  if (!getSubscribedChannels_) co_return;
  // It exists again (unarchived): loads may bring it back; one deleted meanwhile is kept out again.
  for (const qint64 id : std::as_const(streamIds)) deletedChannels_.remove(id);
  QPointer<MessengerCubit> self(this);
  const quint64 generation = generation_;
  auto getSubscribed = getSubscribedChannels_;
  // The event tells that the channel exists, not whether the user is in it nor its colour.
  auto subscriptionsTask = getSubscribed->call();
  const QList<SubscriptionEntity> subscriptions = co_await std::move(subscriptionsTask);
  // While the request was pending the cubit may have been destroyed or its generation changed; the
  // answer then belongs to a state that is gone.
  if (!self || self->generation_ != generation) co_return;
  QList<SubscriptionEntity> joined;
  // Keeps the channels that are both in the event and subscribed to. If the event names 7 and 9
  // and the user is subscribed to 3 and 7, only 7 goes on. Channel 7 is dropped too if a removal
  // event put it back in deletedChannels_ during the wait.
  for (const auto& subscription : subscriptions) {
    if (streamIds.contains(subscription.streamId) && !self->deletedChannels_.contains(subscription.streamId)) {
      joined.append(subscription);
    }
  }
  if (joined.isEmpty()) co_return;
  // The subscription must be in the state before addChannelBack runs, because dropUnsubscribed
  // would otherwise throw away the channel's unread messages. A subscription already held is
  // replaced, not added twice.
  self->mutateState([&](MessengerState& s) {
    for (const auto& subscription : std::as_const(joined)) {
      const auto held = std::find_if(s.subscribedChannels.begin(), s.subscribedChannels.end(),
                                     [&](const SubscriptionEntity& e) { return e.streamId == subscription.streamId; });
      if (held == s.subscribedChannels.end()) {
        s.subscribedChannels.append(subscription);
      } else {
        *held = subscription;
      }
    }
  });
  for (const auto& subscription : std::as_const(joined)) {
    // Checked again in each round, since the wait for the previous channel may have outlived the
    // cubit or its generation.
    if (!self || self->generation_ != generation) co_return;
    auto adding = self->addChannelBack(subscription.streamId);
    co_await std::move(adding);
  }
}

// The ids are recorded in deletedChannels_ first, even for channels the list does not show:
// addChannelById, addChannelBack and addCreatedChannels look there after their requests, so an
// answer already on its way cannot bring the channel back.
void MessengerCubit::removeChannels(const QList<qint64>& streamIds) {
  for (qint64 id : streamIds) deletedChannels_.insert(id);
  // A chat's id differs from its channel's id, and messages refer to the chat through recipientId.
  // If channel 12 has chat 340, its messages are found by 340.
  QSet<qint64> chatIds;
  for (const auto& chat : state().chats) {
    if (chat.type == ChatType::channel && chat.channelId && streamIds.contains(*chat.channelId)) chatIds.insert(chat.chatId);
  }
  const bool subscribed = std::any_of(state().subscribedChannels.cbegin(), state().subscribedChannels.cend(),
                                      [&](const SubscriptionEntity& s) { return streamIds.contains(s.streamId); });
  const auto& selected = state().selectedChat;
  const bool open = selected && selected->channelId && streamIds.contains(*selected->channelId);
  // Nothing in the state refers to these channels, so it is left untouched, but listeners are
  // still told.
  if (chatIds.isEmpty() && !subscribed && !open) {
    Q_EMIT channelsRemoved(streamIds);
    return;
  }
  mutateState([&](MessengerState& s) {
    s.subscribedChannels.removeIf([&](const SubscriptionEntity& sub) { return streamIds.contains(sub.streamId); });
    if (open) {
      // As unselectChat: members of a conversation opened earlier would take the pane again.
      s.selectedChat.reset();
      s.selectedTopic.reset();
      s.focusedMessageId.reset();
      s.usersIds = {};
    }
    // With no chat row for these channels there is no chat id to match messages against, and the
    // indexes stay valid.
    if (chatIds.isEmpty()) return;
    // The channel's messages go with it, and so do its unread counts.
    const auto inChannel = [&](const MessageEntity& m) { return chatIds.contains(m.recipientId); };
    s.messages.removeIf(inChannel);
    s.unreadMessages.removeIf(inChannel);
    s.chats.removeIf([&](const ChatEntity& chat) { return chatIds.contains(chat.chatId); });
    if (s.filteredChats) s.filteredChats->removeIf([&](const ChatEntity& chat) { return chatIds.contains(chat.chatId); });
    // Removing elements shifts the positions of those behind them, so the cached indexes no longer
    // hold.
    invalidateIndexes();
  });
  Q_EMIT channelsRemoved(streamIds);
}

// Events that bring neither a new name nor a new avatar stop here. The others are applied to the
// user's messages first, then to the chat rows made from them, and last to the selected chat.
void MessengerCubit::onRealmUserEvents(const std::shared_ptr<const RealmUserEventEntity>& event) {
  if (event->organizationId != selectedOrganizationId_ || !event->changesUser()) return;
  if (!event->fullName && !event->avatarChanged) return;
  const qint64 userId = event->userId;
  mutateState([&](MessengerState& s) {
    const auto update = [&](auto& messages) {
      for (auto& message : messages) {
        if (message.senderId != userId) continue;
        if (event->fullName) message.senderFullName = *event->fullName;
        if (event->avatarChanged) message.avatarUrl = event->avatarUrl;
      }
    };
    update(s.messages);
    update(s.unreadMessages);
    for (auto& chat : s.chats) {
      if (chat.type == ChatType::channel) {
        // A channel row shows nothing of the user but the name of whoever wrote its last message.
        // If that message is not loaded, its sender cannot be checked and the name stays.
        if (event->fullName) {
          const qsizetype last = messageIndex(s, chat.lastMessageId);
          if (last >= 0 && s.messages[last].senderId == userId) chat.lastMessageSenderName = *event->fullName;
        }
        continue;
      }
      const QList<qint64> ids = chat.userIds.value_or(QList<qint64>());
      if (!ids.contains(userId)) continue;
      const qsizetype last = messageIndex(s, chat.lastMessageId);
      if (event->fullName && last >= 0 && s.messages[last].senderId == userId) {
        chat.lastMessageSenderName = *event->fullName;
      }
      // A one-to-one conversation is titled with, and shows, the other participant.
      const qint64 me = s.selfUser ? s.selfUser->userId : -1;
      if (chat.type == ChatType::direct && userId != me) {
        if (event->fullName) chat.displayTitle = *event->fullName;
        if (event->avatarChanged) chat.avatarUrl = event->avatarUrl;
      } else if (chat.type == ChatType::groupDirect && event->fullName) {
        // A group is titled with its participants' names.
        for (auto& message : s.messages) {
          if (message.recipientId != chat.chatId || !message.displayRecipient.isDirect()) continue;
          // The recipients are edited in a copy and put back as a new DisplayRecipient. This has
          // to happen in the messages before the title is taken, because the title is derived from
          // the last message's recipients.
          QList<RecipientEntity> recipients = message.displayRecipient.recipients();
          for (auto& recipient : recipients) {
            if (recipient.userId == userId) recipient.fullName = *event->fullName;
          }
          message.displayRecipient = DisplayRecipient(DirectMessageRecipients{recipients});
        }
        if (last >= 0) chat.displayTitle = s.messages[last].displayTitle();
      }
    }
    // The selected chat is a copy of its row, so it is refreshed once the rows are final.
    if (s.selectedChat) {
      const qsizetype index = chatIndex(s, s.selectedChat->chatId);
      if (index >= 0) s.selectedChat = s.chats[index];
    }
  });
}
