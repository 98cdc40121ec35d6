#pragma once

#include "menubar/MonitorDetailState.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <optional>

// Which monitor's detail panel is open beside the pop-up. The one instance belongs to
// the application delegate, which alone writes it; views get it handed and read it.
// In QML `section` is the monitor's raw value, "" when no detail panel is open.
class MenuBarSelection : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application delegate owns the one menu-bar selection.")

    Q_PROPERTY(QString section READ sectionRaw NOTIFY sectionChanged)

public:
    explicit MenuBarSelection(QObject *parent = nullptr);

    std::optional<MonitorDetailState::Monitor> section() const { return m_section; }
    void setSection(std::optional<MonitorDetailState::Monitor> section);
    QString sectionRaw() const;

    // The raw values of all monitors in order, and a monitor's title by raw value
    // ("" for an unknown one).
    Q_INVOKABLE QStringList allMonitors() const;
    Q_INVOKABLE QString monitorTitle(const QString &raw) const;

Q_SIGNALS:
    void sectionChanged();

private:
    std::optional<MonitorDetailState::Monitor> m_section;
};
