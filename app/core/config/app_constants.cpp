/*
 * Fills the process-wide values from the stored preferences and the build's version macros.
 */
#include "core/config/app_constants.h"

#include "app_version.h"
#include "core/preferences/preference_store.h"

QString AppConstants::appVersion;
QString AppConstants::baseUrl;
std::optional<qint64> AppConstants::selectedOrganizationId;

const QList<UnicodeEmojiDisplay> AppConstants::popularEmojis = {
    {QStringLiteral(":thumbs_up:"), QStringLiteral("1F44D")},
    {QStringLiteral(":heart:"), QStringLiteral("2764")},
    {QStringLiteral(":joy:"), QStringLiteral("1F602")},
    {QStringLiteral(":open_mouth:"), QStringLiteral("1F62E")},
    {QStringLiteral(":cry:"), QStringLiteral("1F622")},
    {QStringLiteral(":clap:"), QStringLiteral("1F44F")},
};

// Nothing here suspends and a QCoro task starts at once, so the values are set when the call
// returns.
QCoro::Task<> AppConstants::init(PreferenceStore& preferences) {
  const QString storedBaseUrl = preferences.optString(QStringLiteral("baseUrl")).value_or(QString()).trimmed();
  baseUrl = storedBaseUrl;
  // Adjacent literals are joined at compile time, so both macros must be string literals.
  appVersion = QStringLiteral(TAVREL_VERSION "+" TAVREL_BUILD_NUMBER);
  selectedOrganizationId = preferences.optInt(QStringLiteral("selectedOrganizationId"));
  co_return;
}
