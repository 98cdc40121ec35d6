/*
 * Looks for files that applications leave behind, in two directions. From one application,
 * candidatePaths builds the possible paths and findLeftovers keeps those that exist. From the
 * disk, findOrphanedLeftovers collects the installed names once, then lists the entries whose key
 * is not among them, plus the Flatpak and snap data folders without an installation. Both build
 * their items with makeItem and sort by measured size; Library keys are compared in lower case.
 */
#include "LeftoverFinder.h"

#include "AppEnumerator.h"
#include "AppFiles.h"
#include "DesktopEntries.h"
#include "engine/AIData.h"
#include "engine/FileScanner.h"
#include "engine/PropertyList.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <algorithm>
#include <functional>

#include <sys/stat.h>

namespace {

// Tested against lower-cased keys, so it must itself stay in lower case.
const QString applePrefix = QStringLiteral("com.apple.");

// Library + folder + component, or nothing when the component is not one plain component.
std::optional<QString> libraryPath(const QString &library, const QString &folder, const QString &component)
{
    if (!AppFiles::isPlainComponent(component))
        return std::nullopt;
    return AppFiles::join(AppFiles::join(library, folder), component);
}

LeftoverItem makeItem(const QString &path, const QString &name, qint64 size, bool isAI,
                      const std::optional<QString> &parentName, bool parentInstalled)
{
    LeftoverItem item;
    // The path doubles as the id, so an entry keeps its id from one scan to the next.
    item.id = path;
    item.path = path;
    item.name = name;
    item.sizeBytes = size;
    item.isAI = isAI;
    if (const auto dates = AppFiles::dates(path)) {
        item.created = dates->created;
        item.lastUsed = dates->modified;
    }
    item.parentName = parentName;
    item.parentInstalled = parentInstalled;
    return item;
}

// Folders measure what lies below them; a plain file measures itself; a link measures 0.
qint64 measure(const QString &path) { return FileScanner::allocatedSize(path, /*includeProtected=*/false); }

void sortBySize(QList<LeftoverItem> &items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const LeftoverItem &a, const LeftoverItem &b) { return a.sizeBytes > b.sizeBytes; });
}

// How an entry's name becomes the key that is looked up: without its extension, whole, or from the
// Label inside a property list.
enum class Rule { file, folder, launchAgent };

// Appends the entries of one Library folder that no installed name claims. The key must equal an
// installed name as a whole; a shared beginning is not enough.
void scanFolder(const QString &library, const QString &folderName, Rule rule, const QSet<QString> &installed,
                QList<LeftoverItem> &into)
{
    const QString folder = AppFiles::join(library, folderName);
    for (const QString &name : AppFiles::entryNames(folder, /*includeHidden=*/true)) {
        const QString path = AppFiles::join(folder, name);
        QString key;
        QString parentName;
        if (rule == Rule::launchAgent) {
            if (AppFiles::pathExtension(name) != QLatin1String("plist"))
                continue;
            // The file name stands in when the list cannot be read or has no Label:
            // "org.example.Tool.plist" then gives the key "org.example.tool".
            QString label = AppFiles::deletingPathExtension(name);
            if (const auto dict = PropertyList::readDictionary(path)) {
                if (const auto value = PropertyList::stringValue(*dict, QStringLiteral("Label")))
                    label = *value;
            }
            key = label.toLower();
            parentName = key;
        } else if (rule == Rule::file) {
            // The shown parent keeps its letter case, only the key is lowered:
            // "org.example.Tool.savedState" gives the parent "org.example.Tool" and the key
            // "org.example.tool".
            parentName = AppFiles::deletingPathExtension(name);
            key = parentName.toLower();
        } else {
            parentName = name;
            key = name.toLower();
        }
        if (key.startsWith(applePrefix) || installed.contains(key))
            continue;
        // Measured only after the name test, since measuring a folder goes through what lies below
        // it.
        const qint64 size = measure(path);
        // A launch agent is listed even when it measures 0, as a link does; other empty entries
        // are passed over.
        if (rule != Rule::launchAgent && size <= 0)
            continue;
        // The label can differ from the file name, so a launch agent is judged by its key as well
        // as by its path.
        const bool isAI = (rule == Rule::launchAgent && AIData::isAIRelated(key)) || AIData::isAIRelated(path);
        into.append(makeItem(path, name, size, isAI, parentName, false));
    }
}

bool isFolder(const QString &path)
{
    // The status is that of the entry itself, so a link to a folder does not count as a folder.
    struct stat st;
    return FileSystem::linkStatus(path, &st) && S_ISDIR(st.st_mode);
}

