/*
 * Stands between the organizations table and the repository, turning database rows into DTOs.
 * Reads pass through fromRow, both for single results and for the watched list, while lookups by
 * address and column updates go straight to the DAO. A missing row becomes an exception only in
 * getOrganizationById; the address lookups answer with nullopt instead.
 */
#include "data/organizations/datasources/organizations_local_data_source.h"

OrganizationsLocalDataSource::OrganizationsLocalDataSource(std::shared_ptr<OrganizationsDao> dao)
    : dao_(std::move(dao)) {}

OrganizationDto OrganizationsLocalDataSource::fromRow(const Organization& row) {
  // Filled by position, so the order must follow the fields of OrganizationDto. Neighbours of the
  // same type, such as the two stream limits, would change places without a compile error.
  return OrganizationDto{row.id,
                         row.name,
                         row.icon,
                         row.baseUrl,
                         row.unreadMessages,
                         row.meetingUrl,
                         row.emojiServerUrl,
                         row.maxStreamNameLength,
                         row.maxStreamDescriptionLength};
}

QCoro::Task<OrganizationDto> OrganizationsLocalDataSource::addOrganization(OrganizationRequestDto request) {
  // The request's fields are copied into the call because they are needed again below for the
  // result.
  const qint64 id =
      co_await dao_->insertOrganization(request.name, request.icon, request.baseUrl, request.unreadMessages);
  // Meeting URL, emoji server URL and stream limits stay unset in the result, even when an
  // existing row was refreshed and still holds the two URLs.
  OrganizationDto dto;
  dto.id = id;
  dto.name = request.name;
  dto.icon = request.icon;
  dto.baseUrl = request.baseUrl;
  dto.unreadMessages = request.unreadMessages;
  // The server may be stored under another spelling of the same address: that one is its name.
  if (const auto row = co_await dao_->getOrganizationById(id)) dto.baseUrl = row->baseUrl;
  co_return dto;
}

QCoro::Task<QList<OrganizationDto>> OrganizationsLocalDataSource::getAllOrganizations() {
  const QList<Organization> rows = co_await dao_->getAllOrganizations();
  QList<OrganizationDto> out;
  for (const auto& row : rows) out.append(fromRow(row));
  co_return out;
}

WatchStream<QList<OrganizationDto>> OrganizationsLocalDataSource::watchOrganizations() {
  // The conversion runs on the lists the stream delivers and captures nothing, so it does not
  // depend on this object.
  return dao_->watchAllOrganizations().map([](const QList<Organization>& rows) {
    QList<OrganizationDto> out;
    for (const auto& row : rows) out.append(fromRow(row));
    return out;
  });
}

QCoro::Task<OrganizationDto> OrganizationsLocalDataSource::getOrganizationById(qint64 id) {
  const std::optional<Organization> row = co_await dao_->getOrganizationById(id);
  if (!row) throw OrganizationNotFoundException();
  co_return fromRow(*row);
}

// The number of deleted rows is dropped: removing an unknown id completes like any other removal.
QCoro::Task<> OrganizationsLocalDataSource::removeOrganization(qint64 id) {
  co_await dao_->deleteOrganizationById(id);
}

// Matches the stored spelling exactly, apart from one trailing slash; the comparable lookup below
// also accepts other letter cases and ignores the path.
QCoro::Task<std::optional<qint64>> OrganizationsLocalDataSource::getOrganizationIdByBaseUrl(QString baseUrl) {
  return dao_->getOrganizationIdByBaseUrl(std::move(baseUrl));
}

QCoro::Task<std::optional<qint64>> OrganizationsLocalDataSource::getOrganizationIdByComparableUrl(QString url) {
  return dao_->getOrganizationIdByComparableUrl(std::move(url));
}

// Here and in the two updates below, a result of 0 means that no row has this id.
QCoro::Task<qint64> OrganizationsLocalDataSource::updateMeetingUrl(std::optional<QString> meetingUrl,
                                                                  qint64 organizationId) {
  return dao_->updateMeetingUrl(std::move(meetingUrl), organizationId);
}

QCoro::Task<qint64> OrganizationsLocalDataSource::updateEmojiServerUrl(std::optional<QString> emojiServerUrl,
                                                                      qint64 organizationId) {
  return dao_->updateEmojiServerUrl(std::move(emojiServerUrl), organizationId);
}

QCoro::Task<qint64> OrganizationsLocalDataSource::updateStreamSettings(qint64 organizationId,
                                                                      std::optional<qint64> maxStreamDescriptionLength,
                                                                      std::optional<qint64> maxStreamNameLength) {
  // Keep this argument order: description length first, then name length.
  return dao_->updateStreamSettings(organizationId, maxStreamDescriptionLength, maxStreamNameLength);
}
