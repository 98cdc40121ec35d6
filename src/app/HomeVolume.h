#pragma once

#include "engine/VolumeInfo.h"

#include <QObject>
#include <functional>
#include <optional>

// Reads the volume that holds the home folder off the main thread and hands the result
// to `done` on the main thread, as long as `context` lives.
void readHomeVolume(QObject *context, std::function<void(const std::optional<VolumeInfo> &)> done);
