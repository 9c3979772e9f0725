#pragma once

#include "core/utils/ordered_id_set.h"
#include "domain/korvane/entities/folder_system_type.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// A chat folder. Folders are equal when their uuids are.
struct FolderEntity {
  QString uuid;
  QString createdAt;  // as the server sent it
  QString updatedAt;
  QString title;
  QColor backgroundColor;
  QList<qint64> unreadMessages;
  FolderSystemType systemType = FolderSystemType::created;
  // Chat ids of the folder's members; empty as read from the server.
  OrderedIdSet folderItems;

  struct Changes {
    std::optional<QColor> backgroundColor{};
    std::optional<QList<qint64>> unreadMessages{};
    std::optional<OrderedIdSet> folderItems{};
  };
  FolderEntity copyWith(const Changes& changes) const {
    FolderEntity next = *this;
    if (changes.backgroundColor) next.backgroundColor = *changes.backgroundColor;
    if (changes.unreadMessages) next.unreadMessages = *changes.unreadMessages;
    if (changes.folderItems) next.folderItems = *changes.folderItems;
    return next;
  }

  friend bool operator==(const FolderEntity& a, const FolderEntity& b) { return a.uuid == b.uuid; }
};

// The colour as a 32-bit ARGB integer, and back.
inline qint64 argbValue(const QColor& color) { return qint64(color.rgba()); }
inline QColor colorFromArgb(qint64 argb) { return QColor::fromRgba(QRgb(quint32(argb))); }
