#include "platform/SystemFeatures.h"

BRINMOOR_DEFAULT_SERVICE(SystemFeatures, LinuxSystemFeatures)
