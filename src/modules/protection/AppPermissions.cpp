#include "modules/protection/AppPermissions.h"

#include "engine/DesktopEntryFormat.h"
#include "engine/KeyFile.h"
#include "engine/PropertyList.h"
#include "modules/protection/PrivacyScanner.h"
#include "platform/CommandRunner.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "platform/PermissionStore.h"
#include "platform/PrivateFile.h"
#include "platform/UntrustedDatabase.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QUrl>


#include <algorithm>

namespace {

QMutex configMutex;
QStringList databaseOverride;
AppPermissions::ApplicationLocator locatorOverride;
std::optional<AppPermissions::FlatpakInstallations> installationsOverride;

// Metadata and override files are small; anything bigger is not read.
constexpr qint64 maximumKeyFileBytes = 1024 * 1024;
const QString contextGroup = QStringLiteral("Context");
// The [Context] keys that give permissions shown here.
const QStringList contextKeys = {QStringLiteral("filesystems"), QStringLiteral("sockets"), QStringLiteral("devices"),
                                 QStringLiteral("shared"), QStringLiteral("features")};

// A Flatpak application id: reverse-DNS, ASCII, so it is one plain name in every folder.
bool isApplicationId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$"));
    return id.size() <= 255 && pattern.match(id).hasMatch();
}

// A filesystems value without its ":ro", ":rw" or ":create" mode and trailing "/".
QString withoutMode(const QString &value)
{
    QString v = value;
    for (const char *mode : {":ro", ":rw", ":create"})
        if (v.endsWith(QLatin1String(mode))) {
            v.chop(qsizetype(qstrlen(mode)));
            break;
        }
    while (v.size() > 1 && v.endsWith(QLatin1Char('/')))
        v.chop(1);
    return v;
}

bool isFolderOrBelow(const QString &value, const QString &folder)
{
    return value == folder || value.startsWith(folder + QLatin1Char('/'));
}

// The service identifiers one [Context] value stands for.
QStringList servicesOf(const QString &key, const QString &value)
{
    if (key == QLatin1String("filesystems")) {
        if (value == QLatin1String("host") || value == QLatin1String("host-os") || value == QLatin1String("home")
            || value == QLatin1String("~"))
            return {QStringLiteral("kTCCServiceSystemPolicyAllFiles")};
        if (isFolderOrBelow(value, QStringLiteral("xdg-download")))
            return {QStringLiteral("kTCCServiceSystemPolicyDownloadsFolder")};
        if (isFolderOrBelow(value, QStringLiteral("xdg-documents")))
            return {QStringLiteral("kTCCServiceSystemPolicyDocumentsFolder")};
        if (isFolderOrBelow(value, QStringLiteral("xdg-desktop")))
            return {QStringLiteral("kTCCServiceSystemPolicyDesktopFolder")};
        if (isFolderOrBelow(value, QStringLiteral("/media")) || isFolderOrBelow(value, QStringLiteral("/run/media")))
            return {QStringLiteral("kTCCServiceSystemPolicyRemovableVolumes")};
        return {};
    }
    if (key == QLatin1String("devices") && value == QLatin1String("all"))
        return {QStringLiteral("kTCCServiceCamera"), QStringLiteral("kTCCServiceMicrophone"),
                QStringLiteral("kTCCServiceSystemPolicyDeviceAccess")};
    if (key == QLatin1String("sockets")) {
        if (value == QLatin1String("pulseaudio"))
            return {QStringLiteral("kTCCServiceMicrophone")};
        if (value == QLatin1String("x11"))
            return {QStringLiteral("kTCCServiceListenEvent"), QStringLiteral("kTCCServiceScreenCapture")};
        if (value == QLatin1String("system-bus") || value == QLatin1String("session-bus"))
            return {QStringLiteral("kTCCServiceAppleEvents")};
        return {};
    }
    if (key == QLatin1String("shared") && value == QLatin1String("network"))
        return {QStringLiteral("kTCCServiceLocalNetwork")};
    if (key == QLatin1String("features")) {
        if (value == QLatin1String("bluetooth"))
            return {QStringLiteral("kTCCServiceBluetoothAlways")};
        if (value == QLatin1String("devel"))
            return {QStringLiteral("kTCCServiceDeveloperTool")};
    }
    return {};
}

