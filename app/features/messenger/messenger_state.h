#pragma once

#include "core/utils/ordered_id_set.h"
#include "core/utils/paged_list.h"
#include "domain/all_chats/entities/chat_entity.h"
#include "domain/channels/entities/subscription_entity.h"
#include "domain/korvane/entities/folder_entity.h"
#include "domain/korvane/entities/pinned_chat_entity.h"
#include "domain/messages/entities/message_entity.h"
#include "domain/users/entities/user_entity.h"

#include <QList>
#include <QString>

#include <optional>

// What the right-hand pane of the home screen shows.
enum class OpenedSection { chat, starredMessages, mentions, reactions, drafts };

// "OpenedSection.chat" and so on.
QString openedSectionText(OpenedSection section);

// The home screen's state. No equality on purpose: every emitted state reaches
// the listeners.
struct MessengerState {
  std::optional<UserEntity> selfUser;
  QList<FolderEntity> folders;
  int selectedFolderIndex = 0;
  // Everything loaded for the chat list, in load order; never re-sorted. Each page of
  // the history stays the list it came as.
  PagedList<MessageEntity> messages;
  // Unread messages gathered by the loads, each id once; may hold messages that
  // are not in `messages`.
  QList<MessageEntity> unreadMessages;
  // Display order: the shown folder's pinned chats first.
  QList<ChatEntity> chats;
  std::optional<ChatEntity> selectedChat;
  std::optional<QString> selectedTopic;
  QList<PinnedChatEntity> pinnedChats;
  // Member chat ids of the shown folder; none for the "All" folder.
  std::optional<OrderedIdSet> filteredChatIds;
  // The search result; none while no search text is set.
  std::optional<QList<ChatEntity>> filteredChats;
  bool foundOldestMessage = false;
  QList<SubscriptionEntity> subscribedChannels;
  bool isFolderSaving = false;
  bool isFolderDeleting = false;
  // Members of a conversation opened without a chat entry.
  OrderedIdSet usersIds;
  OpenedSection openedSection = OpenedSection::chat;
  std::optional<qint64> focusedMessageId;

  static const MessengerState& initial();

  // Fields a copy may change. An empty field keeps the old value; the five
  // clearable ones clear with an explicit empty inner value, e.g.
  // `.selectedChat = std::optional<ChatEntity>()`.
  struct Changes {
    std::optional<UserEntity> selfUser{};
    std::optional<QList<FolderEntity>> folders{};
    std::optional<int> selectedFolderIndex{};
    std::optional<QList<MessageEntity>> messages{};
    std::optional<QList<MessageEntity>> unreadMessages{};
    std::optional<QList<ChatEntity>> chats{};
    std::optional<std::optional<ChatEntity>> selectedChat{};
    std::optional<std::optional<QString>> selectedTopic{};
    std::optional<QList<PinnedChatEntity>> pinnedChats{};
    std::optional<std::optional<OrderedIdSet>> filteredChatIds{};
    std::optional<std::optional<QList<ChatEntity>>> filteredChats{};
    std::optional<bool> foundOldestMessage{};
    std::optional<QList<SubscriptionEntity>> subscribedChannels{};
    std::optional<bool> isFolderSaving{};
    std::optional<bool> isFolderDeleting{};
    std::optional<OrderedIdSet> usersIds{};
    std::optional<OpenedSection> openedSection{};
    std::optional<std::optional<qint64>> focusedMessageId{};
  };
  MessengerState copyWith(Changes changes) const;

  // The chat with only the user in it; none without a user or such a chat.
  std::optional<qint64> mySelfChatId() const;
  // Loaded messages that are unread and mention the user.
  int mentionsUnreadCount() const;
  // What the chat list shows: the search result, else the folder's chats, else all.
  QList<ChatEntity> shownChats() const;
};
