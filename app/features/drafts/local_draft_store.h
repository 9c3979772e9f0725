#pragma once

#include "core/preferences/preference_store.h"

#include <QString>

#include <memory>
#include <optional>

// The composer's text of each conversation as it was last typed, kept on this
// computer so that a crash or a quit before the server has the draft loses
// nothing. Keyed by organization and conversation; every write is on disk when
// it returns.
class LocalDraftStore {
 public:
  // "local_drafts.ini" in the application-data folder.
  LocalDraftStore();
  explicit LocalDraftStore(const QString& filePath);

  // The key of a direct conversation (its users, own id aside) or of a channel topic.
  static QString directKey(QList<qint64> userIds);
  static QString channelKey(qint64 channelId, const std::optional<QString>& topic);

  std::optional<QString> text(qint64 organizationId, const QString& key) const;
  // When the text was written, in ms since the epoch; none for an entry written without it.
  std::optional<qint64> savedAt(qint64 organizationId, const QString& key) const;
  // Empty text removes the entry.
  void setText(qint64 organizationId, const QString& key, const QString& text);
  // Every entry of the organization (signed out or removed).
  void removeOrganization(qint64 organizationId);

 private:
  static QString entry(qint64 organizationId, const QString& key);
  static QString timeEntry(qint64 organizationId, const QString& key);

  mutable PreferenceStore store_;
};
