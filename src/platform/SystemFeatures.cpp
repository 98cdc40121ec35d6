/*
 * Reports app-store lookups as available when a flatpak executable is found.
 */
#include "platform/SystemFeatures.h"

#include <QStandardPaths>

BRINMOOR_DEFAULT_SERVICE(SystemFeatures, LinuxSystemFeatures)

bool LinuxSystemFeatures::hasAppStoreLookups()
{
    return !QStandardPaths::findExecutable(QStringLiteral("flatpak")).isEmpty();
}
