/*
 * Makes new values of the home screen's state and works out answers from the stored lists. A
 * change goes through copyWith with only the altered fields filled in, which gives a new value and
 * leaves the source as it was. The chat list and the unread mention count are computed afresh on
 * each call, so no derived value has to be kept in step with the lists.
 */
#include "features/messenger/messenger_state.h"

QString openedSectionText(OpenedSection section) {
  switch (section) {
    case OpenedSection::chat:
      return QStringLiteral("OpenedSection.chat");
    case OpenedSection::starredMessages:
      return QStringLiteral("OpenedSection.starredMessages");
    case OpenedSection::mentions:
      return QStringLiteral("OpenedSection.mentions");
    case OpenedSection::reactions:
      return QStringLiteral("OpenedSection.reactions");
    case OpenedSection::drafts:
      return QStringLiteral("OpenedSection.drafts");
  }
  return {};
}

const MessengerState& MessengerState::initial() {
  // Built on the first call; later callers get a reference to the same object.
  static const MessengerState state;
  return state;
}

MessengerState MessengerState::copyWith(Changes c) const {
  MessengerState next = *this;
  // A single optional, so empty means keep: a copy can replace the user but not clear it.
  if (c.selfUser) next.selfUser = std::move(c.selfUser);
  if (c.folders) next.folders = std::move(*c.folders);
  if (c.selectedFolderIndex) next.selectedFolderIndex = *c.selectedFolderIndex;
  if (c.messages) next.messages = std::move(*c.messages);
  if (c.unreadMessages) next.unreadMessages = std::move(*c.unreadMessages);
  if (c.chats) next.chats = std::move(*c.chats);
  if (c.selectedChat) next.selectedChat = std::move(*c.selectedChat);
  if (c.selectedTopic) next.selectedTopic = std::move(*c.selectedTopic);
  if (c.pinnedChats) next.pinnedChats = std::move(*c.pinnedChats);
  if (c.filteredChatIds) next.filteredChatIds = std::move(*c.filteredChatIds);
  if (c.filteredChats) next.filteredChats = std::move(*c.filteredChats);
  if (c.foundOldestMessage) next.foundOldestMessage = *c.foundOldestMessage;
  if (c.subscribedChannels) next.subscribedChannels = std::move(*c.subscribedChannels);
  if (c.isFolderSaving) next.isFolderSaving = *c.isFolderSaving;
  if (c.isFolderDeleting) next.isFolderDeleting = *c.isFolderDeleting;
  if (c.usersIds) next.usersIds = std::move(*c.usersIds);
  if (c.openedSection) next.openedSection = *c.openedSection;
  if (c.focusedMessageId) next.focusedMessageId = *c.focusedMessageId;
  return next;
}

std::optional<qint64> MessengerState::mySelfChatId() const {
  if (!selfUser) return std::nullopt;
  for (const auto& chat : chats) {
    // The own user has to be the sole member: for user 7 a chat of [7] matches, one of [7, 9] does
    // not.
    if (chat.userIds && chat.userIds->size() == 1 && chat.userIds->first() == selfUser->userId) return chat.chatId;
  }
  return std::nullopt;
}

int MessengerState::mentionsUnreadCount() const {
  int count = 0;
  for (const auto& message : messages) {
    if (message.isUnread() && message.isMentioned()) ++count;
  }
  return count;
}

QList<ChatEntity> MessengerState::shownChats() const {
  // An empty search result still counts as a result and gives an empty list, not the folder's
  // chats.
  if (filteredChats) return *filteredChats;
  if (!filteredChatIds) return chats;
  QList<ChatEntity> shown;
  for (const auto& chat : chats) {
    if (filteredChatIds->contains(chat.chatId)) shown.append(chat);
  }
  return shown;
}
