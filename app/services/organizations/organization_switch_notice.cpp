/*
 * Holds the process's single notice object, created at first use.
 */
#include "services/organizations/organization_switch_notice.h"

OrganizationSwitchNotice& OrganizationSwitchNotice::instance() {
  static OrganizationSwitchNotice notice;
  return notice;
}
