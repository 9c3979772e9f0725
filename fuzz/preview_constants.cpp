// The preview target's stand-in for the application's constants: only the
// selected organization's address is read, and none is selected here.

#include "core/config/app_constants.h"

QString AppConstants::baseUrl;
