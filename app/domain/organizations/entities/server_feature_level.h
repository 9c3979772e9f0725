#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The feature level each server reported (by its address, as the organization
// stores it), so that requests can take the form that server knows.
class ServerFeatureLevel {
 public:
  // Levels at which the server's API gained what the client may use.
  // Deactivation and reactivation as "realm_user" updates; before, a "remove" and an "add".
  static constexpr int kUserActivationUpdates = 222;
  static constexpr int kUploadUrlAndFilename = 272;
  static constexpr int kResumableUploads = 296;
  static constexpr int kCreateChannelEndpoint = 417;

  static void record(const QString& baseUrl, int level) { levels().insert(key(baseUrl), level); }
  // The address no longer names that server.
  static void forget(const QString& baseUrl) { levels().remove(key(baseUrl)); }
  static std::optional<int> of(const QString& baseUrl) {
    const auto it = levels().constFind(key(baseUrl));
    return it == levels().cend() ? std::nullopt : std::optional<int>(*it);
  }
  // Unknown servers count as current ones.
  static bool atLeast(const QString& baseUrl, int level) { return of(baseUrl).value_or(level) >= level; }

 private:
  static QString key(const QString& baseUrl) {
    QString k = baseUrl.trimmed();
    while (k.endsWith(QLatin1Char('/'))) k.chop(1);
    return k;
  }
  static QHash<QString, int>& levels() {
    static QHash<QString, int> map;
    return map;
  }
};
