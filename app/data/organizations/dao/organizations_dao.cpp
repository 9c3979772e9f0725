/*
 * Keeps the organizations table: adding or refreshing rows, reading and watching them, finding one
 * by address, and changing single columns. Base URLs are stored without one trailing slash, and
 * both insertOrganization and the exact lookup go through normalizeBaseUrl so that they agree on
 * that form. The comparable lookup is looser and reduces both sides to scheme, host and port. Work
 * made of several statements runs in one transaction, while the column updates share
 * updateColumns.
 */
#include "data/organizations/dao/organizations_dao.h"

#include <QUrl>

OrganizationsDao::OrganizationsDao(std::shared_ptr<AppDatabase> db) : db_(std::move(db)) {}

QString OrganizationsDao::normalizeBaseUrl(const QString& url) {
  return url.endsWith(QLatin1Char('/')) ? url.chopped(1) : url;
}

std::optional<QString> OrganizationsDao::normalizeUrlForComparison(const QString& url) {
  const QString trimmed = url.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  QUrl parsed(trimmed);
  if (!parsed.isValid() || parsed.host().isEmpty()) {
    const bool hasScheme =
        trimmed.startsWith(QStringLiteral("http://")) || trimmed.startsWith(QStringLiteral("https://"));
    parsed = QUrl(hasScheme ? trimmed : QStringLiteral("https://") + trimmed);
  }
  // Text that yields no host even then is compared as lower-case text, so equal spellings still
  // match.
  if (!parsed.isValid() || parsed.host().isEmpty()) return normalizeBaseUrl(trimmed).toLower();

  QString scheme = parsed.scheme().toLower();
  // An address such as "//a.org" has a host but no scheme and counts as https.
  if (scheme.isEmpty()) scheme = QStringLiteral("https");
  const int port = parsed.port();
  // QUrl gives -1 when the address names no port, which the first test covers.
  const bool defaultPort = port < 1 || (scheme == QStringLiteral("http") && port == 80) ||
                           (scheme == QStringLiteral("https") && port == 443);
  return scheme + QStringLiteral("://") + parsed.host().toLower() +
         (defaultPort ? QString() : QStringLiteral(":") + QString::number(port));
}

QCoro::Task<qint64> OrganizationsDao::insertOrganization(QString name, QString icon, QString baseUrl,
                                                        OrderedIdSet unreadMessages) {
  const QString stored = normalizeBaseUrl(baseUrl);
  // Lookup and write share one transaction, so no other write can come between finding no row and
  // inserting one.
  return db_->transaction([=](SqlConnection& c) -> qint64 {
    std::optional<qint64> existing;
    if (const auto same = c.selectFirst(QStringLiteral("SELECT id FROM organizations WHERE base_url = ?"), {stored})) {
      existing = same->integer(0);
    } else {
      // The same server written with other letter cases in its scheme or host.
      const QUrl wanted(stored);
      for (const SqlRow& row : c.select(QStringLiteral("SELECT id, base_url FROM organizations ORDER BY id"), {})) {
        if (wanted.isValid() && !wanted.host().isEmpty() && QUrl(row.text(1)) == wanted) {
          existing = row.integer(0);
          break;
        }
      }
    }
    if (!existing) {
      return c.insert(OrganizationsCompanion::insert(name, icon, stored, std::nullopt, unreadMessages, std::nullopt,
                                                     std::nullopt, std::nullopt));
    }
    const qint64 id = *existing;
    // The base URL keeps its stored spelling: the credentials are filed under it.
    OrganizationsCompanion refresh;
    refresh.name = name;
    refresh.icon = icon;
    refresh.unreadMessages = unreadMessages;
    refresh.maxStreamNameLength = std::nullopt;
    refresh.maxStreamDescriptionLength = std::nullopt;
    c.update(refresh, QStringLiteral("id = ?"), {id});
    return id;
  });
}

QCoro::Task<QList<Organization>> OrganizationsDao::getAllOrganizations() {
  return db_->select(QStringLiteral("SELECT * FROM organizations"), {}, &Organization::fromRow);
}

WatchStream<QList<Organization>> OrganizationsDao::watchAllOrganizations() {
  return db_->watch(QStringLiteral("SELECT * FROM organizations"), {}, &Organization::fromRow);
}

QCoro::Task<std::optional<Organization>> OrganizationsDao::getOrganizationById(qint64 id) {
  return db_->selectFirst(QStringLiteral("SELECT * FROM organizations WHERE id = ?"), {id}, &Organization::fromRow);
}

QCoro::Task<qint64> OrganizationsDao::deleteOrganizationById(qint64 id) {
  // Foreign keys are not enforced: the organization's cached rows go with it.
  return db_->transaction([id](SqlConnection& c) -> qint64 {
    // A table name cannot be a bound parameter, so it is put into the text from this fixed list;
    // the id is bound.
    for (const char* table : {"pinned_chats", "folder_items", "folders"}) {
      c.execute(QStringLiteral("DELETE FROM %1 WHERE organization_id = ?").arg(QLatin1String(table)), {id});
    }
    // The count returned is that of this last statement, so it is 0 for an unknown id whatever the
    // loop removed.
    return c.execute(QStringLiteral("DELETE FROM organizations WHERE id = ?"), {id});
  });
}

QCoro::Task<std::optional<qint64>> OrganizationsDao::getOrganizationIdByBaseUrl(QString baseUrl) {
  return db_->selectFirst(QStringLiteral("SELECT id FROM organizations WHERE base_url = ?"),
                          {normalizeBaseUrl(baseUrl)}, [](const SqlRow& row) { return row.integer(0); });
}

QCoro::Task<std::optional<qint64>> OrganizationsDao::getOrganizationIdByComparableUrl(QString url) {
  const auto key = normalizeUrlForComparison(url);
  if (!key) co_return std::nullopt;
  const QList<Organization> rows = co_await getAllOrganizations();
  for (const auto& row : rows) {
    // A stored address that is blank gives nullopt and cannot equal the key, which has a value
    // here.
    if (normalizeUrlForComparison(row.baseUrl) == key) co_return row.id;
  }
  co_return std::nullopt;
}

QCoro::Task<qint64> OrganizationsDao::updateColumns(OrganizationsCompanion values, qint64 organizationId) {
  return db_->run([values = std::move(values), organizationId](SqlConnection& c) {
    return c.update(values, QStringLiteral("id = ?"), {organizationId});
  });
}

QCoro::Task<qint64> OrganizationsDao::updateMeetingUrl(std::optional<QString> meetingUrl, qint64 organizationId) {
  OrganizationsCompanion values;
  values.meetingUrl = std::move(meetingUrl);
  return updateColumns(std::move(values), organizationId);
}

QCoro::Task<qint64> OrganizationsDao::updateEmojiServerUrl(std::optional<QString> emojiServerUrl,
                                                          qint64 organizationId) {
  OrganizationsCompanion values;
  values.emojiServerUrl = std::move(emojiServerUrl);
  return updateColumns(std::move(values), organizationId);
}

// Both limits have the same type and the description comes first, so swapped arguments would
// compile unnoticed.
QCoro::Task<qint64> OrganizationsDao::updateStreamSettings(qint64 organizationId,
                                                          std::optional<qint64> maxStreamDescriptionLength,
                                                          std::optional<qint64> maxStreamNameLength) {
  OrganizationsCompanion values;
  values.maxStreamNameLength = maxStreamNameLength;
  values.maxStreamDescriptionLength = maxStreamDescriptionLength;
  return updateColumns(std::move(values), organizationId);
}
