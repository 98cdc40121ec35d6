/*
 * Finds the processor's and the computer's name by trying sources in order and taking the first
 * that gives one. The processor's name comes from files below the root: cpuinfo, then the device
 * tree. The computer's name comes from two replaceable functions, which the constructor sets only
 * for the real root; with another root there is no computer name until a reader is set. Blank text
 * from the files, hostnamed or the host name counts as no answer.
 */
#include "platform/MachineName.h"

#include "platform/SystemSources.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QSysInfo>

BRINMOOR_DEFAULT_SERVICE(MachineName, LinuxMachineName)

namespace {

std::optional<QString> nonEmpty(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Blocks for up to 1.5 seconds. A missing bus, an error, a timeout or a blank pretty name all give
// nothing, and computerName() then falls back to the host name.
std::optional<QString> hostnamedPrettyName()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Properties.Get returns the value inside a D-Bus variant, so that wrapper comes off before
    // the text is read.
    return nonEmpty(qdbus_cast<QDBusVariant>(reply.arguments().first()).variant().toString());
}

} // namespace

namespace MachineNameParse {

std::optional<QString> cpuinfoModel(const QByteArray &cpuinfo)
{
    for (const QByteArray &line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The key is padded before the colon, as in "model name\t: X", so it is trimmed before the
        // comparison.
        if (colon < 0 || line.left(colon).trimmed() != "model name")
            continue;
        // A blank value does not end the search; a later processor's line may still give the name.
        if (auto model = nonEmpty(QString::fromUtf8(line.mid(colon + 1))))
            return model;
    }
    return std::nullopt;
}

std::optional<QString> deviceTreeModel(const QByteArray &model)
{
    const qsizetype zero = model.indexOf('\0');
    return nonEmpty(QString::fromUtf8(zero < 0 ? model : model.left(zero)));
}

} // namespace MachineNameParse

LinuxMachineName::LinuxMachineName(const QString &root)
    : m_root(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'))
{
    // Under any other root, such as a fixture tree, this machine's own names must not leak into
    // the result.
    if (m_root == QLatin1String("/")) {
        m_pretty = &hostnamedPrettyName;
        m_hostname = [] { return QSysInfo::machineHostName(); };
    }
}

std::optional<QString> LinuxMachineName::processorName()
{
    if (const auto cpuinfo = readSystemFile(m_root + QStringLiteral("proc/cpuinfo"), 1024 * 1024)) {
        if (auto model = MachineNameParse::cpuinfoModel(*cpuinfo))
            return model;
    }
    // Both paths lead to the same kernel data, so the second helps only where the first cannot be
    // read.
    for (const char *path : {"proc/device-tree/model", "sys/firmware/devicetree/base/model"}) {
        if (const auto data = readSystemFile(m_root + QLatin1String(path), 4096)) {
            if (auto model = MachineNameParse::deviceTreeModel(*data))
                return model;
        }
    }
    return std::nullopt;
}

std::optional<QString> LinuxMachineName::computerName()
{
    // Calling an empty std::function throws, so each reader is tested before use.
    if (m_pretty) {
        if (auto pretty = m_pretty())
            return pretty;
    }
    return m_hostname ? nonEmpty(m_hostname()) : std::nullopt;
}
