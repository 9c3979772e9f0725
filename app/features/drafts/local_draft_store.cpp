/*
 * Keeps composer texts, the mark of the server draft each was typed over, and unconfirmed sends in
 * one preference store. A name is a group, a slash and the conversation's key; the group comes
 * from the server and, when known, the user, and sibling groups ending in _base, _at, _user and
 * _sent hold the rest under the same key. Reading a text tries the user's group, then the server's
 * shared one, and the user's first write takes a shared entry out of there. Changes end with a
 * sync, whose result setText and setSentRecords return.
 */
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
  // writableLocation only names the folder and does not create it, so it is made here before the
  // store opens a file in it.
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("local_drafts.ini"));
}

// Set once the row-id entries of an older version were moved to their servers.
const QString kAdopted = QStringLiteral("adoptedRowIds");

}  // namespace

LocalDraftStore::LocalDraftStore() : store_(defaultPath()) {}

LocalDraftStore::LocalDraftStore(const QString& filePath) : store_(filePath) {}

// Sorted and without repeats, so the order in which the users are listed does not matter: 7, 3, 7
// gives "dm_3_7". The own id is not taken out here; callers must leave it out each time or the
// same conversation gets two keys.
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
  // Channel 4 with topic "hi" gives "channel_4_6869", without a topic "channel_4_none". No topic
  // can encode to "none", as "n" and "o" are not hex digits, and an empty topic gives
  // "channel_4_", a third key.
  return QStringLiteral("channel_%1_%2").arg(channelId).arg(name);
}

