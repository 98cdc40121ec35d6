#pragma once

#include <QStringList>

namespace JunkLocations {

// The extensions of installer files, lowercase: the disk images and packages of the
// Library layout and the Linux packages and images.
const QStringList &installerExtensions();

} // namespace JunkLocations