// The permission store's rows that are shown, and the service each stands for.
struct StoreResource
{
    const char *table;
    const char *id;
    const char *service;
};
constexpr StoreResource storeResources[] = {
    {"devices", "camera", "kTCCServiceCamera"},
    {"devices", "microphone", "kTCCServiceMicrophone"},
    {"location", "location", "kTCCServiceLocation"},
    {"screenshot", "screenshot", "kTCCServiceScreenCapture"},
    {"background", "background", "background"},
};

// Whether a store row allows: "yes", or for the location a granted accuracy.
bool storeAllows(const QString &table, const QStringList &values)
{
    const QString first = values.value(0);
    if (first == QLatin1String("yes"))
        return true;
    if (table == QLatin1String("location"))
        return first == QLatin1String("EXACT") || first == QLatin1String("STREET") || first == QLatin1String("NEIGHBORHOOD")
               || first == QLatin1String("CITY") || first == QLatin1String("COUNTRY");
    return false;
}

std::optional<KeyFile> readKeyFile(const QString &path)
{
    const PrivateFile::ReadResult read = PrivateFile::read(path, maximumKeyFileBytes);
    if (!read.ok())
        return std::nullopt;
    return KeyFile::parse(read.data);
}

// Applies one file's [Context] on top of `context`: a "!value" takes the value away
// (whatever its mode), any other value replaces the same value with its mode.
void applyContext(QHash<QString, QStringList> &context, const KeyFile &file)
{
    for (const QString &key : contextKeys) {
        for (const QString &item : file.list(contextGroup, key)) {
            if (item.isEmpty())
                continue;
            const bool removes = item.startsWith(QLatin1Char('!'));
            const QString value = removes ? item.mid(1) : item;
            const QString plain = key == QLatin1String("filesystems") ? withoutMode(value) : value;
            QStringList &values = context[key];
            values.removeIf([&](const QString &v) {
                return (key == QLatin1String("filesystems") ? withoutMode(v) : v) == plain;
            });
            if (!removes)
                values.append(value);
        }
    }
}

// The name an application's exported desktop entry gives it, else its id.
QString flatpakName(const QString &installation, const QString &appId)
{
    const QString file = installation + QStringLiteral("/app/") + appId + QStringLiteral("/current/active/export/share/applications/")
                         + appId + QStringLiteral(".desktop");
    const PrivateFile::ReadResult read = PrivateFile::read(file, maximumKeyFileBytes);
    if (!read.ok())
        return appId;
    const QString name = DesktopEntryFormat::localizedName(read.data);
    return name.isEmpty() ? appId : name;
}

// The name of an installed application, the user's installation first; else the id.
QString applicationName(const QString &appId)
{
    if (!isApplicationId(appId))
        return appId;
    const AppPermissions::FlatpakInstallations both = AppPermissions::flatpakInstallations();
    for (const QString &installation : {both.user, both.system}) {
        if (installation.isEmpty())
            continue;
        if (const QString name = flatpakName(installation, appId); name != appId)
            return name;
    }
    return appId;
}

