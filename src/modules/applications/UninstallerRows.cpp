/*
 * Turns the records of applications, leftovers, installers and updates into maps and lists of maps
 * keyed by name, the shape QML can read. The functions keep no state and change nothing in their
 * input; the view model calls them anew whenever a view list is asked for. An application's origin
 * is worked out first by source(), and its result is then handed to app(), which builds a text key
 * from it. The key strings are the contract with the views, so renaming one here breaks whoever
 * reads it.
 */
#include "modules/applications/UninstallerRows.h"

#include "modules/applications/AppInventory.h"
#include "platform/Folders.h"

namespace UninstallerRows {

namespace {

// A missing date becomes an invalid QVariant, so the key stays in the map and the reader can tell
// "no date" from a real one.
QVariant dateOrNull(const std::optional<QDateTime> &date) { return date ? QVariant(*date) : QVariant(); }

// The folder a leftover lies in, the home folder written "~": leftovers of one program
// often share a name ("~/.config", "~/.cache", "~/.local/share").
QString leftoverFolder(const QString &path)
{
    // With home "/home/u", "/home/u/.config/foo" gives "~/.config", "/home/u/foo" gives "~" and
    // "/opt/foo" gives "/opt". A path without a slash has no folder and gives an empty string.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    // For "/foo" the slash is at 0 and left(0) would be empty, so the root is written out.
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString home = Folders::home();
    // With an empty home or "/" as home, ordinary system folders would be taken for the home
    // folder, so the path is then left as it is.
    if (!home.isEmpty() && home != QLatin1String("/")) {
        if (folder == home)
            return QStringLiteral("~");
        // The added slash makes the match end at a folder boundary: "/home/u2/x" is not below
        // "/home/u".
        if (folder.startsWith(home + QLatin1Char('/')))
            return QStringLiteral("~") + folder.mid(home.size());
    }
    return folder;
}

} // namespace

QVariantMap app(const InstalledApp &app, Removal removal, const QString &source)
{
    // Optional texts are flattened to an empty string with a has... flag beside them, so a missing
    // version and an empty one stay distinct.
    return {
        {QStringLiteral("sourceKey"), QStringLiteral("apps.info.") + source},
        {QStringLiteral("removal"), UninstallerViewModel::removalName(removal)},
        {QStringLiteral("canUninstall"), UninstallerViewModel::canUninstall(removal)},
        {QStringLiteral("id"), app.id},
        {QStringLiteral("path"), app.path},
        {QStringLiteral("name"), app.name},
        {QStringLiteral("bundleID"), app.bundleID.value_or(QString())},
        {QStringLiteral("hasBundleID"), app.bundleID.has_value()},
        {QStringLiteral("version"), app.version.value_or(QString())},
        {QStringLiteral("hasVersion"), app.version.has_value()},
        {QStringLiteral("sizeBytes"), app.sizeBytes},
        {QStringLiteral("sizeText"), UninstallerViewModel::sizeText(app.sizeBytes)},
        {QStringLiteral("installDate"), dateOrNull(app.installDate)},
        {QStringLiteral("lastUsedDate"), dateOrNull(app.lastUsedDate)},
        {QStringLiteral("isFromAppStore"), app.isFromAppStore},
        {QStringLiteral("isSystemApp"), AppInventory::isSystemApp(app)},
        {QStringLiteral("source"), source},
    };
}

QString source(const InstalledApp &app, Removal removal, bool distributed)
{
    // The kind of removal settles the origin except for a bundle, which leaves the switch and is
    // told apart by its store flag below. `distributed` counts for packaged applications alone.
    switch (removal) {
    case Removal::flatpak: return QStringLiteral("flatpak");
    case Removal::snap: return QStringLiteral("snap");
    case Removal::system: return QStringLiteral("distribution");
    case Removal::packaged:
        return distributed ? QStringLiteral("distribution") : QStringLiteral("own");
    case Removal::ownCopy:
    case Removal::launcher:
    case Removal::program: return QStringLiteral("own");
    case Removal::bundle: break;
    }
    return app.isFromAppStore ? QStringLiteral("appStore") : QStringLiteral("downloaded");
}

QVariantMap leftover(const LeftoverItem &item)
{
    return {
        {QStringLiteral("id"), item.id},
        {QStringLiteral("path"), item.path},
        {QStringLiteral("name"), item.name},
        {QStringLiteral("folder"), leftoverFolder(item.path)},
        {QStringLiteral("sizeBytes"), item.sizeBytes},
        {QStringLiteral("sizeText"), UninstallerViewModel::sizeText(item.sizeBytes)},
        {QStringLiteral("isAI"), item.isAI},
        {QStringLiteral("created"), dateOrNull(item.created)},
        {QStringLiteral("lastUsed"), dateOrNull(item.lastUsed)},
        {QStringLiteral("parentName"), item.parentName.value_or(QString())},
        {QStringLiteral("parentInstalled"), item.parentInstalled},
    };
}

QVariantList leftovers(const QList<LeftoverItem> &items)
{
    QVariantList out;
    for (const LeftoverItem &item : items)
        out.append(leftover(item));
    return out;
}

QVariantList installers(const QList<InstallerItem> &items)
{
    QVariantList out;
    for (const InstallerItem &item : items) {
        // The id is written as text without braces, so the map carries a plain string instead of a
        // QUuid.
        out.append(QVariantMap{
            {QStringLiteral("id"), item.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("path"), item.path},
            {QStringLiteral("name"), item.name},
            {QStringLiteral("sizeBytes"), item.sizeBytes},
            {QStringLiteral("sizeText"), UninstallerViewModel::sizeText(item.sizeBytes)},
        });
    }
    return out;
}

QVariantList updates(const QList<AppUpdate> &updates)
{
    QVariantList out;
    for (const AppUpdate &update : updates)
        out.append(update.toVariantMap());
    return out;
}

QVariantMap updateMessages(const QHash<QString, QString> &messages)
{
    // QVariantMap keeps its keys sorted, so the hash's arbitrary order does not reach the view.
    QVariantMap out;
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace UninstallerRows
