#include "modules/applications/DesktopEntries.h"

#include "modules/applications/AppFiles.h"
#include "modules/applications/AppSizeCache.h"
#include "engine/DesktopEntryFormat.h"
#include "engine/ProtectedPaths.h"
#include "platform/AppUsageSource.h"
#include "platform/CommandRunner.h"
#include "platform/Folders.h"
#include "platform/PackageDatabase.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopEntries {

namespace {

constexpr qint64 maximumEntryBytes = 512 * 1024;
constexpr qint64 maximumMetadataBytes = 4 * 1024 * 1024;
// How long Flatpak may take to uninstall one application.
constexpr double flatpakTimeoutSeconds = 300;

QMutex locationsMutex;
std::optional<Locations> locationsOverride;

// The package that installed a system desktop file and, when another package holds the
// program it runs (a desktop file shipped with the data, the program with the binaries),
// that package too.
struct PackageRecord
{
    PackageDatabase::Package entry;
    std::optional<PackageDatabase::Package> program;
};

// The package records of the system's desktop files, by path, as the last inventory read them,
// and for each desktop file it read them for, whether a file list names it.
QMutex packagesMutex;
QHash<QString, PackageRecord> packageRecords;
QHash<QString, bool> listedEntries;

std::optional<PackageRecord> packageOf(const QString &desktopFile)
{
    QMutexLocker lock(&packagesMutex);
    const auto it = packageRecords.constFind(desktopFile);
    if (it == packageRecords.cend())
        return std::nullopt;
    return *it;
}

// A regular file's bytes, at most `cap` of them. A link is followed (Flatpak exports its
// entries as links), but only to a regular file: a FIFO or a device never blocks a read.
std::optional<QByteArray> readCapped(const QString &path, qint64 cap)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > cap) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

