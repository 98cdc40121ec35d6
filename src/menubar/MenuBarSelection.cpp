/*
 * Stores the open monitor as an optional enum value and gives QML its raw text, leaving names and
 * titles to MonitorDetailState.
 */
#include "menubar/MenuBarSelection.h"

MenuBarSelection::MenuBarSelection(QObject *parent)
    : QObject(parent)
{
}

void MenuBarSelection::setSection(std::optional<MonitorDetailState::Monitor> section)
{
    // Setting the same monitor again, or none twice, emits nothing, so listeners run only on a
    // real change.
    if (m_section == section)
        return;
    m_section = section;
    Q_EMIT sectionChanged();
}

QString MenuBarSelection::sectionRaw() const
{
    return m_section ? MonitorDetailState::rawValue(*m_section) : QString();
}

QStringList MenuBarSelection::allMonitors() const
{
    QStringList raws;
    for (MonitorDetailState::Monitor m : MonitorDetailState::allMonitors())
        raws.append(MonitorDetailState::rawValue(m));
    return raws;
}

QString MenuBarSelection::monitorTitle(const QString &raw) const
{
    const auto monitor = MonitorDetailState::fromRawValue(raw);
    return monitor ? MonitorDetailState::title(*monitor) : QString();
}
