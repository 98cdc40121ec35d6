#include "modules/optimization/ExtensionScanner.h"

#include "engine/FileScanner.h"
#include "engine/JunkLocations.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/SystemSources.h"
#include "settings/Localization.h"
#include "settings/OutsideName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

QString extensionKindDescriptionKey(const QString &kind)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("Safari Extension"), QStringLiteral("ext.desc.safari")},
        {QStringLiteral("Preference Pane"), QStringLiteral("ext.desc.prefPane")},
        {QStringLiteral("Internet Plug-In"), QStringLiteral("ext.desc.plugin")},
        {QStringLiteral("Spotlight Importer"), QStringLiteral("ext.desc.importer")},
        {firefoxExtensionKind, QStringLiteral("ext.desc.firefox")},
        {chromiumExtensionKind, QStringLiteral("ext.desc.chromium")},
        {desktopExtensionKind, QStringLiteral("ext.desc.desktop")},
        {fileManagerExtensionKind, QStringLiteral("ext.desc.fileManager")},
    };
    return keys.value(kind);
}

QString extensionKindTitleKey(const QString &kind)
{
    // Each kind with a description has its name beside it: "ext.desc.x" and "ext.kind.x".
    QString key = extensionKindDescriptionKey(kind);
    return key.isEmpty() ? key : key.replace(QLatin1String("ext.desc."), QLatin1String("ext.kind."));
}

QString extensionKindDescription(const QString &kind)
{
    const QString key = extensionKindDescriptionKey(kind);
    return key.isEmpty() ? kind : localized(key);
}

QString extensionDisplayName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? fileName : fileName.left(dot);
}

namespace {

// Caps on what is read from the add-ons' own files: a manifest or metadata file larger
// than this is not a real one and gives the folder's name.
constexpr qint64 manifestCap = 1024 * 1024;
constexpr qint64 addonListCap = 16 * 1024 * 1024; // Firefox's extensions.json
constexpr qint64 profileListCap = 256 * 1024;     // profiles.ini

bool isRealFolder(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The direct entries of a folder, hidden ones too; a name that does not come back to
// the same bytes through the file-name encoding is left out.
QStringList entriesOf(const QString &folder, QDir::Filters filters = QDir::AllEntries)
{
    const QStringList names
        = QDir(folder).entryList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QStringList out;
    for (const QString &name : names) {
        if (QFile::decodeName(QFile::encodeName(name)) == name)
            out.append(name);
    }
    return out;
}

// A JSON object read through a capped, link-refusing read; empty when the file is
// missing, too large, too deeply nested or not an object.
QJsonObject readJsonObject(const QString &path, qint64 cap)
{
    const PrivateFile::ReadResult file = PrivateFile::read(path, cap);
    if (!file.ok())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.data, &error);
    return error.error == QJsonParseError::NoError && doc.isObject() ? doc.object() : QJsonObject();
}

// The value of `key` in a desktop-entry style file's first group ("Name=…").
QString desktopEntryValue(const QString &path, const char *key)
{
    const PrivateFile::ReadResult file = PrivateFile::read(path, manifestCap);
    if (!file.ok())
        return {};
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray &raw : file.data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line != "[Desktop Entry]" && line != "[Nemo Action]")
            break;
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    }
    return {};
}

QString stringIn(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString().trimmed();
}

void append(QList<ExtensionItem> &items, const QString &name, const QString &kind, const QString &path,
            const QString &browser = {})
{
    // Names come from manifests and folders other programs write: shown cleaned, never
    // raw; a name with nothing left shows the entry's own.
    QString shown = OutsideName::clean(name);
    if (shown.isEmpty())
        shown = OutsideName::clean(extensionDisplayName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)));
    items.append({QUuid::createUuid(), shown, kind, path, FileScanner::allocatedSize(path, false), browser});
}

// Firefox and its forks: the browser's name, its profile roots below the home folder and
// the names its running executable goes by.
struct FirefoxFamilyMember
{
    const char *name;
    QStringList roots;
    QStringList processes;
};

QList<FirefoxFamilyMember> firefoxFamily(const QString &home)
{
    QStringList firefoxRoots;
    if (home == Folders::home())
        firefoxRoots = JunkLocations::firefoxProfileRoots();
    else
        for (const char *rel : {"/.mozilla/firefox", "/.var/app/org.mozilla.firefox/.mozilla/firefox",
                                "/snap/firefox/common/.mozilla/firefox"})
            firefoxRoots.append(QDir::cleanPath(home + QLatin1String(rel)));
    return {
        {"Firefox", firefoxRoots, {"firefox", "firefox-esr", "firefox-bin"}},
        {"LibreWolf", {home + QStringLiteral("/.librewolf")}, {"librewolf", "librewolf-bin"}},
        {"Waterfox", {home + QStringLiteral("/.waterfox")}, {"waterfox", "waterfox-bin"}},
    };
}

