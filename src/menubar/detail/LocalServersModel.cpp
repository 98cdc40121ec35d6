/*
 * Presents the shared server store as keyed rows plus a word for which view to show. The store
 * keeps the servers, the scanning flag and the system filter; this class holds only the rows, and
 * its setter and refresh() pass straight to the store. New servers or a language change run
 * rebuild(), while the two flags merely emit changed(), since no row depends on them. The static
 * helpers word a single server and need no instance.
 */
#include "menubar/detail/LocalServersModel.h"

#include "menubar/detail/MonitorDetailRules.h"
#include "menubar/detail/NetworkOverviewModel.h"
#include "platform/UserDefaults.h"
#include "ui/ByteRate.h"

#include <QHostAddress>
#include <algorithm>
#include <limits>

LocalServersModel::LocalServersModel(QObject *parent)
    : QObject(parent)
    , m_rows({"name", "icon", "portsLine", "host", "hostIsAddress", "rateLine", "totalsLine", "scope", "scopeTitle",
              "isKnown"})
{
    LocalServerStore &store = LocalServerStore::shared();
    connect(&store, &LocalServerStore::serversChanged, this, &LocalServersModel::rebuild);
    connect(&store, &LocalServerStore::isScanningChanged, this, &LocalServersModel::changed);
    connect(&store, &LocalServerStore::includeSystemChanged, this, &LocalServersModel::changed);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key.isEmpty() || key == QLatin1String("app.language"))
            rebuild();
    });
    // The store may already hold servers, for which no signal would come.
    rebuild();
}

QString LocalServersModel::content(bool isScanning, qsizetype serverCount)
{
    // Scanning is reported only while there is nothing to list, so a repeated scan leaves the
    // present rows on show.
    if (isScanning && serverCount == 0)
        return QStringLiteral("scanning");
    return serverCount > 0 ? QStringLiteral("list") : QStringLiteral("empty");
}

QString LocalServersModel::portsLine(const LocalServer &server)
{
    QStringList ports;
    ports.reserve(server.ports.size());
    for (int port : server.ports)
        ports.append(QString::number(port));
    // Ports 3000 and 8080 of the command node give "node · :3000, :8080"; the first colon comes
    // from the prefix, the later ones from the separator.
    return server.command + QStringLiteral(" · :") + ports.join(QStringLiteral(", :"));
}

bool LocalServersModel::looksLikeAddress(const QString &host)
{
    // A name with neither dot nor colon, such as localhost, cannot be a written-out IPv4 or IPv6
    // address.
    if (!host.contains(QLatin1Char('.')) && !host.contains(QLatin1Char(':')))
        return false;
    // Loopback (127.x, ::1) and "every address" (0.0.0.0, ::) say nothing about the
    // machine's place on a network: they are shown as they are.
    QString bare = host;
    // QHostAddress parses IPv6 without brackets, so [::1] has to become ::1 before the loopback
    // test can recognise it.
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    const QHostAddress address(bare);
    // Text that does not parse but has a dot or colon, such as a dotted host name, counts as an
    // address as well.
    if (address.isNull())
        return true;
    return !(address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4)
             || address == QHostAddress(QHostAddress::AnyIPv6));
}

QString LocalServersModel::rateLine(const LocalServer &server)
{
    // One sum covers both directions: traffic in either gives a line with both rates, and none
    // gives an empty text.
    if (!(server.downRate + server.upRate > 0))
        return {};
    return NetworkOverviewModel::pairText(formatByteRate(server.downRate), formatByteRate(server.upRate));
}

QString LocalServersModel::totalsLine(const LocalServer &server)
{
    if (server.totalDown == 0 && server.totalUp == 0)
        return {};
    // Totals past the signed range are shown at the largest count the text can give.
    const auto clamp = [](quint64 v) { return qint64(std::min<quint64>(v, quint64(std::numeric_limits<qint64>::max()))); };
    return QStringLiteral("Σ ↓ ") + MonitorDetailRules::bytesText(clamp(server.totalDown)) + QStringLiteral("  ↑ ")
           + MonitorDetailRules::bytesText(clamp(server.totalUp));
}

QString LocalServersModel::content() const
{
    // Counts the rows held here and not the store's servers, so the word agrees with the list on
    // show.
    return content(LocalServerStore::shared().isScanning(), m_rows.rowCountValue());
}

bool LocalServersModel::includeSystem() const
{
    return LocalServerStore::shared().includeSystem();
}

void LocalServersModel::setIncludeSystem(bool on)
{
    // Nothing is emitted here: the store's includeSystemChanged signal brings the change back to
    // the view.
    LocalServerStore::shared().setIncludeSystem(on);
}

void LocalServersModel::refresh()
{
    LocalServerStore::shared().refresh();
}

void LocalServersModel::rebuild()
{
    QList<QVariantMap> rows;
    for (const LocalServer &s : LocalServerStore::shared().servers()) {
        // value(0) gives an empty host for a server without any, where indexing would be out of
        // range.
        const QString host = s.hosts.value(0);
        rows.append({{QStringLiteral("key"), s.id},
                     {QStringLiteral("name"), s.name},
                     {QStringLiteral("icon"), s.icon},
                     {QStringLiteral("portsLine"), portsLine(s)},
                     {QStringLiteral("host"), host},
                     {QStringLiteral("hostIsAddress"), looksLikeAddress(host)},
                     {QStringLiteral("rateLine"), rateLine(s)},
                     {QStringLiteral("totalsLine"), totalsLine(s)},
                     {QStringLiteral("scope"), s.scopeRaw()},
                     {QStringLiteral("scopeTitle"), s.scopeTitle()},
                     {QStringLiteral("isKnown"), s.isKnown}});
    }
    // The rows are set before changed() because content() reads their count.
    m_rows.setRows(rows);
    Q_EMIT changed();
}
