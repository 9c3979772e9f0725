#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>

// Small typed settings in an INI file. Each value is stored with its type, so
// a getter of another type reads nothing rather than a coerced value.
class PreferenceStore {
public:
  // The user's preferences.ini in the application's config folder.
  PreferenceStore();
  explicit PreferenceStore(const QString& filePath);

  std::optional<QString> optString(const QString& key) const;
  void setString(const QString& key, const QString& value);

  std::optional<qint64> optInt(const QString& key) const;
  void setInt(const QString& key, qint64 value);

  std::optional<bool> optBool(const QString& key) const;
  void setBool(const QString& key, bool value);

  void remove(const QString& key);
  bool contains(const QString& key) const;
  // The keys directly under a group ("a" for "a/b").
  QStringList childKeys(const QString& group) const;

  // Writes pending changes; false when the file could not be written.
  bool sync();

  QString filePath() const { return settings_.fileName(); }

private:
  std::optional<QString> raw(const QString& key, QChar tag) const;
  void put(const QString& key, QChar tag, const QString& text);

  mutable QSettings settings_;
};