namespace {

QString digestOf(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

}  // namespace

// No draft gives "", which differs from the mark of a draft with empty text: that one still has a
// time or "-", a colon and a digest.
QString LocalDraftStore::draftMark(const std::optional<DraftEntity>& draft) {
  if (!draft) return QString();
  const QString time = draft->timestamp ? QString::number(*draft->timestamp) : QStringLiteral("-");
  return time + QLatin1Char(':') + digestOf(draft->content);
}

bool LocalDraftStore::isMarkOf(const QString& mark, const QString& text) {
  // Only the part after the first colon is compared, so the time plays no role. The empty mark of
  // "no draft" matches no text, not even an empty one.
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

QString LocalDraftStore::userGroup(const QString& server, qint64 userId) {
  // "u" is not a hex digit, so the user's id cannot run into the encoded server name before it.
  return group(server) + QStringLiteral("u") + QString::number(userId);
}

namespace {

// Which user each organization row of a server was last typed in as.
QString accountNote(const QString& g, qint64 organizationId) {
  return QStringLiteral("accounts/") + g + QLatin1Char('_') + QString::number(organizationId);
}

}  // namespace

// An entry without a user beside it passes for everyone, and so does any entry while the reader's
// id is not known. An empty text counts as no entry.
bool LocalDraftStore::sharedEntryIsFor(const QString& g, const QString& key, qint64 userId) const {
  const std::optional<QString> text = store_.optString(g + QLatin1Char('/') + key);
  if (!text || text->isEmpty()) return false;
  const std::optional<qint64> user = store_.optInt(g + QStringLiteral("_user/") + key);
  return !user || userId < 0 || *user == userId;
}

// Takes the text and all that is filed beside it, in a server's or a user's group alike. The _sent
// group is left out: unconfirmed sends outlive the text they were sent from.
void LocalDraftStore::removeEntry(const QString& g, const QString& key) {
  for (const QString& part : {QString(), QStringLiteral("_user"), QStringLiteral("_base"), QStringLiteral("_at")}) {
    store_.remove(g + part + QLatin1Char('/') + key);
  }
}

std::optional<LocalDraftStore::Entry> LocalDraftStore::entry(const Owner& owner, const QString& key) const {
  if (owner.server.isEmpty() || key.isEmpty()) return std::nullopt;
  if (owner.userId >= 0) {
    const QString u = userGroup(owner.server, owner.userId);
    const std::optional<QString> text = store_.optString(u + QLatin1Char('/') + key);
    // The base is read from the group the text came from, since a base from the other group would
    // belong to a different text.
    if (text && !text->isEmpty()) return Entry{*text, store_.optString(u + QStringLiteral("_base/") + key)};
  }
  // Kept before users had groups of their own, or while the user was not known.
  const QString g = group(owner.server);
  if (!sharedEntryIsFor(g, key, owner.userId)) return std::nullopt;
  // The text can be dereferenced because sharedEntryIsFor has just found it present and not empty.
  return Entry{*store_.optString(g + QLatin1Char('/') + key), store_.optString(g + QStringLiteral("_base/") + key)};
}

std::optional<QString> LocalDraftStore::text(const Owner& owner, const QString& key) const {
  const auto found = entry(owner, key);
  return found ? std::optional<QString>(found->text) : std::nullopt;
}

bool LocalDraftStore::setText(const Owner& owner, const QString& key, const QString& text,
                              std::optional<QString> base) {
  if (owner.server.isEmpty() || key.isEmpty()) return false;
  const QString g = group(owner.server);
  // No user known: the server's group, shown to whoever is signed in there.
  const QString target = owner.userId >= 0 ? userGroup(owner.server, owner.userId) : g;
  const QString name = target + QLatin1Char('/') + key;
  const QString baseName = target + QStringLiteral("_base/") + key;
  // This user's entry in the server's group (kept by an older version) moves to the
  // user's group with the first write; another user's stays where it is.
  const bool shared = owner.userId >= 0 && sharedEntryIsFor(g, key, owner.userId);
  // removeAccount finds the user's group through this note, so it is kept up to date even when the
  // text is empty or unchanged. It is written only when it differs.
  if (owner.userId >= 0 && owner.organizationId >= 0 &&
      store_.optInt(accountNote(g, owner.organizationId)) != owner.userId) {
    store_.setInt(accountNote(g, owner.organizationId), owner.userId);
  }
  if (text.isEmpty()) {
    if (shared) removeEntry(g, key);
    // Another user's entry on the same server is not this one's to remove.
    if (store_.contains(name) && (owner.userId >= 0 || sharedEntryIsFor(g, key, owner.userId))) removeEntry(target, key);
    return store_.sync();
  }
  if (shared) removeEntry(g, key);
  // An unchanged entry is not written again and keeps its old _at time. A shared entry was just
  // removed and must be written anew, and so must one with a user beside it when the user is not
  // known, to drop that user.
  if (!shared && store_.optString(name) == text && store_.optString(baseName) == base &&
      (owner.userId >= 0 || !store_.contains(target + QStringLiteral("_user/") + key))) {
    return store_.sync();
  }
  store_.setString(name, text);
  store_.remove(target + QStringLiteral("_user/") + key);
  if (base) {
    store_.setString(baseName, *base);
  } else {
    // A base left from an earlier write would pass for the draft this text was typed over; absent
    // means not known, which is not the same as "".
    store_.remove(baseName);
  }
  // When, on this computer's clock: for the record, never weighed against the server's.
  store_.setInt(target + QStringLiteral("_at/") + key, wallClockMs());
  return store_.sync();
}

QString LocalDraftStore::sentName(const Owner& owner, const QString& key) {
  const QString g = owner.userId >= 0 ? userGroup(owner.server, owner.userId) : group(owner.server);
  return g + QStringLiteral("_sent/") + key;
}

QList<LocalDraftStore::SentRecord> LocalDraftStore::sentRecords(const Owner& owner, const QString& key) const {
  if (owner.server.isEmpty() || key.isEmpty()) return {};
  const std::optional<QString> kept = store_.optString(sentName(owner, key));
  if (!kept) return {};
  // Text that is not valid JSON gives an empty object, and so no records.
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
    // Both are needed for a record to be of use; an empty composer text is let through.
    if (!record.localId.isEmpty() && !record.content.isEmpty()) records.append(record);
  }
  return records;
}

// Replaces the whole list. To add or change one record, read them with sentRecords, alter the list
// and write it back.
bool LocalDraftStore::setSentRecords(const Owner& owner, const QString& key, const QList<SentRecord>& records) {
  if (owner.server.isEmpty() || key.isEmpty()) return false;
  const QString name = sentName(owner, key);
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

void LocalDraftStore::removeAccount(const QString& server, qint64 organizationId) {
  if (server.isEmpty()) return;
  const QString g = group(server);
  const QString note = accountNote(g, organizationId);
  // The note is read first and removed last, as it is the only link from the row to its user.
  // Without one, only entries of no known user go.
  const std::optional<qint64> user = organizationId >= 0 ? store_.optInt(note) : std::nullopt;
  if (user) {
    const QString u = userGroup(server, *user);
    for (const QString& part : {QString(), QStringLiteral("_base"), QStringLiteral("_at"), QStringLiteral("_sent")}) {
      store_.remove(u + part);
    }
  }
  // In the server's group: that user's entries, and those of no known user.
  const QStringList keys = store_.childKeys(g);
  for (const QString& key : keys) {
    const std::optional<qint64> owner = store_.optInt(g + QStringLiteral("_user/") + key);
    if (!owner || (user && *owner == *user)) removeEntry(g, key);
  }
  store_.remove(g + QStringLiteral("_sent"));
  store_.remove(note);
  store_.sync();
}

// Moves "org7/dm_3" to "dm_3" in the group of row 7's server. No user is put beside it, so any
// user of that server sees it until a first write moves it to that user's group.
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
  // Set last, so a run cut short is repeated, and texts already moved are then kept by the
  // contains test. An empty list sets it too: call this only once the rows have been read.
  store_.setBool(kAdopted, true);
  store_.sync();
}
