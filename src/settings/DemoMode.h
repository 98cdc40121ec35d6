#pragma once

#include <QString>

// The two user defaults that switch demo mode and choose its scene. The program only
// reads them, afresh at every use; they are set from outside.
namespace DemoMode {

inline const QString modeKey = QStringLiteral("demo.mode");
inline const QString sceneKey = QStringLiteral("demo.scene");

// "demo.mode" as stored now; absent, or not a Boolean, is off.
bool isOn();
// "demo.scene" as stored now; absent is the empty text.
QString scene();

} // namespace DemoMode
