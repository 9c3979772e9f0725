#pragma once

#include "core/preferences/preference_store.h"
#include "domain/drafts/entities/draft_entity.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

// The composer's text of each conversation as it was last typed, kept on this
// computer so that a crash or a quit before the server has the draft loses
// nothing. Filed by the organization's server and own user (never a database
// row id, which a new database gives again: two users of one server are two
// groups) and by conversation; every write is on disk when it returns, or says
// it is not.
class LocalDraftStore {
 public:
  // Whose texts: the organization's base URL and the own user there (-1 while
  // not known: such an entry is shown to whoever is signed in on that server).
  // `organizationId`, the row typed in (-1 when not known), is only noted, so a
  // sign-out of that row knows whose texts go with it.
  struct Owner {
    QString server;
    qint64 userId = -1;
    qint64 organizationId = -1;
  };

  // A kept text and the server draft it was typed over: "" when there was none,
  // nothing when that was not known (the drafts list had not loaded).
  struct Entry {
    QString text;
    std::optional<QString> base;
  };

  // "local_drafts.ini" in the application-data folder.
  LocalDraftStore();
  explicit LocalDraftStore(const QString& filePath);

  // The key of a direct conversation (its users, own id aside) or of a channel topic.
  static QString directKey(QList<qint64> userIds);
  static QString channelKey(qint64 channelId, const std::optional<QString>& topic);
  // What names a server draft as the user saw it: its time on the server's clock
  // and its text. Compared only with another mark, never with this computer's clock.
  static QString draftMark(const std::optional<DraftEntity>& draft);
  // Whether the mark names a server draft of exactly this text.
  static bool isMarkOf(const QString& mark, const QString& text);

  // Nothing when there is no entry, or it belongs to another user of that server.
  std::optional<Entry> entry(const Owner& owner, const QString& key) const;
  std::optional<QString> text(const Owner& owner, const QString& key) const;
  // Empty text removes the entry. false when the file could not be written.
  bool setText(const Owner& owner, const QString& key, const QString& text,
               std::optional<QString> base = std::nullopt);
  // The entries of the user last noted for that organization row (signed out or
  // removed), and those kept while no user was known; another user's stay.
  void removeAccount(const QString& server, qint64 organizationId);
  // A message sent from a conversation that the server had not confirmed yet;
  // its text is kept with the conversation's, until the server is asked.
  struct SentRecord {
    QString localId;
    QString text;  // the composer's text it was sent with
    QString content;  // as sent
    qint64 sinceId = 0;  // the newest message id known before the send
    bool posted = false;  // the server has it; its text still waits to leave the server's draft
  };
  QList<SentRecord> sentRecords(const Owner& owner, const QString& key) const;
  // An empty list removes them. false when the file could not be written.
  bool setSentRecords(const Owner& owner, const QString& key, const QList<SentRecord>& records);
  // Entries an older version filed under organization row ids go to the server of
  // that row, once, with the rows as they are at the first start that reads them.
  void adoptRowIds(const QList<std::pair<qint64, QString>>& organizations);

 private:
  // One group per server; texts kept before users had groups of their own, and
  // those of no known user, live there (each with its user beside it).
  static QString group(const QString& server);
  // The group of one user of that server.
  static QString userGroup(const QString& server, qint64 userId);
  // Sends not yet confirmed, filed with the user's own texts when the user is known.
  static QString sentName(const Owner& owner, const QString& key);
  // Whether the server group's entry for the key is shown to that user.
  bool sharedEntryIsFor(const QString& g, const QString& key, qint64 userId) const;
  void removeEntry(const QString& g, const QString& key);

  mutable PreferenceStore store_;
};
