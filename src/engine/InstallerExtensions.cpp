/*
 * Builds the list of dotless extensions once, on the first call, and returns that same list by
 * reference afterwards.
 */
#include "engine/InstallerExtensions.h"

namespace JunkLocations {

const QStringList &installerExtensions()
{
    static const QStringList extensions = {"dmg", "pkg", "deb", "rpm", "appimage", "flatpakref", "snap"};
    return extensions;
}

} // namespace JunkLocations
