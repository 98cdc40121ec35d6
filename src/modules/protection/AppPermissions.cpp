#include "modules/protection/AppPermissions.h"

#include "engine/PropertyList.h"
#include "modules/protection/PrivacyScanner.h"
#include "platform/CommandRunner.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "settings/Localization.h"

#include <QFile>
#include <QMutex>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>

namespace {

QMutex configMutex;
QStringList databaseOverride;
AppPermissions::ApplicationLocator locatorOverride;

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
    };
    return table;
}

// A file path as an SQLite URI that opens it read only.
QByteArray readOnlyUri(const QString &path)
{
    return "file:" + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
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

QString PermissionEntry::originLabel() const
{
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
    sqlite3 *db = nullptr;
    const QByteArray uri = readOnlyUri(path);
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    sqlite3_stmt *statement = nullptr;
    const char *query = "SELECT service, client, auth_value FROM access ORDER BY service;";
    if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    auto text = [&](int column) -> std::optional<QString> {
        if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
            return std::nullopt;
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column));
    };
    QList<Row> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Row row;
        row.service = text(0);
        row.client = text(1);
        row.allowed = sqlite3_column_type(statement, 2) == SQLITE_INTEGER && sqlite3_column_int64(statement, 2) == 2;
        rows.append(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // A read that stopped part way (locked, damaged) gives nothing rather than a part.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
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
    std::stable_sort(entries.begin(), entries.end(), [](const PermissionEntry &a, const PermissionEntry &b) {
        const int byService = QString::compare(a.service, b.service, Qt::CaseSensitive);
        if (byService != 0)
            return byService < 0;
        return QString::compare(a.app, b.app, Qt::CaseSensitive) < 0;
    });
    return entries;
}

bool revokePermission(const PermissionEntry &entry)
{
    const CommandResult result = CommandRunner::shared().run(
        QStringLiteral("/usr/bin/tccutil"), {QStringLiteral("reset"), entry.rawService, entry.bundleID}, 10);
    return result.status == 0;
}

} // namespace AppPermissions
