#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A pinned chat of a folder: the folder item with its pin time.
struct PinnedChatEntity {
  QString uuid;  // the folder item's uuid
  qint64 chatId = 0;
  std::optional<qint64> orderIndex;
  QDateTime pinnedAt;
  std::optional<QDateTime> updatedAt;

  friend bool operator==(const PinnedChatEntity&, const PinnedChatEntity&) = default;
};

// A new place among the pins, for one folder item.
struct PinnedChatOrderUpdate {
  QString uuid;
  qint64 orderIndex = 0;

  friend bool operator==(const PinnedChatOrderUpdate&, const PinnedChatOrderUpdate&) = default;
};
