#pragma once

#include "core/config/app_constants.h"

// The organization id the local mirrors are written under: the selected
// organization's, or -1 when none is selected. Read once per operation.
inline qint64 selectedOrganizationIdOrNone() { return AppConstants::selectedOrganizationId.value_or(-1); }
