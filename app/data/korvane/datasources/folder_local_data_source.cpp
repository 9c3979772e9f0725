/*
 * Converts folder entities to the column values of the local table and hands them to FolderDao.
 * Adding writes one row, replacing swaps an organization's whole set, and removing goes by uuid
 * alone. Each method holds its own reference to the DAO while it waits.
 */
#include "data/korvane/datasources/folder_local_data_source.h"

namespace {

QCoro::Task<> write(std::shared_ptr<FolderDao> dao, FolderEntity folder, qint64 organizationId) {
  // Colour and organization id are both qint64, so their order here is not checked by the
  // compiler.
  co_await dao->insertFolder(argbValue(folder.backgroundColor), organizationId,
                             folderSystemTypeTable().toWire(folder.systemType), folder.title,
                             OrderedIdSet::fromList(folder.unreadMessages), folder.uuid);
}

}  // namespace

QCoro::Task<> FolderLocalDataSource::add(FolderEntity folder, qint64 organizationId) {
  auto dao = dao_;
  co_await write(dao, folder, organizationId);
}

QCoro::Task<> FolderLocalDataSource::replaceAll(QList<FolderEntity> folders, qint64 organizationId) {
  auto dao = dao_;
  QList<FolderDao::FolderValues> rows;
  for (const auto& folder : folders) {
    // Filled by position, so this must follow the field order of FolderDao::FolderValues: colour,
    // system type, title, unread messages, uuid. Reordering the three strings there would silently
    // mix up columns.
    rows.append({argbValue(folder.backgroundColor), folderSystemTypeTable().toWire(folder.systemType), folder.title,
                 OrderedIdSet::fromList(folder.unreadMessages), folder.uuid});
  }
  auto replacing = dao->replaceByOrganization(organizationId, std::move(rows));
  co_await std::move(replacing);
}

QCoro::Task<> FolderLocalDataSource::remove(QString folderUuid) {
  auto dao = dao_;
  co_await dao->deleteByUuid(std::move(folderUuid));
}
