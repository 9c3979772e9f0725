#pragma once

// Every statement on the "organizations" table.

#include "core/utils/ordered_id_set.h"
#include "data/database/app_database.h"
#include "data/database/watch_stream.h"
#include "data/organizations/tables/organizations_table.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class OrganizationsDao {
public:
  explicit OrganizationsDao(std::shared_ptr<AppDatabase> db);

  // Inserts the organization, or refreshes the row stored under the same base
  // URL (without one trailing "/"): name, icon and unread set are replaced and
  // both stream limits cleared; id, meeting URL and emoji server URL are kept.
  // Returns the row's id.
  QCoro::Task<qint64> insertOrganization(QString name, QString icon, QString baseUrl, OrderedIdSet unreadMessages);
  QCoro::Task<QList<Organization>> getAllOrganizations();
  WatchStream<QList<Organization>> watchAllOrganizations();
  QCoro::Task<std::optional<Organization>> getOrganizationById(qint64 id);
  // The number of deleted organization rows; its folders, folder items and pins go too.
  QCoro::Task<qint64> deleteOrganizationById(qint64 id);
  // Exact (case-sensitive) match on the stored form of the base URL.
  QCoro::Task<std::optional<qint64>> getOrganizationIdByBaseUrl(QString baseUrl);
  // The first organization whose base URL has the same scheme, host and port.
  QCoro::Task<std::optional<qint64>> getOrganizationIdByComparableUrl(QString url);
  // The update operations return the number of updated rows; nullopt writes NULL.
  QCoro::Task<qint64> updateMeetingUrl(std::optional<QString> meetingUrl, qint64 organizationId);
  QCoro::Task<qint64> updateEmojiServerUrl(std::optional<QString> emojiServerUrl, qint64 organizationId);
  QCoro::Task<qint64> updateStreamSettings(qint64 organizationId, std::optional<qint64> maxStreamDescriptionLength,
                                           std::optional<qint64> maxStreamNameLength);

private:
  // The text without one trailing "/".
  static QString normalizeBaseUrl(const QString& url);
  // Lower-case scheme, "://", host and a non-default port; nullopt for a blank text.
  static std::optional<QString> normalizeUrlForComparison(const QString& url);

  QCoro::Task<qint64> updateColumns(OrganizationsCompanion values, qint64 organizationId);

  std::shared_ptr<AppDatabase> db_;
};
