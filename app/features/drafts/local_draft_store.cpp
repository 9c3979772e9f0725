#include "features/drafts/local_draft_store.h"

#include "core/utils/wall_clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace {

QString defaultPath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("local_drafts.ini"));
}

// Set once the row-id entries of an older version were moved to their servers.
const QString kAdopted = QStringLiteral("adoptedRowIds");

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

namespace {

QString digestOf(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

}  // namespace

QString LocalDraftStore::draftMark(const std::optional<DraftEntity>& draft) {
  if (!draft) return QString();
  const QString time = draft->timestamp ? QString::number(*draft->timestamp) : QStringLiteral("-");
  return time + QLatin1Char(':') + digestOf(draft->content);
}

bool LocalDraftStore::isMarkOf(const QString& mark, const QString& text) {
  return !mark.isEmpty() && mark.section(QLatin1Char(':'), 1) == digestOf(text);
}

QString LocalDraftStore::group(const QString& server) {
  // One spelling per server: no trailing "/", the host in lower case; encoded
  // because it is text from outside.
  const QUrl url(server.trimmed());
  const QString plain = url.isValid() ? url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments)
                                            .toString(QUrl::FullyEncoded)
                                      : server.trimmed();
  return QStringLiteral("srv") + QString::fromLatin1(plain.toUtf8().toHex());
}

std::optional<LocalDraftStore::Entry> LocalDraftStore::entry(const Owner& owner, const QString& key) const {
  if (owner.server.isEmpty() || key.isEmpty()) return std::nullopt;
  const QString g = group(owner.server);
  const std::optional<QString> text = store_.optString(g + QLatin1Char('/') + key);
  if (!text || text->isEmpty()) return std::nullopt;
  const std::optional<qint64> user = store_.optInt(g + QStringLiteral("_user/") + key);
  if (user && owner.userId >= 0 && *user != owner.userId) return std::nullopt;
  return Entry{*text, store_.optString(g + QStringLiteral("_base/") + key)};
}

std::optional<QString> LocalDraftStore::text(const Owner& owner, const QString& key) const {
  const auto found = entry(owner, key);
  return found ? std::optional<QString>(found->text) : std::nullopt;
}

bool LocalDraftStore::setText(const Owner& owner, const QString& key, const QString& text,
                              std::optional<QString> base) {
  if (owner.server.isEmpty() || key.isEmpty()) return false;
  const QString g = group(owner.server);
  const QString name = g + QLatin1Char('/') + key;
  const QString userName = g + QStringLiteral("_user/") + key;
  const QString baseName = g + QStringLiteral("_base/") + key;
  if (text.isEmpty()) {
    // Another user's entry on the same server is not this one's to remove.
    if (!store_.contains(name) || !entry(owner, key)) return store_.sync();
    store_.remove(name);
    store_.remove(userName);
    store_.remove(baseName);
    store_.remove(g + QStringLiteral("_at/") + key);
  } else {
    if (store_.optString(name) == text && store_.optString(baseName) == base &&
        store_.optInt(userName) == (owner.userId >= 0 ? std::optional<qint64>(owner.userId) : std::nullopt)) {
      return store_.sync();
    }
    store_.setString(name, text);
    if (owner.userId >= 0) {
      store_.setInt(userName, owner.userId);
    } else {
      store_.remove(userName);
    }
    if (base) {
      store_.setString(baseName, *base);
    } else {
      store_.remove(baseName);
    }
    // When, on this computer's clock: for the record, never weighed against the server's.
    store_.setInt(g + QStringLiteral("_at/") + key, wallClockMs());
  }
  return store_.sync();
}

QList<LocalDraftStore::SentRecord> LocalDraftStore::sentRecords(const Owner& owner, const QString& key) const {
  if (owner.server.isEmpty() || key.isEmpty()) return {};
  const std::optional<QString> kept = store_.optString(group(owner.server) + QStringLiteral("_sent/") + key);
  if (!kept) return {};
  const QJsonObject all = QJsonDocument::fromJson(kept->toUtf8()).object();
  const QJsonValue user = all.value(QStringLiteral("user"));
  if (user.isDouble() && owner.userId >= 0 && user.toInteger() != owner.userId) return {};
  QList<SentRecord> records;
  for (const QJsonValue& value : all.value(QStringLiteral("sends")).toArray()) {
    const QJsonObject o = value.toObject();
    SentRecord record;
    record.localId = o.value(QStringLiteral("localId")).toString();
    record.text = o.value(QStringLiteral("text")).toString();
    record.content = o.value(QStringLiteral("content")).toString();
    record.sinceId = o.value(QStringLiteral("sinceId")).toInteger();
    record.posted = o.value(QStringLiteral("posted")).toBool();
    if (!record.localId.isEmpty() && !record.content.isEmpty()) records.append(record);
  }
  return records;
}

bool LocalDraftStore::setSentRecords(const Owner& owner, const QString& key, const QList<SentRecord>& records) {
  if (owner.server.isEmpty() || key.isEmpty()) return false;
  const QString name = group(owner.server) + QStringLiteral("_sent/") + key;
  if (records.isEmpty()) {
    if (store_.contains(name)) store_.remove(name);
    return store_.sync();
  }
  QJsonArray sends;
  for (const SentRecord& record : records) {
    sends.append(QJsonObject{{QStringLiteral("localId"), record.localId},
                             {QStringLiteral("text"), record.text},
                             {QStringLiteral("content"), record.content},
                             {QStringLiteral("sinceId"), record.sinceId},
                             {QStringLiteral("posted"), record.posted}});
  }
  QJsonObject all{{QStringLiteral("sends"), sends}};
  if (owner.userId >= 0) all.insert(QStringLiteral("user"), owner.userId);
  store_.setString(name, QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
  return store_.sync();
}

void LocalDraftStore::removeServer(const QString& server) {
  if (server.isEmpty()) return;
  const QString g = group(server);
  for (const QString& part :
       {QString(), QStringLiteral("_user"), QStringLiteral("_base"), QStringLiteral("_at"), QStringLiteral("_sent")}) {
    store_.remove(g + part);
  }
  store_.sync();
}

void LocalDraftStore::adoptRowIds(const QList<std::pair<qint64, QString>>& organizations) {
  if (store_.optBool(kAdopted)) return;
  for (const auto& [id, server] : organizations) {
    if (server.isEmpty()) continue;
    const QString old = QStringLiteral("org%1").arg(id);
    const QStringList keys = store_.childKeys(old);
    for (const QString& key : keys) {
      const auto text = store_.optString(old + QLatin1Char('/') + key);
      // A text already kept under the server is newer than the row's.
      if (text && !text->isEmpty() && !store_.contains(group(server) + QLatin1Char('/') + key)) {
        store_.setString(group(server) + QLatin1Char('/') + key, *text);
      }
    }
    store_.remove(old);
    store_.remove(old + QStringLiteral("_at"));
  }
  store_.setBool(kAdopted, true);
  store_.sync();
}
