/*
 * Sets the boundary between the organizations use cases and whatever stores or fetches the data.
 * One-time operations return a task to be awaited, while watching returns a stream. Strings and
 * requests are passed by value, so an implementation written as a coroutine owns its arguments
 * after it suspends.
 */
#pragma once

#include "data/database/watch_stream.h"
#include "domain/organizations/entities/organization_entity.h"
#include "domain/organizations/entities/organization_request_entity.h"
#include "domain/organizations/entities/server_emoji_list_entity.h"
#include "domain/organizations/entities/server_settings_entity.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class OrganizationsRepository {
public:
  virtual ~OrganizationsRepository() = default;

  virtual QCoro::Task<OrganizationEntity> addOrganization(OrganizationRequestEntity request) = 0;
  virtual QCoro::Task<QList<OrganizationEntity>> getAllOrganizations() = 0;
  virtual WatchStream<QList<OrganizationEntity>> watchOrganizations() = 0;
  // Throws OrganizationNotFoundException ("Organization not found").
  virtual QCoro::Task<OrganizationEntity> getOrganizationById(qint64 id) = 0;
  virtual QCoro::Task<> removeOrganization(qint64 id) = 0;
  virtual QCoro::Task<ServerSettingsEntity> getOrganizationSettings(QString baseUrl) = 0;
  virtual QCoro::Task<ServerEmojiListEntity> getOrganizationEmojiList(QString emojiServerUrl) = 0;
  // The optional lets an address without a matching organization be an ordinary answer, whereas
  // getOrganizationById throws for an unknown id.
  virtual QCoro::Task<std::optional<qint64>> getOrganizationIdByComparableUrl(QString url) = 0;
  virtual QCoro::Task<> updateMeetingUrl(std::optional<QString> meetingUrl, qint64 organizationId) = 0;
  virtual QCoro::Task<> updateEmojiServerUrl(std::optional<QString> emojiServerUrl, qint64 organizationId) = 0;
  // The description length comes before the name length, the reverse of their order in
  // OrganizationEntity. Both have the same type, so the compiler won't notice a swap.
  virtual QCoro::Task<> updateStreamSettings(std::optional<qint64> maxStreamDescriptionLength,
                                             std::optional<qint64> maxStreamNameLength, qint64 organizationId) = 0;
};
