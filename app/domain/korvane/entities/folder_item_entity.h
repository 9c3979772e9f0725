#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// A chat in a folder; pinned while it has a pin time.
struct FolderItemEntity {
  QString uuid;
  QString folderUuid;
  qint64 chatId = 0;
  std::optional<qint64> orderIndex;
  std::optional<QDateTime> pinnedAt;
  std::optional<QDateTime> updatedAt;

  friend bool operator==(const FolderItemEntity&, const FolderItemEntity&) = default;
};
