/*
 * Reads the two demo-mode values from the user defaults on each call, without caching.
 */
#include "settings/DemoMode.h"

#include "platform/UserDefaults.h"

namespace DemoMode {

bool isOn() { return UserDefaults::standard().boolValue(modeKey).value_or(false); }

QString scene() { return UserDefaults::standard().stringValue(sceneKey).value_or(QString()); }

} // namespace DemoMode
