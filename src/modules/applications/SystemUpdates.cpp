/*
 * Finds updates for Flatpak applications and for applications installed as distribution packages.
 * Each check runs on a worker thread: it picks the applications it can answer for, asks the
 * flatpak or apt command, parses the text and matches the rows back to the applications. Flatpak
 * answers are kept per installation in the user defaults and reused while fresh; apt is asked on
 * each check that has a packaged application. A command that fails gives no updates rather than an
 * error.
 */
#include "modules/applications/SystemUpdates.h"

#include "modules/applications/DesktopEntries.h"
#include "platform/Clock.h"
#include "platform/CommandRunner.h"
#include "platform/PackageDatabase.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace Updater {

namespace {

const QString storeLookupsKey = QStringLiteral("app.storeLookups");
const QString flatpakCacheKey = QStringLiteral("app.flatpakUpdateCache");
const QString userInstallation = QStringLiteral("user");
const QString systemInstallation = QStringLiteral("system");
// 2001-01-01 00:00:00 UTC in seconds since 1970, as the store's cache counts.
constexpr qint64 referenceEpochSeconds = 978307200;

QString lastComponent(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }
// The lower bound matters for a path without a slash: lastIndexOf gives -1, and left(-1) would
// return the whole string instead of none.
QString parentOf(const QString &path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/')))); }

// Which installation a listed Flatpak application lies in; empty for anything else.
QString installationOf(const InstalledApp &app)
{
    if (DesktopEntries::kindOf(app.path) != DesktopEntries::Kind::flatpak)
        return {};
    const DesktopEntries::Locations l = DesktopEntries::locations();
    const QString parent = parentOf(app.path);
    if (parent == l.userFlatpakApps)
        return userInstallation;
    if (parent == l.systemFlatpakApps)
        return systemInstallation;
    return {};
}

std::optional<QList<FlatpakRemoteUpdate>> askRemotes(const QString &installation)
{
    const CommandResult ran = CommandRunner::shared().run(
        QStringLiteral("flatpak"),
        {QStringLiteral("remote-ls"), QStringLiteral("--updates"), QStringLiteral("--app"),
         QStringLiteral("--columns=application,version,branch"), QStringLiteral("--") + installation},
        flatpakTimeoutSeconds);
    // No value means the remotes could not be asked; an empty list means they were asked and offer
    // nothing. The caller caches the second but not the first.
    if (ran.status != 0 || !ran.output)
        return std::nullopt;
    return parseFlatpakUpdates(*ran.output);
}

QList<AppUpdate> flatpakUpdates(const QList<InstalledApp> &apps)
{
    // Only a stored false turns the check off; a setting that was never stored leaves it on.
    if (UserDefaults::standard().boolValue(storeLookupsKey) == std::optional<bool>(false))
        return {};
    QHash<QString, QList<InstalledApp>> byInstallation;
    for (const InstalledApp &app : apps) {
        const QString installation = installationOf(app);
        if (!installation.isEmpty() && isFlatpakID(lastComponent(app.path)))
            byInstallation[installation].append(app);
    }
    // Without a Flatpak application neither the cache is read nor a command run.
    if (byInstallation.isEmpty())
        return {};

    const QDateTime now = Clock::now();
    QHash<QString, FlatpakAnswer> cache = loadFlatpakCache();
    bool changed = false;
    QList<AppUpdate> updates;
    for (const QString &installation : {userInstallation, systemInstallation}) {
        if (!byInstallation.contains(installation))
            continue;
        const auto cached = cache.constFind(installation);
        // A date in the future counts as fresh, as for the store's answers.
        std::optional<FlatpakAnswer> answer;
        // Both sides are in milliseconds. An answer checked exactly storeCacheSeconds ago is no
        // longer fresh and is asked for again.
        if (cached != cache.cend() && cached->checked.msecsTo(now) < storeCacheSeconds * 1000) {
            answer = *cached;
        } else if (const auto asked = askRemotes(installation)) {
            answer = FlatpakAnswer{*asked, now};
            cache.insert(installation, *answer);
            changed = true;
        }
        // A remote that could not be asked gives no updates; its old answer stays unused.
        if (!answer)
            continue;
        // Keyed by application alone, so of two rows for one application the later one counts,
        // whatever its branch.
        QHash<QString, FlatpakRemoteUpdate> offered;
        for (const FlatpakRemoteUpdate &row : answer->updates)
            offered.insert(row.application, row);
        for (const InstalledApp &app : byInstallation.value(installation)) {
            const QString id = lastComponent(app.path);
            const auto row = offered.constFind(id);
            if (row == offered.cend())
                continue;
            // An answer from before the application was updated: the installed version
            // is already newer.
            if (!row->version.isEmpty() && app.version && isNewer(*app.version, row->version))
                continue;
            AppUpdate update;
            // The prefix keeps this id apart from the "package-" ids of packageUpdates.
            update.id = QStringLiteral("flatpak-") + app.id;
            update.name = app.name;
            update.installedVersion = app.version.value_or(QString());
            // Stays empty when the remote names no version; the update is still listed.
            update.latestVersion = row->version;
            update.source = UpdateSource::flatpak;
            update.downloadURL = appstreamURL(id);
            update.appPath = app.path;
            updates.append(update);
        }
    }
    // One write covers both installations, and none is made when no remote gave a new answer.
    if (changed)
        saveFlatpakCache(cache);
    sortByName(updates);
    return updates;
}

} // namespace

bool isFlatpakID(const QString &id)
{
    // At least three elements of letters, digits, "_" and "-", none starting with a digit.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*){2,}$"));
    // For example "org.example.App" passes, "org.example" has too few elements and
    // "org.7example.App" has one that starts with a digit.
    return id.size() <= 255 && pattern.match(id).hasMatch();
}

QUrl appstreamURL(const QString &id)
{
    // The path form keeps the ID's letter case (a host would be lowered).
    QUrl url;
    url.setScheme(QStringLiteral("appstream"));
    url.setPath(id);
    return url;
}

QList<FlatpakRemoteUpdate> parseFlatpakUpdates(const QString &output)
{
    QList<FlatpakRemoteUpdate> out;
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        QStringList columns;
        if (line.contains(QLatin1Char('\t'))) {
            // Empty columns are kept here: "org.example.App", two tabs and "stable" give three
            // columns with an empty version.
            columns = line.split(QLatin1Char('\t'));
        } else {
            columns = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            // Without tabs an empty version cannot be told apart: two words are the
            // application and its branch.
            if (columns.size() == 2)
                columns.insert(1, QString());
        }
        // Anything else, such as a message of the command, is not a row; one such line does not
        // spoil the others.
        if (columns.size() != 3)
            continue;
        FlatpakRemoteUpdate row{columns.at(0).trimmed(), columns.at(1).trimmed(), columns.at(2).trimmed()};
        if (!isFlatpakID(row.application) || row.version.contains(QLatin1Char(' ')))
            continue;
        out.append(row);
    }
    return out;
}