QStringList installedIds(const QString &installation)
{
    if (installation.isEmpty())
        return {};
    QStringList ids = QDir(installation + QStringLiteral("/app")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    ids.removeIf([](const QString &id) { return !isApplicationId(id); });
    return ids;
}

// Adds an entry, or joins it to the entry of the same pair read before: one row per
// service and app, allowed when any of its sources allows.
void addEntry(QList<PermissionEntry> &entries, QHash<QString, qsizetype> &index, const PermissionEntry &entry)
{
    const QString key = entry.rawService + QLatin1Char('|') + entry.bundleID;
    const auto it = index.constFind(key);
    if (it == index.constEnd()) {
        index.insert(key, entries.size());
        entries.append(entry);
        return;
    }
    PermissionEntry &known = entries[it.value()];
    known.allowed = known.allowed || entry.allowed;
    for (const PermissionGrant &grant : entry.grants)
        if (!known.grants.contains(grant))
            known.grants.append(grant);
    if (known.note.isEmpty())
        known.note = entry.note;
}

const QHash<QString, QString> &serviceKeys()
{
    static const QHash<QString, QString> table = {
        {"kTCCServiceCamera", "perm.camera"},
        {"kTCCServiceMicrophone", "perm.microphone"},
        {"kTCCServiceScreenCapture", "perm.screenRecording"},
        {"kTCCServiceAccessibility", "perm.accessibility"},
        {"kTCCServiceListenEvent", "perm.inputMonitoring"},
        {"kTCCServiceSystemPolicyAllFiles", "perm.fullDiskAccess"},
        {"kTCCServiceAppleEvents", "perm.automation"},
        {"kTCCServicePhotos", "perm.photos"},
        {"kTCCServiceContactsFull", "perm.contacts"},
        {"kTCCServiceContactsLimited", "perm.contacts"},
        {"kTCCServiceCalendar", "perm.calendars"},
        {"kTCCServiceReminders", "perm.reminders"},
        {"kTCCServiceBluetoothAlways", "perm.bluetooth"},
        {"kTCCServiceBluetoothPeripheral", "perm.bluetooth"},
        {"kTCCServiceSystemPolicyDesktopFolder", "perm.desktopFolder"},
        {"kTCCServiceSystemPolicyDocumentsFolder", "perm.documentsFolder"},
        {"kTCCServiceSystemPolicyDownloadsFolder", "perm.downloadsFolder"},
        {"kTCCServiceSystemPolicyRemovableVolumes", "perm.removableVolumes"},
        {"kTCCServiceSystemPolicyNetworkVolumes", "perm.networkVolumes"},
        {"kTCCServiceSystemPolicySysAdminFiles", "perm.adminFiles"},
        {"kTCCServiceSystemPolicyAppBundles", "perm.appManagement"},
        {"kTCCServiceSystemPolicyAppManagement", "perm.appManagement"},
        {"kTCCServiceSystemPolicyDeveloperFiles", "perm.developerTools"},
        {"kTCCServiceDeveloperTool", "perm.developerTools"},
        {"kTCCServiceSystemPolicyDeviceAccess", "perm.deviceAccess"},
        {"kTCCServiceSystemAudioCapture", "perm.systemAudio"},
        {"kTCCServiceWillow", "perm.home"},
        {"kTCCServiceFocusStatus", "perm.focus"},
        {"kTCCServiceMediaLibrary", "perm.mediaLibrary"},
        {"kTCCServiceWebBrowserPublicKeyCredential", "perm.passkeys"},
        {"kTCCServiceMotion", "perm.motionFitness"},
        {"kTCCServiceRemoteDesktop", "perm.remoteDesktop"},
        {"kTCCServiceLocalNetwork", "perm.localNetwork"},
        {"kTCCServiceSpeechRecognition", "perm.speechRecognition"},
        {"kTCCServiceUserTracking", "perm.tracking"},
        {"background", "perm.background"},
    };
    return table;
}

} // namespace

// Entries -----------------------------------------------------------------------------

QString PermissionEntry::displayName() const
{
    if (!bundleID.startsWith('/'))
        return app;
    const QString last = bundleID.mid(bundleID.lastIndexOf('/') + 1);
    return last.isEmpty() ? bundleID : last;
}

bool PermissionEntry::isFlatpakOverride() const
{
    return std::any_of(grants.begin(), grants.end(),
                       [](const PermissionGrant &g) { return g.kind == PermissionGrant::Kind::flatpakContext; });
}

