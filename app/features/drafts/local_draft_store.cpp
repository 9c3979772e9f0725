#include "features/drafts/local_draft_store.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace {

QString defaultPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("local_drafts.ini"));
}

}  // namespace

LocalDraftStore::LocalDraftStore() : store_(defaultPath()) {}

LocalDraftStore::LocalDraftStore(const QString& filePath) : store_(filePath) {}

QString LocalDraftStore::directKey(QList<qint64> userIds) {
  std::sort(userIds.begin(), userIds.end());
  userIds.erase(std::unique(userIds.begin(), userIds.end()), userIds.end());
  QStringList parts;
  for (qint64 id : userIds) parts.append(QString::number(id));
  return QStringLiteral("dm_") + parts.join(QLatin1Char('_'));
}

QString LocalDraftStore::channelKey(qint64 channelId, const std::optional<QString>& topic) {
  // The topic is a name from outside: encoded so it is one plain key.
  const QString name = topic ? QString::fromLatin1(topic->toUtf8().toHex()) : QStringLiteral("none");
  return QStringLiteral("channel_%1_%2").arg(channelId).arg(name);
}

QString LocalDraftStore::entry(qint64 organizationId, const QString& key) {
  return QStringLiteral("org%1/%2").arg(organizationId).arg(key);
}

QString LocalDraftStore::timeEntry(qint64 organizationId, const QString& key) {
  return QStringLiteral("org%1_at/%2").arg(organizationId).arg(key);
}

std::optional<QString> LocalDraftStore::text(qint64 organizationId, const QString& key) const {
  return store_.optString(entry(organizationId, key));
}

std::optional<qint64> LocalDraftStore::savedAt(qint64 organizationId, const QString& key) const {
  return store_.optInt(timeEntry(organizationId, key));
}

void LocalDraftStore::setText(qint64 organizationId, const QString& key, const QString& text) {
  const QString name = entry(organizationId, key);
  if (text.isEmpty()) {
    if (!store_.contains(name)) return;
    store_.remove(name);
    store_.remove(timeEntry(organizationId, key));
  } else {
    if (store_.optString(name) == text) return;
    store_.setString(name, text);
    store_.setInt(timeEntry(organizationId, key), QDateTime::currentMSecsSinceEpoch());
  }
  store_.sync();
}

void LocalDraftStore::removeOrganization(qint64 organizationId) {
  store_.remove(QStringLiteral("org%1").arg(organizationId));
  store_.remove(QStringLiteral("org%1_at").arg(organizationId));
  store_.sync();
}