// Reads back what saveFlatpakCache wrote. Stored data counts as outside input: missing or
// malformed data gives an empty cache, which makes the next check ask the remotes again.
QHash<QString, FlatpakAnswer> loadFlatpakCache()
{
    const auto data = UserDefaults::standard().dataValue(flatpakCacheKey);
    if (!data)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject())
        return {};
    QHash<QString, FlatpakAnswer> cache;
    const QJsonObject root = doc.object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        // toObject() gives an empty object for any other kind of value, so the tests below also
        // look at the original value.
        const QJsonObject entry = it->toObject();
        const QJsonValue checked = entry.value(QStringLiteral("checked"));
        const QJsonValue rows = entry.value(QStringLiteral("updates"));
        // One bad entry discards the whole cache, as for the store's answers.
        if (!it->isObject() || !checked.isDouble() || !std::isfinite(checked.toDouble())
            || std::abs(checked.toDouble()) > 1e11 || !rows.isArray())
            return {};
        FlatpakAnswer answer;
        // The bound of 1e11 seconds tested above keeps the product within 1e14 milliseconds, far
        // inside qint64. For example 1.5 becomes 978307201500 ms since 1970.
        answer.checked = QDateTime::fromMSecsSinceEpoch(
            referenceEpochSeconds * 1000 + qint64(std::llround(checked.toDouble() * 1000.0)), Qt::UTC);
        for (const QJsonValue &value : rows.toArray()) {
            const QJsonObject row = value.toObject();
            FlatpakRemoteUpdate update{row.value(QStringLiteral("application")).toString(),
                                       row.value(QStringLiteral("version")).toString(),
                                       row.value(QStringLiteral("branch")).toString()};
            // Version and branch may be missing and then read as empty; only the application is
            // required.
            if (!value.isObject() || !isFlatpakID(update.application))
                return {};
            answer.updates.append(update);
        }
        cache.insert(it.key(), answer);
    }
    return cache;
}

// The inverse of loadFlatpakCache: 978307201500 ms since 1970 is written as 1.5 seconds. The
// stored value is replaced as a whole, so entries that were not asked again must be in `cache`
// too.
void saveFlatpakCache(const QHash<QString, FlatpakAnswer> &cache)
{
    QJsonObject root;
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        QJsonArray rows;
        for (const FlatpakRemoteUpdate &row : it->updates)
            rows.append(QJsonObject{{QStringLiteral("application"), row.application},
                                    {QStringLiteral("version"), row.version},
                                    {QStringLiteral("branch"), row.branch}});
        root.insert(it.key(),
                    QJsonObject{{QStringLiteral("checked"),
                                 double(it->checked.toMSecsSinceEpoch() - referenceEpochSeconds * 1000) / 1000.0},
                                {QStringLiteral("updates"), rows}});
    }
    UserDefaults::standard().setData(flatpakCacheKey, QJsonDocument(root).toJson(QJsonDocument::Compact));
}

