#include "platform/AppUsageSource.h"

BRINMOOR_DEFAULT_SERVICE(AppUsageSource, NoAppUsageSource)
