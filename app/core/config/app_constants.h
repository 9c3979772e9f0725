#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class PreferenceStore;

// An emoji the views draw: its name (e.g. ":thumbs_up:") and its code points
// in hexadecimal, several joined by "-" (e.g. "1F44D").
struct UnicodeEmojiDisplay {
  QString emojiName;
  QString emojiCode;

  friend bool operator==(const UnicodeEmojiDisplay&, const UnicodeEmojiDisplay&) = default;
};

// Process-wide values, set at start. baseUrl and selectedOrganizationId change
// when organizations are signed into, switched or removed: read them at the
// moment of use and keep no copy. Only the UI thread touches them.
class AppConstants {
 public:
  // Version, "+", build number.
  static QString appVersion;
  // The six quick-reaction emoji.
  static const QList<UnicodeEmojiDisplay> popularEmojis;
  // The selected organization's trimmed base URL; "" when none is selected.
  static QString baseUrl;
  // The local id of the selected organization.
  static std::optional<qint64> selectedOrganizationId;

  // Reads "baseUrl" and "selectedOrganizationId" from the preferences and the
  // version from the build, overwriting whatever was set before.
  static QCoro::Task<> init(PreferenceStore& preferences);
};
