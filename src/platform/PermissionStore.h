#pragma once

#include "platform/Service.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The desktop portals' permission store: what the user allowed or denied an app when a
// portal asked (the camera, the location, a screenshot, running in the background).
// Every call blocks on the bus for at most a second: call it off the main thread. A
// desktop without the store, or a store that does not answer, simply has no rows.
class PermissionStore
{
public:
    // One app's permission for one resource of a table ("devices", "camera", app id).
    struct Row
    {
        QString id;
        QString app;
        QStringList values; // "yes", "no", or what the table keeps ("EXACT", a timestamp…)
    };

    virtual ~PermissionStore() = default;
    // Every app's permissions for the resources `ids` of a table, one call per id asked
    // (never one per id the table holds, however many that is); nothing when the store
    // cannot be asked or stops answering.
    virtual std::optional<QList<Row>> rows(const QString &table, const QStringList &ids) = 0;
    // Forgets one app's permission, so the portal asks again; the store's or the bus's
    // error text when that failed.
    virtual std::optional<QString> deletePermission(const QString &table, const QString &id, const QString &app) = 0;

    static PermissionStore &shared() { return Service<PermissionStore>::get(); }
};
BRINMOOR_DECLARE_SERVICE(PermissionStore)

// org.freedesktop.impl.portal.PermissionStore at /org/freedesktop/impl/portal/PermissionStore,
// on the session bus or the bus a test gives.
class DBusPermissionStore : public PermissionStore
{
public:
    using BusProvider = std::function<QDBusConnection()>;
    DBusPermissionStore();
    explicit DBusPermissionStore(BusProvider bus);

    std::optional<QList<Row>> rows(const QString &table, const QStringList &ids) override;
    std::optional<QString> deletePermission(const QString &table, const QString &id, const QString &app) override;

    static const QString serviceName;
    static const QString objectPath;
    static const QString interfaceName;
    // How long one call may take: the store answers a lookup in milliseconds.
    static constexpr int callTimeoutMs = 1000;
    // The most resources one read asks for.
    static constexpr int maximumIds = 64;

private:
    BusProvider m_bus;
};