// The data folders of Flatpak applications (~/.var/app/<id>) whose application is in
// neither the user's nor the system's installation, and the folders of snaps
// (~/snap/<name>) that are no longer in the snap folder.
void scanPackageData(QList<LeftoverItem> &into)
{
    const DesktopEntries::Locations where = DesktopEntries::locations();
    const QString home = Folders::home();
    // `installed` answers true to leave a folder out, so a caller that cannot tell must answer
    // true.
    auto scan = [&](const QString &folder, const std::function<bool(const QString &)> &installed) {
        for (const QString &name : AppFiles::entryNames(folder, /*includeHidden=*/false)) {
            if (!AppFiles::isPlainComponent(name))
                continue;
            const QString path = AppFiles::join(folder, name);
            if (!isFolder(path) || installed(name))
                continue;
            const qint64 size = measure(path);
            if (size <= 0)
                continue;
            into.append(makeItem(path, name, size, AIData::isAIRelated(path), name, false));
        }
    };
    // Without a known installation nothing can be told removed.
    scan(AppFiles::join(home, QStringLiteral(".var/app")), [&](const QString &id) {
        // Either installation is enough to keep the data off the list. An empty location is tested
        // first, since joining the id to it would not name an installation's folder.
        return (where.userFlatpakApps.isEmpty() && where.systemFlatpakApps.isEmpty())
               || (!where.userFlatpakApps.isEmpty() && isFolder(AppFiles::join(where.userFlatpakApps, id)))
               || (!where.systemFlatpakApps.isEmpty() && isFolder(AppFiles::join(where.systemFlatpakApps, id)));
    });
    scan(AppFiles::join(home, QStringLiteral("snap")), [&](const QString &snap) {
        return where.snapRoot.isEmpty() || isFolder(AppFiles::join(where.snapRoot, snap));
    });
}

} // namespace

namespace LeftoverFinder {

QString libraryFolder() { return AppFiles::join(Folders::home(), QStringLiteral("Library")); }

bool isAIApp(const InstalledApp &app)
{
    return AIData::isAIRelated(app.bundleID.value_or(QString())) || AIData::isAIRelated(app.name);
}

QStringList candidatePaths(const InstalledApp &app)
{
    // An application of a desktop entry keeps its files in the XDG folders.
    if (DesktopEntries::isDesktopApplication(app.path))
        return DesktopEntries::leftoverCandidates(app);
    const QString library = libraryFolder();
    const QString id = app.bundleID.value_or(QString());
    const QString &name = app.name;
    QStringList paths;
    auto add = [&](const QString &folder, const QString &component) {
        if (const auto path = libraryPath(library, folder, component))
            paths.append(*path);
    };
    // An identifier that is not one plain component stands for nothing in the Library.
    if (AppFiles::isPlainComponent(id)) {
        add(QStringLiteral("Application Support"), id);
        add(QStringLiteral("Caches"), id);
        add(QStringLiteral("Preferences"), id + QStringLiteral(".plist"));
        add(QStringLiteral("Containers"), id);
        add(QStringLiteral("Logs"), id);
        add(QStringLiteral("WebKit"), id);
        add(QStringLiteral("HTTPStorages"), id);
        add(QStringLiteral("Saved Application State"), id + QStringLiteral(".savedState"));
        add(QStringLiteral("Application Scripts"), id);
        add(QStringLiteral("Group Containers"), id);
        add(QStringLiteral("LaunchAgents"), id + QStringLiteral(".plist"));
    }
    // The name is searched in three folders only, and not when it equals the identifier, which
    // would repeat the same paths.
    if (!name.isEmpty() && name != id && AppFiles::isPlainComponent(name)) {
        add(QStringLiteral("Application Support"), name);
        add(QStringLiteral("Caches"), name);
        add(QStringLiteral("Logs"), name);
    }
    return paths;
}

QList<LeftoverItem> findLeftovers(const InstalledApp &app)
{
    const bool isAI = isAIApp(app);
    // Candidates may repeat; without this set one folder would be listed and counted twice.
    QSet<QString> seen;
    QList<LeftoverItem> items;
    for (const QString &path : candidatePaths(app)) {
        if (seen.contains(path))
            continue;
        seen.insert(path);
        if (!AppFiles::exists(path))
            continue;
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Every item takes the AI mark of the application, not one judged from its own path.
        items.append(makeItem(path, name, measure(path), isAI, app.name, true));
    }
    sortBySize(items);
    return items;
}

QSet<QString> installedNames()
{
    QSet<QString> names;
    for (const QUrl &url : AppEnumerator::appURLs()) {
        const QString path = url.toLocalFile();
        const AppEnumerator::BundleInfo info = AppEnumerator::bundleInfo(path);
        for (const auto &value : {info.identifier, info.bundleName, info.displayName}) {
            if (value)
                names.insert(value->toLower());
        }
        // Added for every application, so one whose bundle information gives no names is still
        // known by its file name.
        names.insert(AppEnumerator::fileNameWithoutExtension(path).toLower());
    }
    return names;
}

QList<LeftoverItem> findOrphanedLeftovers()
{
    const QSet<QString> installed = installedNames();
    const QString library = libraryFolder();
    QList<LeftoverItem> items;
    scanFolder(library, QStringLiteral("Preferences"), Rule::file, installed, items);
    scanFolder(library, QStringLiteral("Containers"), Rule::folder, installed, items);
    scanFolder(library, QStringLiteral("Saved Application State"), Rule::file, installed, items);
    scanFolder(library, QStringLiteral("LaunchAgents"), Rule::launchAgent, installed, items);
    scanPackageData(items);
    // Sorted once all sources are in, so package data mixes with Library entries by size.
    sortBySize(items);
    return items;
}

} // namespace LeftoverFinder
