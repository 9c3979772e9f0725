#pragma once

#include "core/config/app_constants.h"

#include <QString>

#include <optional>

// A user's status as set on the server.
struct UserStatusEntity {
  std::optional<QString> emojiName;
  std::optional<QString> emojiCode;  // hexadecimal code points
  std::optional<QString> statusText;

  // The status emoji to draw; missing parts are "".
  UnicodeEmojiDisplay emojiDisplay() const {
    return UnicodeEmojiDisplay{emojiName.value_or(QString()), emojiCode.value_or(QString())};
  }
};
