#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The composer's emoji area and the selected organization's server emoji.
struct EmojiKeyboardState {
  bool showEmojiKeyboard = false;
  double keyboardHeight = 0;
  // Normalised codes of the organization's emoji.
  QSet<QString> organizationEmojiCodes;
  // Each server code as the server writes it → its names in the server's order.
  QHash<QString, QStringList> emojiMap;

  struct Changes {
    std::optional<bool> showEmojiKeyboard{};
    std::optional<double> keyboardHeight{};
    std::optional<QSet<QString>> organizationEmojiCodes{};
    std::optional<QHash<QString, QStringList>> emojiMap{};
  };
  EmojiKeyboardState copyWith(const Changes& changes) const {
    EmojiKeyboardState next = *this;
    if (changes.showEmojiKeyboard) next.showEmojiKeyboard = *changes.showEmojiKeyboard;
    if (changes.keyboardHeight) next.keyboardHeight = *changes.keyboardHeight;
    if (changes.organizationEmojiCodes) next.organizationEmojiCodes = *changes.organizationEmojiCodes;
    if (changes.emojiMap) next.emojiMap = *changes.emojiMap;
    return next;
  }

  friend bool operator==(const EmojiKeyboardState&, const EmojiKeyboardState&) = default;
};
