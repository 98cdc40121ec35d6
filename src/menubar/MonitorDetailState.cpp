/*
 * Maps the monitors with a detail panel to their raw values and back, and builds each title's
 * localization key from the same raw value.
 */
#include "menubar/MonitorDetailState.h"

#include "settings/Localization.h"

namespace MonitorDetailState {

QString rawValue(Monitor monitor)
{
    switch (monitor) {
    case Monitor::storage:
        return QStringLiteral("storage");
    case Monitor::memory:
        return QStringLiteral("memory");
    case Monitor::cpu:
        return QStringLiteral("cpu");
    case Monitor::battery:
        return QStringLiteral("battery");
    case Monitor::network:
        return QStringLiteral("network");
    case Monitor::sensors:
        // Ends at the last return, which also covers a value outside the enumeration.
        break;
    }
    return QStringLiteral("sensors");
}

const QList<Monitor> &allMonitors()
{
    // fromRawValue() searches this list, so a monitor left out here could not be found by its raw
    // value.
    static const QList<Monitor> all = {Monitor::storage, Monitor::memory,  Monitor::cpu,
                                       Monitor::battery, Monitor::network, Monitor::sensors};
    return all;
}

std::optional<Monitor> fromRawValue(const QString &raw)
{
    for (Monitor m : allMonitors()) {
        if (rawValue(m) == raw)
            return m;
    }
    return std::nullopt;
}

QString title(Monitor monitor)
{
    return localized(QStringLiteral("md.monitor.") + rawValue(monitor));
}

} // namespace MonitorDetailState
