/*
 * Declares folder calls that share one client slot. They differ in what they hand back: getAll and
 * add give DTOs, update gives an entity, remove gives nothing.
 */
#pragma once

#include "data/korvane/datasources/korvane_client_slot.h"
#include "data/korvane/dto/folder_dto.h"
#include "domain/korvane/entities/folder_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// Folders on the extension API of the current organization.
class FoldersRemoteDataSource {
 public:
  QCoro::Task<QList<FolderDto>> getAll();
  QCoro::Task<FolderDto> add(CreateFolderDto folder);
  QCoro::Task<FolderEntity> update(QString folderUuid, UpdateFolderDto folder);
  QCoro::Task<> remove(QString folderUuid);

 private:
  // Held by value, so this source caches a client of its own.
  KorvaneClientSlot slot_;
};