// Whether `folder`, below `root`, lies there without a link on the way: a profile path
// through a linked subfolder could lead out of the home.
bool liesBelowWithoutLinks(const QString &root, const QString &folder)
{
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    return !realRoot.isEmpty()
           && QFileInfo(folder).canonicalFilePath() == realRoot + folder.mid(root.size());
}

// The profile folders below a Firefox root: the relative paths of profiles.ini that stay
// inside the root without passing a link, else (no readable profiles.ini) every folder holding an "extensions"
// folder, directly or in "Profiles".
QStringList firefoxProfileFolders(const QString &root)
{
    QStringList out;
    const PrivateFile::ReadResult ini = PrivateFile::read(root + QStringLiteral("/profiles.ini"), profileListCap);
    if (ini.ok()) {
        bool inProfile = false, relative = true;
        QString path;
        auto flush = [&] {
            const QString clean = QDir::cleanPath(path);
            if (inProfile && relative && !path.isEmpty() && !clean.startsWith(QLatin1Char('/'))
                && clean != QLatin1String(".") && clean != QLatin1String("..")
                && !clean.startsWith(QLatin1String("../"))) {
                const QString folder = root + QLatin1Char('/') + clean;
                if (isRealFolder(folder) && liesBelowWithoutLinks(root, folder) && !out.contains(folder))
                    out.append(folder);
            }
            path.clear();
            relative = true;
        };
        for (const QByteArray &raw : ini.data.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                flush();
                inProfile = line.startsWith(QLatin1String("[Profile"), Qt::CaseInsensitive);
            } else if (line.startsWith(QLatin1String("Path="), Qt::CaseInsensitive)) {
                path = line.mid(5);
            } else if (line.startsWith(QLatin1String("IsRelative="), Qt::CaseInsensitive)) {
                relative = line.mid(11).trimmed() != QLatin1String("0");
            }
        }
        flush();
        if (!out.isEmpty())
            return out;
    }
    for (const QString &base : {root, root + QStringLiteral("/Profiles")}) {
        for (const QString &name : entriesOf(base, QDir::Dirs)) {
            const QString folder = base + QLatin1Char('/') + name;
            if (isRealFolder(folder) && isRealFolder(folder + QStringLiteral("/extensions")) && !out.contains(folder))
                out.append(folder);
        }
    }
    return out;
}

// The add-ons' names by id, from a profile's extensions.json (the default locale's name).
QHash<QString, QString> firefoxAddonNames(const QString &profile)
{
    QHash<QString, QString> names;
    const QJsonObject list = readJsonObject(profile + QStringLiteral("/extensions.json"), addonListCap);
    for (const QJsonValue &value : list.value(QLatin1String("addons")).toArray()) {
        const QJsonObject addon = value.toObject();
        const QString id = stringIn(addon, "id");
        const QString name = stringIn(addon.value(QLatin1String("defaultLocale")).toObject(), "name");
        if (!id.isEmpty() && !name.isEmpty())
            names.insert(id, name);
    }
    return names;
}

void scanFirefoxFamily(const QString &home, QList<ExtensionItem> &items)
{
    QSet<QString> seen;
    for (const FirefoxFamilyMember &browser : firefoxFamily(home)) {
        for (const QString &root : browser.roots) {
            for (const QString &profile : firefoxProfileFolders(QDir::cleanPath(root))) {
                if (seen.contains(profile))
                    continue;
                seen.insert(profile);
                const QString folder = profile + QStringLiteral("/extensions");
                if (!isRealFolder(folder))
                    continue;
                const QHash<QString, QString> names = firefoxAddonNames(profile);
                for (const QString &entry : entriesOf(folder)) {
                    // Firefox's own work folders for installs under way.
                    if (entry == QLatin1String("staged") || entry == QLatin1String("trash"))
                        continue;
                    const QString id = entry.endsWith(QLatin1String(".xpi")) ? entry.chopped(4) : entry;
                    append(items, names.value(id, extensionDisplayName(entry)), firefoxExtensionKind,
                           folder + QLatin1Char('/') + entry, QString::fromUtf8(browser.name));
                }
            }
        }
    }
}

// The Chromium family: the browser's name for each folder of the shared browser table.
QString chromiumBrowserName(const QString &folder)
{
    if (folder.startsWith(QLatin1String("google-chrome")))
        return QStringLiteral("Google Chrome");
    if (folder.startsWith(QLatin1String("BraveSoftware")))
        return QStringLiteral("Brave");
    if (folder.startsWith(QLatin1String("microsoft-edge")))
        return QStringLiteral("Microsoft Edge");
    if (folder == QLatin1String("vivaldi"))
        return QStringLiteral("Vivaldi");
    if (folder == QLatin1String("opera"))
        return QStringLiteral("Opera");
    return QStringLiteral("Chromium");
}