bool isDirectory(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString parentOf(const QString &path) { return path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/')))); }
QString lastComponent(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The first word of an "Exec" line, past "env" and its assignments.
std::optional<QString> programOf(const QString &exec) { return DesktopEntryFormat::execProgram(exec); }

// Where the program an "Exec" word names lies: as written when absolute, else found
// through PATH.
std::optional<QString> resolveProgram(const std::optional<QString> &program)
{
    if (!program || program->isEmpty())
        return std::nullopt;
    const QString path = program->startsWith(QLatin1Char('/')) ? *program : QStandardPaths::findExecutable(*program);
    if (path.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(path);
}

// The allocated size of the program a desktop file runs; 0 when it cannot be found.
qint64 programSize(const std::optional<QString> &program)
{
    const auto path = resolveProgram(program);
    if (!path)
        return 0;
    struct stat st;
    if (::stat(QFile::encodeName(*path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return qint64(st.st_blocks) * 512;
}

// The allocated size of the entry itself at `path` (a link counts as the link).
qint64 ownSize(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_blocks) * 512;
}

// The user's own menu folder: the first of the application folders.
QString userApplicationFolder(const Locations &l) { return l.applicationFolders.value(0); }

bool isUserEntryPath(const Locations &l, const QString &path)
{
    const QString folder = userApplicationFolder(l);
    return !folder.isEmpty() && path.startsWith(folder + QLatin1Char('/')) && path.endsWith(QLatin1String(".desktop"));
}

// Whether a folder after the user's holds an entry of the same desktop ID that is shown
// on its own: the user's file is then a copy of the system's.
bool systemHasEntry(const Locations &l, const QString &userPath)
{
    const QString relative = userPath.mid(userApplicationFolder(l).size() + 1);
    QString id = AppFiles::deletingPathExtension(relative);
    id.replace(QLatin1Char('/'), QLatin1Char('-'));
    for (qsizetype i = 1; i < l.applicationFolders.size(); ++i) {
        const QString folder = l.applicationFolders.at(i);
        for (const QString &candidate : {AppFiles::join(folder, relative), AppFiles::join(folder, id + QStringLiteral(".desktop"))}) {
            if (readEntry(candidate))
                return true;
        }
    }
    return false;
}

// How an entry of the user's own folder is removed (see Removal).
RemovalPlan userEntryPlan(const Locations &l, const QString &path, const std::optional<Entry> &entry)
{
    RemovalPlan plan;
    plan.removal = Removal::launcher;
    if (systemHasEntry(l, path)) {
        plan.removal = Removal::ownCopy;
        return plan;
    }
    if (!entry)
        return plan;
    // Only a plain file of the home folder is the user's own program; a link, a program of
    // the system's folders or a protected place makes the entry a launcher only.
    const auto program = resolveProgram(entry->exec);
    const QString home = Folders::home();
    if (!program || home.isEmpty() || !program->startsWith(home + QLatin1Char('/')) || isProtectedPath(*program))
        return plan;
    struct stat st;
    if (::lstat(QFile::encodeName(*program).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return plan;
    plan.removal = Removal::program;
    plan.program = *program;
    return plan;
}

// The first release a metainfo file names.
std::optional<QString> metainfoVersion(const QString &path)
{
    const auto bytes = readCapped(path, maximumMetadataBytes);
    if (!bytes)
        return std::nullopt;
    QXmlStreamReader reader(*bytes);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("release")) {
            const QString version = reader.attributes().value(QLatin1String("version")).toString().trimmed();
            if (!version.isEmpty())
                return version;
        }
    }
    return std::nullopt;
}

std::optional<QString> flatpakVersion(const QString &folder, const QString &id)
{
    const QString share = folder + QStringLiteral("/current/active/files/share/");
    for (const QString &relative : {QStringLiteral("metainfo/") + id + QStringLiteral(".metainfo.xml"),
                                    QStringLiteral("metainfo/") + id + QStringLiteral(".appdata.xml"),
                                    QStringLiteral("appdata/") + id + QStringLiteral(".appdata.xml")}) {
        if (const auto version = metainfoVersion(share + relative))
            return version;
    }
    return std::nullopt;
}

std::optional<QString> snapVersion(const QString &folder)
{
    const auto bytes = readCapped(folder + QStringLiteral("/current/meta/snap.yaml"), maximumMetadataBytes);
    if (!bytes)
        return std::nullopt;
    for (const QByteArray &line : bytes->split('\n')) {
        if (!line.startsWith("version:"))
            continue;
        QString value = QString::fromUtf8(line.mid(8)).trimmed();
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('\'')) || value.startsWith(QLatin1Char('"'))))
            value = value.mid(1, value.size() - 2);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

const QSet<QString> &sharedFolderNames()
{
    static const QSet<QString> names{
        QStringLiteral("applications"), QStringLiteral("autostart"), QStringLiteral("backgrounds"),
        QStringLiteral("brinmoor"), QStringLiteral("dbus-1"), QStringLiteral("dconf"), QStringLiteral("desktop-directories"),
        QStringLiteral("environment.d"), QStringLiteral("flatpak"), QStringLiteral("fontconfig"), QStringLiteral("fonts"),
        QStringLiteral("gtk-2.0"), QStringLiteral("gtk-3.0"), QStringLiteral("gtk-4.0"), QStringLiteral("gvfs-metadata"),
        QStringLiteral("icons"), QStringLiteral("keyrings"), QStringLiteral("kwalletd"), QStringLiteral("menus"),
        QStringLiteral("mime"), QStringLiteral("mimeapps.list"), QStringLiteral("pulse"), QStringLiteral("pipewire"),
        QStringLiteral("recently-used.xbel"), QStringLiteral("sessions"), QStringLiteral("snap"), QStringLiteral("sounds"),
        QStringLiteral("systemd"), QStringLiteral("themes"), QStringLiteral("thumbnails"), QStringLiteral("trash"),
        QStringLiteral("user-dirs.dirs"), QStringLiteral("user-dirs.locale"), QStringLiteral("wireplumber"),
        QStringLiteral("xdg-desktop-portal"), QStringLiteral("ibus"), QStringLiteral("tracker3"),
        QStringLiteral("evolution"), QStringLiteral("geary"), QStringLiteral("local-mail"),
    };
    return names;
}

} // namespace

Locations locations()
{
    {
        QMutexLocker lock(&locationsMutex);
        if (locationsOverride)
            return *locationsOverride;
    }
    Locations l;
    const QString dataHome = Folders::appSupport();
    QStringList dataDirs;
    dataDirs.append(dataHome);
    QString envDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (envDirs.isEmpty())
        envDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : envDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (dir.startsWith(QLatin1Char('/')))
            dataDirs.append(dir);
    }
    dataDirs.append(dataHome + QStringLiteral("/flatpak/exports/share"));
    dataDirs.append(QStringLiteral("/var/lib/flatpak/exports/share"));
    dataDirs.append(QStringLiteral("/var/lib/snapd/desktop"));
    for (QString dir : dataDirs) {
        while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
            dir.chop(1);
        const QString folder = dir + QStringLiteral("/applications");
        if (!l.applicationFolders.contains(folder))
            l.applicationFolders.append(folder);
    }
    l.userFlatpakApps = dataHome + QStringLiteral("/flatpak/app");
    l.systemFlatpakApps = QStringLiteral("/var/lib/flatpak/app");
    l.snapRoot = QStringLiteral("/snap");
    l.snapDesktopFolder = QStringLiteral("/var/lib/snapd/desktop/applications");
    return l;
}

bool isDistributionEntry(const QString &desktopFile)
{
    QString root = locations().systemRoot;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QString path = QDir::cleanPath(desktopFile);
    if (!path.startsWith(root + QLatin1Char('/')))
        return false;
    if (path.startsWith(root + QStringLiteral("/usr/share/")))
        return true;
    // The inventory's one reading of dpkg's lists answers for the entries it read them for.
    {
        QMutexLocker lock(&packagesMutex);
        const auto known = listedEntries.constFind(path);
        if (known != listedEntries.cend())
            return *known;
    }
    // dpkg lists each package's files, one absolute path a line.
    const QString listed = path.mid(root.size());
    return PackageDatabase::listed(root, {listed}).contains(listed);
}

void readPackageRecords(const QStringList &paths)
{
    const Locations l = locations();
    QString root = l.systemRoot;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    const QString home = Folders::home();
    // Each entry of the system's folders by the name dpkg lists it under; no package
    // installs into a home folder.
    QHash<QString, QString> byListedName;
    for (const QString &path : paths) {
        const QString clean = QDir::cleanPath(path);
        if (clean != path || !path.endsWith(QLatin1String(".desktop")) || kindOf(path) != Kind::desktopFile
            || isUserEntryPath(l, path) || !path.startsWith(root + QLatin1Char('/')))
            continue;
        const QString listed = path.mid(root.size());
        if (!home.isEmpty() && listed.startsWith(home + QLatin1Char('/')))
            continue;
        byListedName.insert(listed, path);
    }
    // The program each entry runs, where the system keeps it (links such as the
    // alternatives resolved), by the names dpkg may list it under: with merged /usr a
    // package lists "/bin/x" for what lies at "/usr/bin/x".
    QHash<QString, QStringList> programNames; // entry path -> listed names of its program
    QSet<QString> wanted(byListedName.keyBegin(), byListedName.keyEnd());
    for (auto it = byListedName.cbegin(); it != byListedName.cend(); ++it) {
        const std::optional<Entry> entry = readEntry(it.value());
        const auto program = entry ? resolveProgram(entry->exec) : std::nullopt;
        if (!program)
            continue;
        const QString real = QFileInfo(*program).canonicalFilePath();
        if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
            continue;
        const QString listed = real.mid(root.size());
        if (!home.isEmpty() && listed.startsWith(home + QLatin1Char('/')))
            continue;
        QStringList names{listed};
        if (listed.startsWith(QLatin1String("/usr/")))
            names.append(listed.mid(4));
        for (const QString &name : std::as_const(names))
            wanted.insert(name);
        programNames.insert(it.value(), names);
    }
    QHash<QString, PackageRecord> records;
    QHash<QString, bool> listed;
    if (!byListedName.isEmpty()) {
        // One reading of the lists and of the status file for every entry and program.
        const PackageDatabase::Ownership ownership = PackageDatabase::ownership(root, wanted);
        const QHash<QString, PackageDatabase::Package> &owners = ownership.owners;
        for (auto it = byListedName.cbegin(); it != byListedName.cend(); ++it) {
            listed.insert(it.value(), ownership.listed.contains(it.key()));
            const auto owner = owners.constFind(it.key());
            if (owner == owners.cend())
                continue;
            PackageRecord record{*owner, std::nullopt};
            for (const QString &name : programNames.value(it.value())) {
                const auto programOwner = owners.constFind(name);
                if (programOwner != owners.cend()) {
                    if (programOwner->name != owner->name)
                        record.program = *programOwner;
                    break;
                }
            }
            records.insert(it.value(), record);
        }
    }
    QMutexLocker lock(&packagesMutex);
    packageRecords = std::move(records);
    listedEntries = std::move(listed);
}

void setLocationsForTesting(const std::optional<Locations> &l)
{
    {
        QMutexLocker lock(&packagesMutex);
        packageRecords.clear();
        listedEntries.clear();
    }
    QMutexLocker lock(&locationsMutex);
    locationsOverride = l;
}

QHash<QString, QString> parseGroup(const QByteArray &text) { return DesktopEntryFormat::parseGroup(text); }

QString localizedValue(const QByteArray &text, const QString &key, const QString &locale)
{
    return DesktopEntryFormat::localizedValue(text, key, locale);
}

QString programLocale() { return DesktopEntryFormat::programLocale(); }

std::optional<Entry> readEntry(const QString &desktopFile)
{
    const auto bytes = readCapped(desktopFile, maximumEntryBytes);
    if (!bytes)
        return std::nullopt;
    const QHash<QString, QString> keys = parseGroup(*bytes);
    if (keys.value(QStringLiteral("Type")) != QLatin1String("Application")
        || keys.value(QStringLiteral("NoDisplay")) == QLatin1String("true")
        || keys.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    Entry e;
    e.desktopFile = desktopFile;
    e.desktopID = AppFiles::deletingPathExtension(lastComponent(desktopFile));
    e.name = keys.value(QStringLiteral("Name"));
    if (e.name.isEmpty())
        return std::nullopt;
    if (const QString local = localizedValue(*bytes, QStringLiteral("Name"), programLocale()); !local.isEmpty())
        e.name = local;
    if (keys.contains(QStringLiteral("Exec")))
        e.exec = programOf(keys.value(QStringLiteral("Exec")));
    if (const QString v = keys.value(QStringLiteral("X-Flatpak")); AppFiles::isPlainComponent(v))
        e.flatpak = v;
    if (const QString v = keys.value(QStringLiteral("X-SnapInstanceName")); AppFiles::isPlainComponent(v))
        e.snap = v;
    else if (parentOf(desktopFile) == locations().snapDesktopFolder && e.desktopID.contains(QLatin1Char('_')))
        e.snap = e.desktopID.section(QLatin1Char('_'), 0, 0);
    if (keys.contains(QStringLiteral("Icon")))
        e.icon = keys.value(QStringLiteral("Icon"));
    return e;
}

QList<Entry> entries()
{
    QList<Entry> out;
    QSet<QString> seenIDs;
    for (const QString &folder : locations().applicationFolders) {
        // Sub-folders give "vendor-name" IDs; links to folders are not entered.
        QList<QPair<QString, QString>> stack{{folder, QString()}};
        QList<QPair<QString, QString>> files; // path, desktop ID
        while (!stack.isEmpty()) {
            const auto [dir, prefix] = stack.takeLast();
            QStringList names = AppFiles::entryNames(dir, /*includeHidden=*/false);
            names.sort();
            for (const QString &name : names) {
                const QString path = AppFiles::join(dir, name);
                if (isDirectory(path))
                    stack.append({path, prefix + name + QLatin1Char('-')});
                else if (name.endsWith(QLatin1String(".desktop")))
                    files.append({path, prefix + AppFiles::deletingPathExtension(name)});
            }
        }
        std::sort(files.begin(), files.end());
        for (const auto &[path, id] : files) {
            // The first folder that has an ID decides, even when it hides the entry.
            if (seenIDs.contains(id))
                continue;
            seenIDs.insert(id);
            if (auto entry = readEntry(path)) {
                entry->desktopID = id;
                out.append(*entry);
            }
        }
    }
    return out;
}

QString applicationPath(const Entry &entry)
{
    const Locations l = locations();
    if (entry.flatpak) {
        for (const QString &apps : {l.userFlatpakApps, l.systemFlatpakApps}) {
            const QString folder = AppFiles::join(apps, *entry.flatpak);
            if (!apps.isEmpty() && isDirectory(folder))
                return folder;
        }
    }
    if (entry.snap && !l.snapRoot.isEmpty()) {
        const QString folder = AppFiles::join(l.snapRoot, *entry.snap);
        if (isDirectory(folder))
            return folder;
    }
    return entry.desktopFile;
}

Kind kindOf(const QString &path)
{
    const Locations l = locations();
    const QString parent = parentOf(path);
    if (!parent.isEmpty() && (parent == l.userFlatpakApps || parent == l.systemFlatpakApps))
        return Kind::flatpak;
    if (!parent.isEmpty() && parent == l.snapRoot)
        return Kind::snap;
    return Kind::desktopFile;
}

bool isDesktopApplication(const QString &path)
{
    return path.endsWith(QLatin1String(".desktop")) || kindOf(path) != Kind::desktopFile;
}

InstalledApp appInfo(const Entry &entry)
{
    const QString path = applicationPath(entry);
    const Kind kind = kindOf(path);
    InstalledApp app;
    app.id = path;
    app.path = path;
    app.name = entry.name;
    if (kind == Kind::flatpak) {
        app.bundleID = entry.flatpak;
        app.version = flatpakVersion(path, *entry.flatpak);
        app.sizeBytes = AppSizeCache::size(path);
    } else if (kind == Kind::snap) {
        app.bundleID = entry.snap;
        app.version = snapVersion(path);
        app.sizeBytes = AppSizeCache::size(path);
    } else {
        app.bundleID = entry.desktopID;
        const Locations l = locations();
        if (isUserEntryPath(l, path)) {
            // What uninstalling it removes.
            const RemovalPlan plan = userEntryPlan(l, path, entry);
            app.sizeBytes = ownSize(path) + (plan.removal == Removal::program ? ownSize(plan.program) : 0);
        } else if (const auto package = packageOf(path)) {
            // The distribution's package: its figures, as its package manager shows them,
            // with the package of the program it runs when that is another one.
            const PackageDatabase::Package &own = package->entry;
            app.sizeBytes = own.installedBytes ? *own.installedBytes : programSize(entry.exec);
            if (own.installedBytes && package->program && package->program->installedBytes)
                app.sizeBytes += *package->program->installedBytes;
            if (!own.version.isEmpty())
                app.version = PackageDatabase::versionWithoutEpoch(own.version);
        } else {
            app.sizeBytes = programSize(entry.exec);
        }
    }
    if (const auto dates = AppFiles::dates(path))
        app.installDate = dates->created;
    app.lastUsedDate = AppUsageSource::shared().lastUsedDate(AppUsageKey{path, entry.desktopID, entry.exec.value_or(QString())});
    return app;
}

std::optional<InstalledApp> appInfo(const QString &path)
{
    if (path.endsWith(QLatin1String(".desktop"))) {
        if (const auto entry = readEntry(path))
            return appInfo(*entry);
        return std::nullopt;
    }
    const Locations l = locations();
    const QString id = lastComponent(path);
    std::optional<Entry> entry;
    if (kindOf(path) == Kind::flatpak) {
        // The entry the application exports, inside its own folder.
        entry = readEntry(path + QStringLiteral("/current/active/export/share/applications/") + id
                          + QStringLiteral(".desktop"));
        // Else the entry as the menu folders list it.
        for (qsizetype i = 0; !entry && i < l.applicationFolders.size(); ++i)
            entry = readEntry(AppFiles::join(l.applicationFolders.at(i), id + QStringLiteral(".desktop")));
        if (entry && !entry->flatpak)
            entry->flatpak = id;
    } else if (kindOf(path) == Kind::snap) {
        QStringList names = AppFiles::entryNames(l.snapDesktopFolder, false);
        names.sort();
        for (const QString &name : names) {
            if (name.startsWith(id + QLatin1Char('_')) && name.endsWith(QLatin1String(".desktop"))) {
                entry = readEntry(AppFiles::join(l.snapDesktopFolder, name));
                if (entry)
                    break;
            }
        }
        if (entry && !entry->snap)
            entry->snap = id;
    }
    if (!entry)
        return std::nullopt;
    return appInfo(*entry);
}

bool isSharedFolderName(const QString &name) { return sharedFolderNames().contains(name.toLower()); }

QStringList leftoverCandidates(const InstalledApp &app)
{
    if (kindOf(app.path) == Kind::desktopFile && isUserEntryPath(locations(), app.path)) {
        const Removal removal = removalPlan(app.path).removal;
        if (removal == Removal::ownCopy || removal == Removal::launcher)
            return {};
    }
    // Only what ties a folder to the program names it: its desktop ID (or Flatpak or
    // snap id) and the name of the program it runs. A display name ties nothing by
    // itself: "Notes" is also the name of the user's own notes folder. It counts only
    // where it is the program's name written otherwise ("Krita" for "krita").
    QStringList components;
    auto addComponent = [&](const QString &c) {
        if (AppFiles::isPlainComponent(c) && !isSharedFolderName(c) && !c.startsWith(QLatin1Char('.'))
            && !components.contains(c))
            components.append(c);
    };
    if (app.bundleID)
        addComponent(*app.bundleID);
    if (kindOf(app.path) == Kind::desktopFile) {
        if (const auto bytes = readCapped(app.path, maximumEntryBytes)) {
            const QHash<QString, QString> keys = parseGroup(*bytes);
            QString program;
            if (const auto word = programOf(keys.value(QStringLiteral("Exec"))))
                program = lastComponent(*word);
            addComponent(program);
            for (const QString &name : {app.name, keys.value(QStringLiteral("Name"))}) {
                if (!program.isEmpty() && name.compare(program, Qt::CaseInsensitive) == 0)
                    addComponent(name);
            }
        }
    }

    QStringList paths;
    for (const QString &base : {Folders::configHome(), Folders::appSupport(), Folders::cacheHome()}) {
        for (const QString &c : components)
            paths.append(AppFiles::join(base, c));
    }
    const Kind kind = kindOf(app.path);
    if (kind == Kind::flatpak && app.bundleID && AppFiles::isPlainComponent(*app.bundleID))
        paths.append(AppFiles::join(Folders::home(), QStringLiteral(".var/app/") + *app.bundleID));
    if (kind == Kind::snap && app.bundleID && AppFiles::isPlainComponent(*app.bundleID))
        paths.append(AppFiles::join(Folders::home(), QStringLiteral("snap/") + *app.bundleID));
    return paths;
}

RemovalPlan removalPlan(const QString &path)
{
    RemovalPlan plan;
    switch (kindOf(path)) {
    case Kind::flatpak:
        plan.removal = Removal::flatpak;
        return plan;
    case Kind::snap:
        plan.removal = Removal::snap;
        return plan;
    case Kind::desktopFile:
        break;
    }
    const Locations l = locations();
    if (!isUserEntryPath(l, path))
        return plan; // packaged
    return userEntryPlan(l, path, readEntry(path));
}

std::optional<QString> programPath(const QString &desktopFile)
{
    const auto entry = readEntry(desktopFile);
    return entry ? resolveProgram(entry->exec) : std::nullopt;
}

Uninstalled uninstall(const InstalledApp &app, const RemovalPlan &plan)
{
    Uninstalled result;
    if (plan.removal != Removal::flatpak || kindOf(app.path) != Kind::flatpak)
        return result;
    const QString id = lastComponent(app.path);
    if (!AppFiles::isPlainComponent(id) || id.startsWith(QLatin1Char('-')))
        return result;
    const bool user = parentOf(app.path) == locations().userFlatpakApps;
    const CommandResult ran = CommandRunner::shared().run(
        QStringLiteral("flatpak"),
        {QStringLiteral("uninstall"), user ? QStringLiteral("--user") : QStringLiteral("--system"),
         QStringLiteral("--noninteractive"), QStringLiteral("-y"), id},
        flatpakTimeoutSeconds);
    result.gone = ran.status == 0 && !isDirectory(app.path);
    result.programRemoved = result.gone;
    result.freed = result.gone ? std::max<qint64>(0, app.sizeBytes) : 0;
    return result;
}

QStringList ownFiles(const InstalledApp &app, const RemovalPlan &plan)
{
    switch (plan.removal) {
    case Removal::packaged:
    case Removal::snap:
    case Removal::flatpak:
        return {};
    case Removal::ownCopy:
    case Removal::launcher:
    case Removal::program:
        break;
    }
    // Only an entry of the user's own folder goes.
    if (!isUserEntryPath(locations(), app.path))
        return {};
    QStringList files{app.path};
    if (plan.removal == Removal::program && !plan.program.isEmpty())
        files.append(plan.program);
    return files;
}

} // namespace DesktopEntries
