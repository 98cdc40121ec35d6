#pragma once

#include "navigation/Module.h"

#include <QObject>
#include <functional>

// How each module's view model is made. A module family registers its factory from its
// own folder (the launch sequence calls the families' registration functions); a window
// asks for the view models of its screens and owns what it gets. The registry keeps no
// view model itself, so every window starts from fresh ones.
namespace ViewModelRegistry {

using Factory = std::function<QObject *(QObject *parent)>;

// Replaces an earlier factory of the same module.
void registerFactory(Module module, Factory factory);
bool hasFactory(Module module);
// A new view model parented to `parent`, or null when the module registered none.
QObject *create(Module module, QObject *parent);
// Tests only: forget every factory.
void clear();

} // namespace ViewModelRegistry
