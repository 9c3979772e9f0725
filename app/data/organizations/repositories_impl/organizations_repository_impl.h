/*
 * Implements the domain's organization repository on top of two data sources, so callers deal with
 * entities and never see DTOs. getOrganizationSettings and getOrganizationEmojiList use the remote
 * source, and the other calls use the local one. Both sources are shared pointers because a call
 * in progress may outlive the repository and must keep its source alive.
 */
#pragma once

#include "data/organizations/datasources/organizations_data_source.h"
#include "data/organizations/datasources/organizations_local_data_source.h"
#include "domain/organizations/repositories/organizations_repository.h"

#include <memory>

class OrganizationsRepositoryImpl : public OrganizationsRepository {
public:
  OrganizationsRepositoryImpl(std::shared_ptr<OrganizationsLocalDataSource> local,
                              std::shared_ptr<OrganizationsDataSource> remote);

  QCoro::Task<OrganizationEntity> addOrganization(OrganizationRequestEntity request) override;
  QCoro::Task<QList<OrganizationEntity>> getAllOrganizations() override;
  WatchStream<QList<OrganizationEntity>> watchOrganizations() override;
  QCoro::Task<OrganizationEntity> getOrganizationById(qint64 id) override;
  QCoro::Task<> removeOrganization(qint64 id) override;
  QCoro::Task<ServerSettingsEntity> getOrganizationSettings(QString baseUrl) override;
  QCoro::Task<ServerEmojiListEntity> getOrganizationEmojiList(QString emojiServerUrl) override;
  QCoro::Task<std::optional<qint64>> getOrganizationIdByComparableUrl(QString url) override;
  /* An empty optional is passed to the local source as it is, here and in the two updates below;
     it is not treated as "nothing to do". */
  QCoro::Task<> updateMeetingUrl(std::optional<QString> meetingUrl, qint64 organizationId) override;
  QCoro::Task<> updateEmojiServerUrl(std::optional<QString> emojiServerUrl, qint64 organizationId) override;
  QCoro::Task<> updateStreamSettings(std::optional<qint64> maxStreamDescriptionLength,
                                     std::optional<qint64> maxStreamNameLength, qint64 organizationId) override;

private:
  std::shared_ptr<OrganizationsLocalDataSource> local_;
  std::shared_ptr<OrganizationsDataSource> remote_;
};
