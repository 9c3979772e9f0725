#pragma once

// How the chat list puts unread chats first.
struct SettingsState {
  bool prioritizePersonalUnread = false;
  bool prioritizeUnmutedUnreadChannels = false;

  friend bool operator==(const SettingsState&, const SettingsState&) = default;
};
