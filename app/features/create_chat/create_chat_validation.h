#pragma once

#include <QString>

#include <optional>

// Checks of channel and topic names and channel descriptions: the trimmed text,
// its length in UTF-16 code units against the organization's limits.
namespace create_chat_validation {

// The chat server's own defaults, for an organization that stored no limits.
inline constexpr qint64 kDefaultMaxNameLength = 60;
inline constexpr qint64 kDefaultMaxDescriptionLength = 1024;

// "Maximum N characters" in the current language.
QString limitMessage(qint64 limit);
// `emptyMessage` for a blank text, the limit message for a longer one, else none.
std::optional<QString> validateName(const QString& text, qint64 maxLength, const QString& emptyMessage);
// None for a blank text (it is optional); the limit message for a longer one.
std::optional<QString> validateDescription(const QString& text, qint64 maxLength);

struct Limits {
  qint64 maxNameLength = kDefaultMaxNameLength;
  qint64 maxDescriptionLength = kDefaultMaxDescriptionLength;
};
// The selected organization's limits, the defaults where it stored none.
Limits selectedOrganizationLimits();

}  // namespace create_chat_validation
