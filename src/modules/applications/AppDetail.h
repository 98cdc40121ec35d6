#pragma once

#include "engine/ScanModels.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

// The application the Applications screen shows in detail, with its leftovers. The
// leftovers are searched on a worker thread; a search carries a generation, and only the
// newest one's result is published, and only while its application is the one shown.
// The view model owns it and passes its signals on as its own.
class AppDetail : public QObject
{
    Q_OBJECT

public:
    AppDetail(std::function<QList<LeftoverItem>(const InstalledApp &)> findLeftovers, QObject *parent = nullptr);

    const std::optional<InstalledApp> &app() const { return m_selectedApp; }
    const QList<LeftoverItem> &leftovers() const { return m_leftovers; }
    bool isLoadingLeftovers() const { return m_isLoadingLeftovers; }

    void setApp(const std::optional<InstalledApp> &app);
    void setLeftovers(QList<LeftoverItem> items, bool loading);
    // Shows an application with its leftovers (nothing happens for the one shown).
    void select(const InstalledApp &app);
    // Searches the leftovers of an application for the detail list.
    void loadLeftovers(const InstalledApp &app);
    // Shows nothing; a search still running is not published.
    void clear();

Q_SIGNALS:
    void appChanged();
    void leftoversChanged();

private:
    std::function<QList<LeftoverItem>(const InstalledApp &)> m_findLeftovers;
    std::optional<InstalledApp> m_selectedApp;
    QList<LeftoverItem> m_leftovers;
    bool m_isLoadingLeftovers = false;
    quint64 m_leftoversGeneration = 0;
};
