#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace MonitorDetailState {

// The monitors that have a detail panel, in their one order. A monitor is known by
// its raw value, which equals its name.
enum class Monitor { storage, memory, cpu, battery, network, sensors };

QString rawValue(Monitor monitor);
// The monitor whose raw value is exactly `raw`; nothing otherwise.
std::optional<Monitor> fromRawValue(const QString &raw);
const QList<Monitor> &allMonitors();
// The localized title ("md.monitor.<raw value>").
QString title(Monitor monitor);

} // namespace MonitorDetailState