struct ChromiumRoot
{
    QString path;
    QString browser;
};

// Every profile root of the shared browser table: native, Flatpak and Snap.
QList<ChromiumRoot> chromiumRoots(const QString &home)
{
    QList<ChromiumRoot> out;
    for (const JunkLocations::ChromiumHome &h : JunkLocations::chromiumHomes(home))
        out.append({h.userData, chromiumBrowserName(h.browser.folder)});
    return out;
}

// A dotted version folder ("1.2.10_0") as numbers, for picking the newest.
QList<qint64> versionNumbers(const QString &name)
{
    QList<qint64> out;
    for (const QString &part : name.section(QLatin1Char('_'), 0, 0).split(QLatin1Char('.')))
        out.append(part.toLongLong());
    out.append(name.section(QLatin1Char('_'), 1).toLongLong());
    return out;
}

// The browsers' own components that can sit in a profile's Extensions folder.
const QSet<QString> &chromiumComponents()
{
    static const QSet<QString> ids{
        QStringLiteral("nmmhkkegccagdldgiimedpiccmgmieda"), // web store payments
        QStringLiteral("pkedcjkdefgpdelpbcmbmeomcjbeemfm"), // media router
        QStringLiteral("mhjfbmdgcfjbbpaeojofohoefgiehjai"), // PDF viewer
        QStringLiteral("ahfgeienlihckogmohjhadlkjgocpleb"), // web store
        QStringLiteral("neajdppkdcdipfabeoofebfddakdcjhd"), // speech
        QStringLiteral("gfdkimpbcpahaombhbimeihdjnejgicl"), // feedback
        QStringLiteral("fignfifoniblkonapihmkfakmlgkbkcf"), // speech synthesis
        QStringLiteral("jmjflgjpcpepeafmmgdpfkogkghcpiha"), // Edge's own
    };
    return ids;
}

bool isChromiumExtensionId(const QString &id)
{
    return id.size() == 32
           && std::all_of(id.begin(), id.end(), [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('p'); });
}

void scanChromiumFamily(const QString &home, QList<ExtensionItem> &items)
{
    QSet<QString> seen;
    for (const ChromiumRoot &root : chromiumRoots(home)) {
        if (seen.contains(root.path) || !isRealFolder(root.path))
            continue;
        seen.insert(root.path);
        // The profiles: "Default" and "Profile N"; Opera keeps its one profile in the root.
        QStringList profiles{root.path};
        for (const QString &name : entriesOf(root.path, QDir::Dirs)) {
            if (name == QLatin1String("Default") || name.startsWith(QLatin1String("Profile ")))
                profiles.append(root.path + QLatin1Char('/') + name);
        }
        for (const QString &profile : profiles) {
            const QString folder = profile + QStringLiteral("/Extensions");
            if (!isRealFolder(profile) || !isRealFolder(folder))
                continue;
            for (const QString &id : entriesOf(folder, QDir::Dirs)) {
                const QString path = folder + QLatin1Char('/') + id;
                if (!isChromiumExtensionId(id) || chromiumComponents().contains(id) || !isRealFolder(path))
                    continue;
                QString newest;
                for (const QString &version : entriesOf(path, QDir::Dirs)) {
                    if (isRealFolder(path + QLatin1Char('/') + version)
                        && (newest.isEmpty() || versionNumbers(version) > versionNumbers(newest)))
                        newest = version;
                }
                const QString name = newest.isEmpty() ? QString() : chromiumExtensionName(path + QLatin1Char('/') + newest);
                append(items, name.isEmpty() ? id : name, chromiumExtensionKind, path, root.browser);
            }
        }
    }
}

// Each entry of a folder, named by `nameOf` (given the entry's path; empty: the entry's
// own name without its extension).
void scanFolder(const QString &folder, const QString &kind, QList<ExtensionItem> &items,
                const std::function<QString(const QString &)> &nameOf = {})
{
    if (!isRealFolder(folder))
        return;
    for (const QString &entry : entriesOf(folder)) {
        const QString path = folder + QLatin1Char('/') + entry;
        const QString name = nameOf ? nameOf(path) : QString();
        // An add-on's folder without a readable name goes by the folder's own name (an id
        // such as "dash-to-dock@micxgx.gmail.com" keeps its dots); a file loses its extension.
        const QString fallback = nameOf && isRealFolder(path) ? entry : extensionDisplayName(entry);
        append(items, name.isEmpty() ? fallback : name, kind, path);
    }
}

QString metadataName(const QString &path)
{
    return stringIn(readJsonObject(path + QStringLiteral("/metadata.json"), manifestCap), "name");
}

