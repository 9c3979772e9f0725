#pragma once

#include "data/database/watch_stream.h"
#include "data/organizations/dao/organizations_dao.h"
#include "data/organizations/dto/organization_dto.h"
#include "data/organizations/dto/organization_request_dto.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// getOrganizationById for an id without a row.
class OrganizationNotFoundException : public std::runtime_error {
public:
  OrganizationNotFoundException() : std::runtime_error("Organization not found") {}
};

// Organizations kept in the local database.
class OrganizationsLocalDataSource {
public:
  explicit OrganizationsLocalDataSource(std::shared_ptr<OrganizationsDao> dao);

  // The result carries the stored row's id with the request's own fields
  // (the base URL as given); meeting URL, emoji server URL and limits are none.
  QCoro::Task<OrganizationDto> addOrganization(OrganizationRequestDto request);
  QCoro::Task<QList<OrganizationDto>> getAllOrganizations();
  WatchStream<QList<OrganizationDto>> watchOrganizations();
  // Throws OrganizationNotFoundException.
  QCoro::Task<OrganizationDto> getOrganizationById(qint64 id);
  QCoro::Task<> removeOrganization(qint64 id);
  QCoro::Task<std::optional<qint64>> getOrganizationIdByBaseUrl(QString baseUrl);
  QCoro::Task<std::optional<qint64>> getOrganizationIdByComparableUrl(QString url);
  QCoro::Task<qint64> updateMeetingUrl(std::optional<QString> meetingUrl, qint64 organizationId);
  QCoro::Task<qint64> updateEmojiServerUrl(std::optional<QString> emojiServerUrl, qint64 organizationId);
  QCoro::Task<qint64> updateStreamSettings(qint64 organizationId, std::optional<qint64> maxStreamDescriptionLength,
                                           std::optional<qint64> maxStreamNameLength);

  static OrganizationDto fromRow(const Organization& row);

private:
  std::shared_ptr<OrganizationsDao> dao_;
};
