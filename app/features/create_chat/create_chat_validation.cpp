/*
 * Checks names and descriptions against length limits and finds the limits to use. The checks
 * return the message to show, or none when the text passes, and the limits come from the selected
 * organization's loaded entry.
 */
#include "features/create_chat/create_chat_validation.h"

#include "features/app/app_holders.h"
#include "features/organizations/organizations_cubit.h"
#include "i18n/locale_settings.h"

namespace create_chat_validation {

QString limitMessage(qint64 limit) {
  return LocaleSettings::instance().translations().channel.createDialog.maxLength(QString::number(limit));
}

// Length is measured after trimming and the limit itself is allowed: with maxLength 3, "  abc "
// passes and "abcd" fails. An emoji stored as a surrogate pair counts as 2.
std::optional<QString> validateName(const QString& text, qint64 maxLength, const QString& emptyMessage) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return emptyMessage;
  if (trimmed.size() > maxLength) return limitMessage(maxLength);
  return std::nullopt;
}

std::optional<QString> validateDescription(const QString& text, qint64 maxLength) {
  const QString trimmed = text.trimmed();
  if (trimmed.size() > maxLength) return limitMessage(maxLength);
  return std::nullopt;
}

// Starts from the defaults and overrides each limit on its own: a stored name limit of 100 without
// a description limit gives 100 and 1024. No organizations cubit or no selection leaves both
// defaults.
Limits selectedOrganizationLimits() {
  Limits limits;
  AppHolders* holders = AppHolders::instance();
  auto* organizations = holders ? holders->get<OrganizationsCubit>() : nullptr;
  if (!organizations) return limits;
  const auto& state = organizations->state();
  for (const OrganizationEntity& organization : state.organizations) {
    if (!state.selectedOrganizationId || organization.id != *state.selectedOrganizationId) continue;
    // Zero and negative values count as not stored; taken literally, they would reject every name.
    if (organization.maxStreamNameLength && *organization.maxStreamNameLength > 0) {
      limits.maxNameLength = *organization.maxStreamNameLength;
    }
    if (organization.maxStreamDescriptionLength && *organization.maxStreamDescriptionLength > 0) {
      limits.maxDescriptionLength = *organization.maxStreamDescriptionLength;
    }
  }
  return limits;
}

}  // namespace create_chat_validation
