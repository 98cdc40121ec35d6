/*
 * Asks the portal permission store over D-Bus with blocking calls, one Lookup for each id and one
 * DeletePermission for each removal. Both methods take a connection from the bus provider, give up
 * if it is not connected, and send through callStore(), which sets the shared address and timeout.
 * Failure is told by the return value: no value from rows(), but a text from deletePermission().
 */
#include "platform/PermissionStore.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMap>

BRINMOOR_DEFAULT_SERVICE(PermissionStore, DBusPermissionStore)

const QString DBusPermissionStore::serviceName = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");
const QString DBusPermissionStore::objectPath = QStringLiteral("/org/freedesktop/impl/portal/PermissionStore");
const QString DBusPermissionStore::interfaceName = QStringLiteral("org.freedesktop.impl.portal.PermissionStore");

namespace {

using AppValues = QMap<QString, QStringList>; // a{sas}

void registerTypes()
{
    // The initialiser of a local static runs once, even when several threads arrive together.
    static const bool registered = [] {
        qDBusRegisterMetaType<AppValues>();
        return true;
    }();
    Q_UNUSED(registered);
}

QDBusMessage callStore(QDBusConnection &bus, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(DBusPermissionStore::serviceName, DBusPermissionStore::objectPath,
                                                       DBusPermissionStore::interfaceName, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, DBusPermissionStore::callTimeoutMs);
}

} // namespace

// The session bus is not opened here but when a method first asks the provider for it.
DBusPermissionStore::DBusPermissionStore()
    : m_bus([] { return QDBusConnection::sessionBus(); })
{
}

DBusPermissionStore::DBusPermissionStore(BusProvider bus)
    : m_bus(std::move(bus))
{
}

std::optional<QList<PermissionStore::Row>> DBusPermissionStore::rows(const QString &table, const QStringList &ids)
{
    // Too many ids are refused rather than cut short, so a caller never takes part of an answer
    // for the whole.
    if (ids.size() > maximumIds)
        return std::nullopt;
    QDBusConnection bus = m_bus();
    if (!bus.isConnected())
        return std::nullopt;
    registerTypes();
    QList<Row> out;
    for (const QString &id : ids) {
        const QDBusMessage looked = callStore(bus, QStringLiteral("Lookup"), {table, id});
        if (looked.type() != QDBusMessage::ReplyMessage) {
            // A resource the table does not hold is no row; a store that is not there or
            // does not answer is asked nothing more.
            if (looked.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound"))
                continue;
            // Rows already gathered are dropped as well.
            return std::nullopt;
        }
        if (looked.arguments().isEmpty())
            continue;
        // The first argument maps each app to its values, so an id shared by two apps gives two
        // rows.
        const auto permissions = qdbus_cast<AppValues>(looked.arguments().first());
        for (auto it = permissions.constBegin(); it != permissions.constEnd(); ++it)
            out.append({id, it.key(), it.value()});
    }
    return out;
}

std::optional<QString> DBusPermissionStore::deletePermission(const QString &table, const QString &id, const QString &app)
{
    QDBusConnection bus = m_bus();
    if (!bus.isConnected())
        return bus.lastError().isValid() ? bus.lastError().message() : QStringLiteral("no session bus");
    const QDBusMessage reply = callStore(bus, QStringLiteral("DeletePermission"), {table, id, app});
    if (reply.type() == QDBusMessage::ReplyMessage)
        return std::nullopt;
    // The error's name stands in when the reply carries no message.
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}
