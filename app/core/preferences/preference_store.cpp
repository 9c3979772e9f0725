#include "core/preferences/preference_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Stored as "<tag>:<text>"; INI keeps no types of its own.
constexpr QChar kString = u's';
constexpr QChar kInt = u'i';
constexpr QChar kBool = u'b';

}  // namespace

PreferenceStore::PreferenceStore()
    : PreferenceStore(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                      QStringLiteral("/preferences.ini")) {}

PreferenceStore::PreferenceStore(const QString& filePath) : settings_(filePath, QSettings::IniFormat) {
  // Readable by the user only, like the database: QSettings replaces the file
  // keeping the permissions of the one it replaces.
  const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  QFile file(filePath);
  if (!file.exists()) {
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    if (file.open(QIODevice::WriteOnly, ownerOnly)) file.close();
  } else if (file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) {
    file.setPermissions(ownerOnly);
  }
}

std::optional<QString> PreferenceStore::raw(const QString& key, QChar tag) const {
  const QVariant stored = settings_.value(key);
  if (stored.typeId() != QMetaType::QString) return std::nullopt;
  const QString text = stored.toString();
  if (text.size() < 2 || text[0] != tag || text[1] != u':') return std::nullopt;
  return text.mid(2);
}

void PreferenceStore::put(const QString& key, QChar tag, const QString& text) {
  // QSettings writes the file on the next event-loop turn, and at destruction.
  settings_.setValue(key, QString(tag) + u':' + text);
}

std::optional<QString> PreferenceStore::optString(const QString& key) const { return raw(key, kString); }

void PreferenceStore::setString(const QString& key, const QString& value) { put(key, kString, value); }

std::optional<qint64> PreferenceStore::optInt(const QString& key) const {
  const auto text = raw(key, kInt);
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

void PreferenceStore::setInt(const QString& key, qint64 value) { put(key, kInt, QString::number(value)); }

std::optional<bool> PreferenceStore::optBool(const QString& key) const {
  const auto text = raw(key, kBool);
  if (text == QStringLiteral("true")) return true;
  if (text == QStringLiteral("false")) return false;
  return std::nullopt;
}

void PreferenceStore::setBool(const QString& key, bool value) {
  put(key, kBool, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void PreferenceStore::remove(const QString& key) {
  settings_.remove(key);
}

bool PreferenceStore::contains(const QString& key) const { return settings_.contains(key); }

QStringList PreferenceStore::childKeys(const QString& group) const {
  settings_.beginGroup(group);
  const QStringList keys = settings_.childKeys();
  settings_.endGroup();
  return keys;
}

bool PreferenceStore::sync() {
  settings_.sync();
  if (settings_.status() == QSettings::NoError) return true;
  // The status keeps the first failure for good. Objects on one file share what
  // is pending: a fresh one writes it again and tells how that write went.
  QSettings again(settings_.fileName(), QSettings::IniFormat);
  again.sync();
  return again.status() == QSettings::NoError;
}
