/*
 * Builds the address from which an organization's icon can be loaded.
 */
#include "domain/organizations/entities/organization_entity.h"

QString OrganizationEntity::imageUrl() const {
  const bool absolute = icon.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive) ||
                        icon.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive);
  if (absolute || icon.contains(QStringLiteral("https://"))) return icon;
  return baseUrl + icon;
}