QFuture<QList<AppUpdate>> checkFlatpakUpdates(const QList<InstalledApp> &apps)
{
    // The list is captured by value, so the worker does not depend on the caller's copy.
    return QtConcurrent::run([apps] { return flatpakUpdates(apps); });
}

// ---- The distribution's packages --------------------------------------------------------

QList<UpgradablePackage> parseAptUpgradable(const QString &output)
{
    // "name/suite[,suite] latest arch [upgradable from: installed]"; the words in the
    // bracket follow the language, the installed version is its last word.
    static const QRegularExpression line(QStringLiteral(
        "^([a-z0-9][a-z0-9+.-]*)/\\S+\\s+([A-Za-z0-9.+~:_-]+)\\s+([a-z0-9-]+)\\s+\\[[^\\]]*?([A-Za-z0-9.+~:_-]+)\\]\\s*$"));
    QList<UpgradablePackage> out;
    for (const QString &rawLine : output.split(QLatin1Char('\n'))) {
        const auto match = line.match(rawLine.trimmed());
        if (!match.hasMatch())
            continue;
        // The captures follow the line's order, the fields do not: "tool/stable 2:9.1 amd64
        // [upgradable from: 2:9.0]" gives the name tool, the architecture amd64, the installed
        // version 2:9.0 and the latest 2:9.1.
        out.append(UpgradablePackage{match.captured(1), match.captured(3), match.captured(4), match.captured(2)});
    }
    return out;
}

QStringList packageDesktopEntries(const QString &systemRoot, const UpgradablePackage &package)
{
    QString root = systemRoot;
    // The root "/" becomes empty here, so that adding a path from the package database gives no
    // doubled slash.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    QStringList entries;
    for (const QString &path : PackageDatabase::packageFiles(root, package.name, package.architecture)) {
        // A path with ".." or a doubled slash differs from its clean form and is left out; the
        // entries must be clean to match the keys in packageUpdates.
        if (path.endsWith(QLatin1String(".desktop")) && path.contains(QLatin1String("/applications/"))
            && QDir::cleanPath(path) == path)
            entries.append(root + path);
    }
    return entries;
}

QList<AppUpdate> packageUpdates(const QList<InstalledApp> &apps)
{
    // Only the entries of the system's folders can belong to a package.
    QHash<QString, InstalledApp> byEntry;
    for (const InstalledApp &app : apps) {
        if (app.path.endsWith(QLatin1String(".desktop")) && DesktopEntries::kindOf(app.path) == DesktopEntries::Kind::desktopFile
            && DesktopEntries::removalPlan(app.path).removal == DesktopEntries::Removal::packaged)
            byEntry.insert(QDir::cleanPath(app.path), app);
    }
    // With no packaged application there is nothing to match, so apt is not run.
    if (byEntry.isEmpty())
        return {};
    const CommandResult ran =
        CommandRunner::shared().run(QStringLiteral("apt"), {QStringLiteral("list"), QStringLiteral("--upgradable")}, aptTimeoutSeconds);
    if (ran.status != 0 || !ran.output)
        return {};
    const QString root = DesktopEntries::locations().systemRoot;
    QList<AppUpdate> updates;
    QSet<QString> shown;
    // Goes from package to application: the files of each upgradable package are listed and its
    // desktop entries looked up among the keys.
    for (const UpgradablePackage &package : parseAptUpgradable(*ran.output)) {
        for (const QString &entry : packageDesktopEntries(root, package)) {
            const auto app = byEntry.constFind(entry);
            // A package may bring several entries, and two packages may name the same one; each
            // application is listed once, with the first package that matches.
            if (app == byEntry.cend() || shown.contains(app->id))
                continue;
            shown.insert(app->id);
            AppUpdate update;
            update.id = QStringLiteral("package-") + app->id;
            update.name = app->name;
            // Both versions come from apt's line, so they follow the same numbering; the
            // application's own version is not used.
            update.installedVersion = package.installedVersion;
            update.latestVersion = package.latestVersion;
            update.source = UpdateSource::packages;
            update.appPath = app->path;
            update.packageName = package.name;
            updates.append(update);
        }
    }
    sortByName(updates);
    return updates;
}

QFuture<QList<AppUpdate>> checkPackageUpdates(const QList<InstalledApp> &apps)
{
    return QtConcurrent::run([apps] { return packageUpdates(apps); });
}

} // namespace Updater