QString PermissionEntry::originLabel() const
{
    if (!grants.isEmpty()) {
        QStringList values;
        bool portal = false;
        for (const PermissionGrant &grant : grants) {
            if (grant.kind == PermissionGrant::Kind::flatpakContext)
                values.append(grant.key + QLatin1Char('=') + grant.value);
            else
                portal = true;
        }
        QStringList parts{bundleID};
        if (!values.isEmpty())
            parts.append(QStringLiteral("Flatpak: ") + values.join(QStringLiteral(", ")));
        if (portal)
            parts.append(localized(QStringLiteral("perm.origin.portal")));
        return parts.join(QStringLiteral(" \u00B7 "));
    }
    if (bundleID.startsWith('/')) {
        const QString name = displayName();
        if (AppPermissions::isSystemDaemon(name))
            return localized(QStringLiteral("daemon.") + name) + QStringLiteral(" \u00B7 ") + bundleID;
        return bundleID;
    }
    if (bundleID.startsWith(QLatin1String("com.apple."))) {
        if (app == bundleID)
            return localized(QStringLiteral("perm.appleService"));
        return localized(QStringLiteral("perm.appleOrigin"), {bundleID});
    }
    return bundleID;
}

// Categories --------------------------------------------------------------------------

const QList<PermissionCategory> &PermissionCategory::all()
{
    static const QList<PermissionCategory> table = {
        {"location", "Location Services", "location.fill", {"kTCCServiceLocation"},
         "Apps that can read your location. You can limit them to approximate location or turn them off entirely."},
        {"calendars", "Calendars", "calendar", {"kTCCServiceCalendar"},
         "Apps with Calendars access can read and change your events and appointments."},
        {"contacts", "Contacts", "person.crop.circle.fill", {"kTCCServiceContactsFull", "kTCCServiceContactsLimited"},
         "Apps with Contacts access can read the names, numbers and addresses in your address book."},
        {"files", "Files & Folders", "folder.fill",
         {"kTCCServiceSystemPolicyDesktopFolder", "kTCCServiceSystemPolicyDocumentsFolder",
          "kTCCServiceSystemPolicyDownloadsFolder", "kTCCServiceSystemPolicyRemovableVolumes",
          "kTCCServiceSystemPolicyNetworkVolumes", "kTCCServiceSystemPolicySysAdminFiles"},
         "Apps allowed to read and change your Desktop, Documents, Downloads, external drives and network volumes."},
        {"fullDiskAccess", "Full Disk Access", "internaldrive.fill", {"kTCCServiceSystemPolicyAllFiles"},
         "Full Disk Access lets an app read and change every file on your computer, including Mail, Messages and "
         "browser data. Give it only to apps you trust."},
        {"home", "Home", "house.fill", {"kTCCServiceWillow"}, "Access to control smart-home devices through HomeKit."},
        {"media", "Media & Apple Music", "music.note", {"kTCCServiceMediaLibrary"},
         "Apps that can read your Apple Music and media library."},
        {"passkeys", "Passkeys Access for Web Browsers", "key.fill", {"kTCCServiceWebBrowserPublicKeyCredential"},
         "Browsers allowed to use passkeys stored on this computer."},
        {"photos", "Photos", "photo.fill", {"kTCCServicePhotos"},
         "Apps with Photos access can read your photo library, including location metadata."},
        {"reminders", "Reminders", "checklist", {"kTCCServiceReminders"},
         "Apps with Reminders access can read and change your reminders and lists."},
        {"appManagement", "App Management", "wrench.and.screwdriver.fill",
         {"kTCCServiceSystemPolicyAppBundles", "kTCCServiceSystemPolicyAppManagement"},
         "Apps allowed to update or modify other applications."},
        {"automation", "Automation", "applescript", {"kTCCServiceAppleEvents"},
         "Automation lets an app send commands to other apps, such as asking a browser to open a page or read its tabs."},
        {"bluetooth", "Bluetooth", "wave.3.right", {"kTCCServiceBluetoothAlways", "kTCCServiceBluetoothPeripheral"},
         "Bluetooth access is used to connect to nearby devices and can be used to estimate your location."},
        {"camera", "Camera", "camera.fill", {"kTCCServiceCamera"},
         "Apps allowed to use the camera can take photos and record video whenever they are open, without asking again."},
        {"developerTools", "Developer Tools", "hammer.fill",
         {"kTCCServiceDeveloperTool", "kTCCServiceSystemPolicyDeveloperFiles"},
         "Developer tools allowed to run and debug other software on this computer."},
        {"deviceControl", "Device Control and Data Access", "cable.connector", {"kTCCServiceSystemPolicyDeviceAccess"},
         "Apps allowed to communicate with connected devices such as phones and cameras."},
        {"focus", "Focus", "moon.fill", {"kTCCServiceFocusStatus"}, "Apps that can read your Focus status."},
        {"inputMonitoring", "Input Monitoring", "keyboard", {"kTCCServiceListenEvent"},
         "Input Monitoring lets an app observe your keyboard and mouse, even in other apps."},
        {"localNetwork", "Local Network", "network", {"kTCCServiceLocalNetwork"},
         "Apps allowed to find and connect to devices on your local network."},
        {"microphone", "Microphone", "mic.fill", {"kTCCServiceMicrophone"},
         "Apps allowed to use the microphone can record audio whenever they are open, without asking again."},
        {"motion", "Motion & Fitness", "figure.run", {"kTCCServiceMotion"},
         "Apps that can read motion and fitness activity recorded by your computer or phone."},
        {"remoteDesktop", "Remote Desktop", "display", {"kTCCServiceRemoteDesktop"},
         "Apps allowed to control this computer remotely."},
        {"screenRecording", "Screen & System Audio Recording", "rectangle.dashed.badge.record",
         {"kTCCServiceScreenCapture", "kTCCServiceSystemAudioCapture"},
         "Apps allowed to record the screen or system audio can capture everything visible or audible on your computer."},
        {"speechRecognition", "Speech Recognition", "waveform", {"kTCCServiceSpeechRecognition"},
         "Apps that can send your speech to Apple's speech-recognition service."},
        {"accessibility", "Accessibility", "figure.wave", {"kTCCServiceAccessibility"},
         "Accessibility lets an app control your computer and read what is on screen \u2014 the most powerful "
         "permission on the system."},
        {"tracking", "Tracking", "person.fill.questionmark", {"kTCCServiceUserTracking"},
         "Tracking permission lets apps follow your activity across other companies' apps and websites."},
        {"siri", "Siri", "waveform.circle.fill", {"kTCCServiceSiri"}, "Apps that can ask Siri to perform tasks for them."},
        {"background", "Background Activity", "clock.arrow.circlepath", {"background"},
         "Apps allowed to keep running in the background after their windows are closed, and to start when you log in."},
    };
    return table;
}

