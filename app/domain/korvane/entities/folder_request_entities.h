/*
 * Plain inputs for creating, changing and deleting a folder; an update has no optional fields, so
 * it carries both title and colour even when one is unchanged.
 */
#pragma once

#include "domain/korvane/entities/folder_system_type.h"

#include <QColor>
#include <QString>

struct CreateFolderEntity {
  QString title;
  QColor color;
  FolderSystemType systemType = FolderSystemType::created;
};

struct UpdateFolderEntity {
  QString uuid;
  QString title;
  QColor color;
};

struct DeleteFolderEntity {
  QString uuid;
};