QString plasmoidName(const QString &path)
{
    const QJsonObject metadata = readJsonObject(path + QStringLiteral("/metadata.json"), manifestCap);
    const QString name = stringIn(metadata.value(QLatin1String("KPlugin")).toObject(), "Name");
    return name.isEmpty() ? desktopEntryValue(path + QStringLiteral("/metadata.desktop"), "Name") : name;
}

QString actionName(const QString &path)
{
    if (path.endsWith(QLatin1String(".desktop")) || path.endsWith(QLatin1String(".nemo_action")))
        return desktopEntryValue(path, "Name");
    return {};
}

void scanLinuxHome(const QString &home, QList<ExtensionItem> &items)
{
    scanFirefoxFamily(home, items);
    scanChromiumFamily(home, items);

    const QString data = home == Folders::home() ? Folders::appSupport() : home + QStringLiteral("/.local/share");
    scanFolder(data + QStringLiteral("/gnome-shell/extensions"), desktopExtensionKind, items, metadataName);
    scanFolder(data + QStringLiteral("/plasma/plasmoids"), desktopExtensionKind, items, plasmoidName);
    for (const char *spices : {"applets", "desklets", "extensions"})
        scanFolder(data + QStringLiteral("/cinnamon/") + QLatin1String(spices), desktopExtensionKind, items,
                   metadataName);

    scanFolder(home + QStringLiteral("/.mozilla/plugins"), QStringLiteral("Internet Plug-In"), items);

    scanFolder(data + QStringLiteral("/nautilus-python/extensions"), fileManagerExtensionKind, items);
    scanFolder(data + QStringLiteral("/nautilus/scripts"), fileManagerExtensionKind, items);
    scanFolder(data + QStringLiteral("/nemo/actions"), fileManagerExtensionKind, items, actionName);
    scanFolder(data + QStringLiteral("/kio/servicemenus"), fileManagerExtensionKind, items, actionName);
    scanFolder(data + QStringLiteral("/kservices5/ServiceMenus"), fileManagerExtensionKind, items, actionName);
}

} // namespace

QString chromiumExtensionName(const QString &folder)
{
    const QJsonObject manifest = readJsonObject(folder + QStringLiteral("/manifest.json"), manifestCap);
    const QString name = stringIn(manifest, "name");
    if (!(name.startsWith(QLatin1String("__MSG_")) && name.endsWith(QLatin1String("__")) && name.size() > 8))
        return name;
    // A message of the default locale; its key is matched without regard to case.
    const QString key = name.mid(6, name.size() - 8);
    const QString locale = stringIn(manifest, "default_locale");
    if (locale.isEmpty() || locale.contains(QLatin1Char('/')) || locale.startsWith(QLatin1Char('.')))
        return {};
    const QJsonObject messages
        = readJsonObject(folder + QStringLiteral("/_locales/") + locale + QStringLiteral("/messages.json"), manifestCap);
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return stringIn(it.value().toObject(), "message");
    }
    return {};
}

LocalizedText extensionRemovalRefusal(const ExtensionItem &item)
{
    if (item.kind == chromiumExtensionKind)
        return LocalizedText(QStringLiteral("ext.refuse.chromium"), {item.browser});
    if (item.kind != firefoxExtensionKind)
        return {};
    QStringList processes;
    for (const FirefoxFamilyMember &member : firefoxFamily(Folders::home())) {
        if (item.browser == QLatin1String(member.name))
            processes = member.processes;
    }
    for (const ProcessTimes &process : SystemSources::shared().processes()) {
        if (!process.kernelThread && processes.contains(process.name))
            return LocalizedText(QStringLiteral("ext.refuse.running"), {item.browser});
    }
    return {};
}

QList<ExtensionItem> scanExtensions()
{
    return scanExtensions(Folders::home());
}

QList<ExtensionItem> scanExtensions(const QString &home)
{
    static const struct
    {
        const char *folder;
        const char *kind;
    } folders[] = {
        {"Safari/Extensions", "Safari Extension"},
        {"PreferencePanes", "Preference Pane"},
        {"Internet Plug-Ins", "Internet Plug-In"},
        {"Spotlight", "Spotlight Importer"},
    };
    QList<ExtensionItem> items;
    const QDir library(QDir(home).filePath(QStringLiteral("Library")));
    for (const auto &folder : folders) {
        // Every direct entry, hidden ones too; a link is listed but never followed.
        const QDir dir(library.filePath(QString::fromUtf8(folder.folder)));
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                QDir::NoSort);
        for (const QString &name : names) {
            const QString path = dir.filePath(name);
            items.append({QUuid::createUuid(), extensionDisplayName(name), QString::fromUtf8(folder.kind), path,
                          FileScanner::allocatedSize(path, false), {}});
        }
    }
    scanLinuxHome(QDir::cleanPath(home), items);
    std::stable_sort(items.begin(), items.end(),
                     [](const ExtensionItem &a, const ExtensionItem &b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}