const QSet<QString> &PermissionCategory::knownServices()
{
    static const QSet<QString> set = [] {
        QSet<QString> services;
        for (const PermissionCategory &category : all())
            for (const QString &service : category.services)
                services.insert(service);
        return services;
    }();
    return set;
}

// Reading -----------------------------------------------------------------------------

namespace AppPermissions {

QStringList databasePaths()
{
    {
        QMutexLocker lock(&configMutex);
        if (!databaseOverride.isEmpty())
            return databaseOverride;
    }
    return {Folders::home() + QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db"),
            QStringLiteral("/Library/Application Support/com.apple.TCC/TCC.db")};
}

void setDatabasePaths(const QStringList &paths)
{
    QMutexLocker lock(&configMutex);
    databaseOverride = paths;
}

void setApplicationLocator(ApplicationLocator locator)
{
    QMutexLocker lock(&configMutex);
    locatorOverride = std::move(locator);
}

std::optional<QString> findApplication(const QString &bundleID)
{
    for (const QString &folder : PrivacyScanner::applicationFolders()) {
        std::optional<QString> found;
        DirectoryWalker::walk(folder, {}, [&](const DirectoryWalker::Entry &entry) {
            if (entry.kind != DirectoryWalker::Kind::directory || !entry.name.ends_with(".app"))
                return DirectoryWalker::Action::skip;
            const std::optional<QString> path = entry.exactFilePath();
            if (!path)
                return DirectoryWalker::Action::skip;
            const auto info = PropertyList::readDictionary(*path + QStringLiteral("/Contents/Info.plist"));
            if (info && PropertyList::stringValue(*info, QStringLiteral("CFBundleIdentifier")) == bundleID) {
                found = path;
                return DirectoryWalker::Action::stop;
            }
            return DirectoryWalker::Action::skip;
        });
        if (found)
            return found;
    }
    return std::nullopt;
}

bool isSystemDaemon(const QString &name)
{
    static const QSet<QString> names = {"smbd", "sshd", "cupsd", "mds", "mds_stores", "WindowServer",
                                         "loginwindow", "tccd", "configd", "coreduetd", "syslogd"};
    return names.contains(name);
}

QString permissionServiceName(const QString &rawService)
{
    const auto it = serviceKeys().constFind(rawService);
    if (it != serviceKeys().constEnd())
        return localized(it.value());
    return QString(rawService).remove(QStringLiteral("kTCCService"));
}

QString clientDisplayName(const QString &client)
{
    if (client.contains(QLatin1String(".brinmoor.")))
        return QStringLiteral("Brinmoor");
    if (client.startsWith('/')) {
        const QString last = client.mid(client.lastIndexOf('/') + 1);
        return last.isEmpty() ? client : last;
    }
    ApplicationLocator locator;
    {
        QMutexLocker lock(&configMutex);
        locator = locatorOverride;
    }
    const std::optional<QString> app = locator ? locator(client) : findApplication(client);
    if (app) {
        QString name = app->mid(app->lastIndexOf('/') + 1);
        name.remove(QStringLiteral(".app"));
        if (!name.isEmpty())
            return name;
    }
    return client;
}

std::optional<QList<Row>> readDatabase(const QString &path)
{
    // The store's program may hold it open: a lock is taken and waited for briefly.
    UntrustedDatabase::Limits limits;
    limits.immutable = false;
    limits.busyTimeoutMs = busyTimeoutMs;
    const UntrustedDatabase::Result read = UntrustedDatabase::select(
        path, {QStringLiteral("access")}, "SELECT service, client, auth_value FROM access ORDER BY service;", limits);
    // A read that stopped part way (locked, damaged, too long) gives nothing rather than a part.
    if (!read.ok())
        return std::nullopt;
    auto text = [](const QVariant &value) -> std::optional<QString> {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    QList<Row> rows;
    rows.reserve(read.rows.size());
    for (const QVariantList &columns : read.rows) {
        Row row;
        row.service = text(columns.at(0));
        row.client = text(columns.at(1));
        row.allowed = columns.at(2).typeId() == QMetaType::LongLong && columns.at(2).toLongLong() == 2;
        rows.append(row);
    }
    return rows;
}

FlatpakInstallations flatpakInstallations()
{
    {
        QMutexLocker lock(&configMutex);
        if (installationsOverride)
            return *installationsOverride;
    }
    return {Folders::appSupport() + QStringLiteral("/flatpak"), QStringLiteral("/var/lib/flatpak")};
}

void setFlatpakInstallations(const std::optional<FlatpakInstallations> &installations)
{
    QMutexLocker lock(&configMutex);
    installationsOverride = installations;
}

std::optional<QHash<QString, QStringList>> flatpakContext(const QString &installation, const QString &appId)
{
    if (!isApplicationId(appId))
        return std::nullopt;
    const auto metadata = readKeyFile(installation + QStringLiteral("/app/") + appId + QStringLiteral("/current/active/metadata"));
    if (!metadata)
        return std::nullopt;
    QHash<QString, QStringList> context;
    applyContext(context, *metadata);
    const FlatpakInstallations both = flatpakInstallations();
    for (const QString &root : {both.system, both.user}) {
        if (root.isEmpty())
            continue;
        for (const QString &name : {QStringLiteral("global"), appId})
            if (const auto overrides = readKeyFile(root + QStringLiteral("/overrides/") + name))
                applyContext(context, *overrides);
    }
    return context;
}

QList<PermissionEntry> readFlatpakPermissions()
{
    const FlatpakInstallations both = flatpakInstallations();
    QList<PermissionEntry> entries;
    QHash<QString, qsizetype> index;
    QSet<QString> seenIds;
    for (const QString &installation : {both.user, both.system}) {
        for (const QString &id : installedIds(installation)) {
            if (seenIds.contains(id))
                continue;
            const auto context = flatpakContext(installation, id);
            if (!context)
                continue;
            seenIds.insert(id);
            const QString name = flatpakName(installation, id);
            for (const QString &key : contextKeys) {
                for (const QString &raw : context->value(key)) {
                    const QString value = key == QLatin1String("filesystems") ? withoutMode(raw) : raw;
                    for (const QString &service : servicesOf(key, value)) {
                        PermissionEntry entry;
                        entry.id = QUuid::createUuid();
                        entry.app = name;
                        entry.bundleID = id;
                        entry.service = permissionServiceName(service);
                        entry.rawService = service;
                        entry.allowed = true;
                        entry.grants = {{PermissionGrant::Kind::flatpakContext, key, value, true}};
                        if (key == QLatin1String("sockets") && value == QLatin1String("x11"))
                            entry.note = localized(QStringLiteral("perm.note.x11"));
                        addEntry(entries, index, entry);
                    }
                }
            }
        }
    }
    return entries;
}

QList<PermissionEntry> readPortalPermissions()
{
    PermissionStore &store = PermissionStore::shared();
    // Only the resources shown are asked for, each once: a table of thousands of ids
    // costs no more than one of a single id, and a store that does not answer is asked
    // nothing more in this read.
    QStringList tableOrder;
    QHash<QString, QStringList> idsOf;
    for (const StoreResource &resource : storeResources) {
        const QString table = QString::fromLatin1(resource.table);
        if (!idsOf.contains(table))
            tableOrder.append(table);
        idsOf[table].append(QString::fromLatin1(resource.id));
    }
    QHash<QString, QList<PermissionStore::Row>> tables;
    for (const QString &table : std::as_const(tableOrder)) {
        const std::optional<QList<PermissionStore::Row>> rows = store.rows(table, idsOf.value(table));
        if (!rows)
            break;
        tables.insert(table, *rows);
    }
    QList<PermissionEntry> entries;
    QHash<QString, qsizetype> index;
    QHash<QString, QString> names;
    for (const StoreResource &resource : storeResources) {
        const QString table = QString::fromLatin1(resource.table);
        for (const PermissionStore::Row &row : tables.value(table)) {
            // Only applications: an empty app names the host's own programs.
            if (row.id != QLatin1String(resource.id) || row.app.isEmpty())
                continue;
            const bool allowed = storeAllows(table, row.values);
            const QString service = QString::fromLatin1(resource.service);
            PermissionEntry entry;
            entry.id = QUuid::createUuid();
            if (!names.contains(row.app))
                names.insert(row.app, applicationName(row.app));
            entry.app = names.value(row.app);
            entry.bundleID = row.app;
            entry.service = permissionServiceName(service);
            entry.rawService = service;
            entry.allowed = allowed;
            entry.grants = {{PermissionGrant::Kind::permissionStore, table, row.id, allowed}};
            addEntry(entries, index, entry);
        }
    }
    return entries;
}

QList<PermissionEntry> readPermissions()
{
    QList<PermissionEntry> entries;
    QSet<QString> seen;
    for (const QString &path : databasePaths()) {
        if (!QFile::exists(path))
            continue;
        const std::optional<QList<Row>> rows = readDatabase(path);
        if (!rows)
            continue;
        for (const Row &row : *rows) {
            if (!row.service || !row.client || !PermissionCategory::knownServices().contains(*row.service))
                continue;
            const QString key = *row.service + '|' + *row.client;
            if (seen.contains(key))
                continue;
            seen.insert(key);
            PermissionEntry entry;
            entry.id = QUuid::createUuid();
            entry.app = clientDisplayName(*row.client);
            entry.bundleID = *row.client;
            entry.service = permissionServiceName(*row.service);
            entry.rawService = *row.service;
            entry.allowed = row.allowed;
            entries.append(entry);
        }
    }
    // Linux: the Flatpak applications' permissions, then the portals' answers.
    QList<PermissionEntry> desktop;
    QHash<QString, qsizetype> index;
    for (const QList<PermissionEntry> &part : {readFlatpakPermissions(), readPortalPermissions()}) {
        for (const PermissionEntry &entry : part) {
            if (seen.contains(entry.rawService + '|' + entry.bundleID))
                continue;
            addEntry(desktop, index, entry);
        }
    }
    entries.append(desktop);

    std::stable_sort(entries.begin(), entries.end(), [](const PermissionEntry &a, const PermissionEntry &b) {
        const int byService = QString::compare(a.service, b.service, Qt::CaseSensitive);
        if (byService != 0)
            return byService < 0;
        return QString::compare(a.app, b.app, Qt::CaseSensitive) < 0;
    });
    return entries;
}

std::optional<QString> writeUserOverride(const QString &appId, const QList<PermissionGrant> &removals)
{
    if (!isApplicationId(appId))
        return QStringLiteral("not a Flatpak application id: ") + appId;
    const QString user = flatpakInstallations().user;
    if (user.isEmpty())
        return QStringLiteral("no Flatpak installation of the user");
    const QString folder = user + QStringLiteral("/overrides");
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create ") + folder;
    const QString path = folder + QLatin1Char('/') + appId;
    const PrivateFile::ReadResult read = PrivateFile::read(path, maximumKeyFileBytes);
    if (read.status != PrivateFile::ReadStatus::ok && read.status != PrivateFile::ReadStatus::missing)
        return QStringLiteral("cannot read ") + path; // a link, a FIFO or a huge file is left alone
    KeyFile file = KeyFile::parse(read.data);
    for (const PermissionGrant &grant : removals) {
        if (grant.kind != PermissionGrant::Kind::flatpakContext)
            continue;
        const bool filesystem = grant.key == QLatin1String("filesystems");
        QStringList values = file.list(contextGroup, grant.key);
        values.removeIf([&](const QString &item) {
            const QString v = item.startsWith(QLatin1Char('!')) ? item.mid(1) : item;
            return (filesystem ? withoutMode(v) : v) == grant.value;
        });
        values.append(QLatin1Char('!') + grant.value);
        file.setList(contextGroup, grant.key, values);
    }
    if (!PrivateFile::replace(path, file.toBytes(), 0644))
        return QStringLiteral("cannot write ") + path;
    return std::nullopt;
}

bool revokePermission(const PermissionEntry &entry, QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (entry.grants.isEmpty()) {
        const CommandResult result = CommandRunner::shared().run(
            QStringLiteral("/usr/bin/tccutil"), {QStringLiteral("reset"), entry.rawService, entry.bundleID}, 10);
        if (result.status == 0)
            return true;
        return fail(result.status < 0 ? QStringLiteral("/usr/bin/tccutil could not be started")
                                      : QStringLiteral("/usr/bin/tccutil exited with status %1").arg(result.status));
    }
    QList<PermissionGrant> overrides;
    for (const PermissionGrant &grant : entry.grants) {
        if (!grant.allowed)
            continue; // a "no" of the store is left as it is: the app stays denied
        if (grant.kind == PermissionGrant::Kind::flatpakContext) {
            overrides.append(grant);
            continue;
        }
        if (const auto error = PermissionStore::shared().deletePermission(grant.key, grant.value, entry.bundleID))
            return fail(*error);
    }
    if (!overrides.isEmpty())
        if (const auto error = writeUserOverride(entry.bundleID, overrides))
            return fail(*error);
    return true;
}

} // namespace AppPermissions
