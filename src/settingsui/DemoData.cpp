#include "settingsui/DemoData.h"

#include "engine/ShredQueue.h"
#include "platform/Clock.h"

#include <algorithm>
#include <optional>

namespace {

const QString home = QStringLiteral("/Users/jex");

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

const QUrl &demoHomeURL()
{
    static const QUrl url = QUrl::fromLocalFile(home);
    return url;
}

QDateTime demoDate(int daysAgo)
{
    const QDateTime now = Clock::now().toLocalTime();
    const QDateTime then(now.date().addDays(-qint64(daysAgo)), now.time());
    return then.isValid() ? then : now;
}

// ---- Smart Scan --------------------------------------------------------------------------

QList<ScanItem> demoScanItems(bool scanning)
{
    struct Row
    {
        const char *path;
        ScanCategory::Value category;
        const char *name;
        qint64 size;
        bool directory;
        bool safe;
        int daysAgo;
    };
    static const Row rows[] = {
        {"/Users/jex/Library/Caches/com.nimbus.notes", ScanCategory::userCache, "Nimbus Notes Cache", 4'800'000'000, true, true, 30},
        {"/Users/jex/Library/Caches/com.aurora.player", ScanCategory::userCache, "Aurora Player Cache", 1'240'000'000, true, true, 30},
        {"/Users/jex/Library/Caches/com.orbit.thumbs", ScanCategory::userCache, "Orbit Thumbnails", 860'000'000, true, true, 30},
        {"/Users/jex/Library/Caches/com.apple.Safari", ScanCategory::browserCache, "Safari Cache", 2'100'000'000, true, true, 30},
        {"/Users/jex/Library/Caches/com.comet.browser", ScanCategory::browserCache, "Comet Cache", 1'460'000'000, true, true, 30},
        {"/Users/jex/Library/Logs/System", ScanCategory::logs, "System Logs", 224'000'000, true, true, 30},
        {"/Users/jex/Library/Logs/DiagnosticReports", ScanCategory::logs, "Diagnostic Reports", 342'000'000, true, true, 30},
        {"/Users/jex/Library/Logs/Install", ScanCategory::logs, "Install Logs", 96'000'000, true, true, 30},
        {"/Users/jex/.Trash", ScanCategory::trash, "Trash", 6'400'000'000, true, true, 12},
        {"/Users/jex/Downloads/PixelForge 4.2.dmg", ScanCategory::dmgInstallers, "PixelForge 4.2.dmg", 184'000'000, false, true, 30},
        {"/Users/jex/Downloads/Mosaic Studio.dmg", ScanCategory::dmgInstallers, "Mosaic Studio.dmg", 1'120'000'000, false, true, 30},
        {"/Users/jex/Library/Saved Application State", ScanCategory::appState, "Saved Application State", 148'000'000, true, true, 30},
        {"/Users/jex/Library/Developer/Xcode/DerivedData", ScanCategory::xcodeCaches, "Xcode DerivedData", 12'600'000'000, true, true, 30},
        {"/Users/jex/Library/Developer/Xcode/Archives", ScanCategory::xcodeCaches, "Xcode Archives", 5'400'000'000, true, true, 30},
        {"/Users/jex/Library/Developer/Xcode/iOS DeviceSupport", ScanCategory::xcodeCaches, "iOS DeviceSupport", 8'200'000'000, true, true, 30},
        {"/Users/jex/Library/Application Support/MobileSync/Backup", ScanCategory::iosBackups, "iPhone Backup", 14'800'000'000, true, false, 6},
        {"/Users/jex/.npm/_cacache", ScanCategory::toolCaches, "npm Cache", 1'820'000'000, true, true, 30},
        {"/Users/jex/Library/Caches/Homebrew", ScanCategory::toolCaches, "Homebrew Cache", 2'240'000'000, true, true, 30},
        {"/Users/jex/Library/Caches/CloudDrive", ScanCategory::cloudCache, "Cloud Drive Cache", 3'120'000'000, true, true, 30},
    };
    QList<ScanItem> items;
    for (const Row &row : rows) {
        if (scanning && items.size() == 12)
            break;
        ScanItem item;
        item.id = item.path = text(row.path);
        item.category = row.category;
        item.name = text(row.name);
        item.sizeBytes = row.size;
        item.isDirectory = row.directory;
        item.isSafeToDelete = row.safe;
        item.lastModified = demoDate(row.daysAgo);
        items.append(item);
    }
    return items;
}

QSet<QString> demoSafeItemIDs(const QList<ScanItem> &items)
{
    QSet<QString> ids;
    for (const ScanItem &item : items)
        if (item.isSafeToDelete)
            ids.insert(item.id);
    return ids;
}

// ---- Applications ------------------------------------------------------------------------

QList<InstalledApp> demoInstalledApps()
{
    struct Row
    {
        const char *name;
        const char *bundleID;
        const char *version;
        qint64 size;
        bool fromStore;
    };
    static const Row rows[] = {
        {"PixelForge", "com.pixelforge.app", "4.2.1", 2'400'000'000, false},
        {"Nimbus Notes", "com.nimbus.notes", "3.8", 486'000'000, true},
        {"Aurora Player", "com.aurora.player", "2.1.4", 312'000'000, true},
        {"Mosaic Studio", "com.mosaic.studio", "1.9", 1'120'000'000, false},
        {"Orbit Mail", "com.orbit.mail", "5.0.3", 268'000'000, true},
        {"Tidepool", "com.tidepool.design", "2.7", 940'000'000, false},
        {"Beacon", "com.beacon.analytics", "1.4.2", 205'000'000, true},
        {"Quill", "com.quill.writer", "3.2", 148'000'000, true},
        {"Lumen", "com.lumen.photo", "6.1", 1'840'000'000, false},
        {"Cascade", "com.cascade.audio", "2.0", 720'000'000, false},
        {"Ember", "com.ember.tasks", "1.8.5", 96'000'000, true},
        {"Atlas", "com.atlas.maps", "4.4", 512'000'000, true},
        {"Vista", "com.vista.viewer", "2.3", 184'000'000, true},
        {"Pulse", "com.pulse.monitor", "1.2", 74'000'000, true},
        {"Harbor", "com.harbor.finance", "3.6", 328'000'000, true},
        {"Juniper", "com.juniper.health", "2.2", 214'000'000, true},
        {"Kite", "com.kite.notes", "1.7", 132'000'000, true},
        {"Marlow", "com.marlow.video", "5.3", 1'460'000'000, false},
        {"Northstar", "com.northstar.plan", "4.1", 388'000'000, true},
        {"Osprey", "com.osprey.mail", "2.9", 246'000'000, true},
    };
    QList<InstalledApp> apps;
    int i = 0;
    for (const Row &row : rows) {
        InstalledApp app;
        app.name = text(row.name);
        app.id = app.path = QStringLiteral("/Applications/") + app.name + QStringLiteral(".app");
        app.bundleID = text(row.bundleID);
        app.version = text(row.version);
        app.sizeBytes = row.size;
        app.installDate = demoDate(90 + 23 * i);
        app.lastUsedDate = demoDate(2 + i);
        app.isFromAppStore = row.fromStore;
        apps.append(app);
        ++i;
    }
    return apps;
}

QList<LeftoverItem> demoLeftovers(const InstalledApp &app)
{
    struct Row
    {
        QString path;
        const char *name;
        qint64 size;
        int created;
        int lastUsed;
    };
    const Row rows[] = {
        {home + QStringLiteral("/Library/Application Support/") + app.name, "Application Support", 680'000'000, 300, 4},
        {home + QStringLiteral("/Library/Caches/com.pixelforge.app"), "Caches", 412'000'000, 120, 2},
        {home + QStringLiteral("/Library/Preferences/com.pixelforge.app.plist"), "Preferences", 18'000'000, 400, 3},
        {home + QStringLiteral("/Library/Containers/com.pixelforge.app"), "Container", 226'000'000, 210, 5},
        {home + QStringLiteral("/Library/Saved Application State/com.pixelforge.app.savedState"), "Saved State",
         6'000'000, 60, 1},
    };
    QList<LeftoverItem> items;
    for (const Row &row : rows) {
        LeftoverItem item;
        item.id = item.path = row.path;
        item.name = text(row.name);
        item.sizeBytes = row.size;
        item.isAI = false;
        item.created = demoDate(row.created);
        item.lastUsed = demoDate(row.lastUsed);
        item.parentName = app.name;
        item.parentInstalled = true;
        items.append(item);
    }
    return items;
}

// ---- Duplicates --------------------------------------------------------------------------

namespace {

struct DemoCopy
{
    const char *path;
    int daysAgo;
};

DuplicateGroup demoGroup(const char *id, qint64 size, std::initializer_list<DemoCopy> copies)
{
    DuplicateGroup group;
    group.id = QString::fromLatin1(id);
    group.sizeBytes = size;
    for (const DemoCopy &copy : copies) {
        DuplicateFile file;
        file.id = QUuid::createUuid();
        file.path = text(copy.path);
        file.name = file.path.section(QLatin1Char('/'), -1);
        file.sizeBytes = size;
        file.modified = demoDate(copy.daysAgo);
        group.files.append(file);
    }
    return group;
}

} // namespace

QList<DuplicateGroup> demoDuplicateGroups()
{
    return {
        demoGroup("sha256:9f2c41b7e8a0", 184'000'000,
                  {{"/Users/jex/Documents/Brand/hero-final.psd", 14},
                   {"/Users/jex/Downloads/hero-final copy.psd", 14},
                   {"/Users/jex/Desktop/Client/hero-final.psd", 12}}),
        demoGroup("sha256:4d0be1a77c93", 96'000'000,
                  {{"/Users/jex/Movies/Exports/launch-teaser.mov", 40},
                   {"/Users/jex/Downloads/launch-teaser.mov", 39}}),
        demoGroup("sha256:c7a52f0e91b4", 42'000'000,
                  {{"/Users/jex/Pictures/Shoots/beach-raw-01.jpg", 88},
                   {"/Users/jex/Pictures/Shoots/Copies/beach-raw-01.jpg", 88},
                   {"/Users/jex/Desktop/beach-raw-01.jpg", 60},
                   {"/Users/jex/Downloads/beach-raw-01.jpg", 60}}),
        demoGroup("sha256:1e8b63d42fa0", 28'000'000,
                  {{"/Users/jex/Documents/Proposals/pitch-deck.pdf", 22},
                   {"/Users/jex/Downloads/pitch-deck (1).pdf", 21}}),
    };
}

// ---- Darud Orod --------------------------------------------------------------------------

QList<DiskEntry> demoDiskEntries(int level)
{
    struct Row
    {
        const char *name;
        qint64 size;
        bool folder;
    };
    static const QList<Row> top = {
        {"Documents", 214'000'000'000, true}, {"Movies", 186'000'000'000, true},
        {"Library", 121'000'000'000, true},   {"Downloads", 92'000'000'000, true},
        {"Pictures", 64'000'000'000, true},   {"Music", 38'000'000'000, true},
        {"Projects", 27'000'000'000, true},   {"Desktop", 18'000'000'000, true},
        {"Applications", 12'000'000'000, true}, {"Archive.zip", 6'400'000'000, false},
    };
    static const QList<Row> first = {
        {"Client Work", 88'000'000'000, true},
        {"Archive", 61'000'000'000, true},
        {"Drafts", 34'000'000'000, true},
        {"Exports", 31'000'000'000, true},
    };
    static const QList<Row> second = {
        {"Brand 2026", 22'000'000'000, true}, {"Packaging", 18'000'000'000, true},
        {"Photography", 16'000'000'000, true}, {"Handover", 12'000'000'000, true},
        {"Contracts", 9'000'000'000, true},   {"Invoices", 5'000'000'000, true},
    };
    const QList<Row> &rows = level == 0 ? top : level == 1 ? first : second;
    QList<DiskEntry> entries;
    for (const Row &row : rows) {
        DiskEntry entry;
        entry.name = text(row.name);
        entry.url = QUrl::fromLocalFile(home + QLatin1Char('/') + entry.name);
        entry.id = entry.url.path();
        entry.isDirectory = row.folder;
        entry.sizeBytes = row.size;
        entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const DiskEntry &a, const DiskEntry &b) { return a.sizeBytes > b.sizeBytes; });
    return entries;
}

// ---- AI data -----------------------------------------------------------------------------

QList<AIDataItem> demoAIDataItems()
{
    struct Row
    {
        const char *path, *name;
        qint64 size;
        const char *note;
    };
    static const Row rows[] = {
        {"/Users/jex/Library/Application Support/Diffusion Models", "Diffusion Models", 22'800'000'000,
         "Downloaded image models"},
        {"/Users/jex/Library/Application Support/Local Model Store", "Local Model Store", 18'400'000'000,
         "Local language models"},
        {"/Users/jex/Library/Caches/HuggingFace", "HuggingFace Cache", 8'600'000'000, "Model downloads and tokenizers"},
        {"/Users/jex/Library/Application Support/Studio Models", "Studio Models", 9'100'000'000,
         "Generation checkpoints"},
        {"/Users/jex/Library/Caches/Whisper Models", "Speech Models", 1'400'000'000, "Transcription models"},
        {"/Users/jex/Library/Application Support/Notebook Cache", "Notebook Cache", 940'000'000, "Notebook outputs"},
        {"/Users/jex/Library/Caches/Vision Lab", "Vision Lab Cache", 620'000'000, "Image analysis cache"},
    };
    QList<AIDataItem> items;
    for (const Row &row : rows)
        items.append({QUuid::createUuid(), text(row.path), text(row.name), row.size, text(row.note)});
    return items;
}

// ---- Optimization ------------------------------------------------------------------------

namespace {

OptimizationItem demoItem(const char *name, const char *detail, std::optional<bool> enabled = std::nullopt)
{
    OptimizationItem item;
    item.name = text(name);
    item.detail = text(detail);
    item.enabled = enabled;
    return item;
}

} // namespace

QList<QList<OptimizationItem>> demoOptimizationItems()
{
    return {
        {
            demoItem("Nimbus Sync Agent", "Runs at login · 14 MB"),
            demoItem("PixelForge Helper", "Runs at login · 6 MB"),
            demoItem("Aurora Update Agent", "Weekly check · 9 MB"),
        },
        {
            demoItem("Photo Indexer", "48% CPU · 1.2 GB"),
            demoItem("Cloud Sync", "22% CPU · 640 MB"),
            demoItem("Backup Daemon", "11% CPU · 210 MB"),
        },
        {
            demoItem("Nimbus Notes", "Opens at login", true),
            demoItem("Orbit Mail", "Opens at login", true),
            demoItem("Aurora Player", "Opens at login", false),
        },
        {
            demoItem("Orbit Updater", "Background item", true),
            demoItem("Mosaic Helper", "Background item", true),
        },
    };
}

// ---- Clean Folders -----------------------------------------------------------------------

QList<FolderCleanItem> demoFolderCleanItems()
{
    struct Row
    {
        const char *name;
        qint64 size;
        int daysAgo;
        CleanCategory category;
    };
    static const Row rows[] = {
        {"PixelForge 3.8.dmg", 1'240'000'000, 84, CleanCategory::installer},
        {"Mosaic Studio.pkg", 862'000'000, 121, CleanCategory::installer},
        {"Xcode 26.1.xip", 8'420'000'000, 46, CleanCategory::installer},
        {"client-assets.zip", 2'460'000'000, 33, CleanCategory::archive},
        {"old-backup.zip", 1'120'000'000, 190, CleanCategory::archive},
        {"Screenshot 2026-11-18 at 14.32.png", 3'200'000, 1, CleanCategory::screenshot},
        {"Screen Shot 2026-11-17.png", 2'800'000, 2, CleanCategory::screenshot},
        {"launch-teaser.mov", 4'600'000'000, 12, CleanCategory::large},
        {"archive-master.mov", 2'900'000'000, 57, CleanCategory::large},
    };
    const QString folder = home + QStringLiteral("/Downloads");
    QList<FolderCleanItem> items;
    for (const Row &row : rows) {
        FolderCleanItem item;
        item.url = QUrl::fromLocalFile(folder + QLatin1Char('/') + text(row.name));
        item.id = item.url.path();
        item.name = item.url.fileName();
        item.size = row.size;
        item.modified = demoDate(row.daysAgo);
        item.category = row.category;
        item.folderName = QStringLiteral("Downloads");
        item.folderPath = folder;
        items.append(item);
    }
    // Installers, archives, screenshots, large files: the order the enum declares.
    std::stable_sort(items.begin(), items.end(),
                     [](const FolderCleanItem &a, const FolderCleanItem &b) { return int(a.category) < int(b.category); });
    return items;
}

QList<GrantedFolder> demoGrantedFolders()
{
    const auto folder = [](const char *id, const QString &path, const char *name, bool downloads, bool external) {
        GrantedFolder f;
        f.id = QString::fromLatin1(id);
        f.url = QUrl::fromLocalFile(path);
        f.name = QString::fromLatin1(name);
        f.isBuiltInDownloads = downloads;
        f.isExternal = external;
        return f;
    };
    return {
        folder("downloads", home + QStringLiteral("/Downloads"), "Downloads", true, false),
        folder("desktop", home + QStringLiteral("/Desktop"), "Desktop", false, false),
        folder("documents", home + QStringLiteral("/Documents"), "Documents", false, false),
        folder("studio", QStringLiteral("/Volumes/Studio"), "Studio", false, true),
    };
}

// ---- Shred queue -------------------------------------------------------------------------

void seedDemoShredQueue()
{
    ShredQueue &queue = ShredQueue::shared();
    if (!queue.items().isEmpty())
        return;
    queue.add(home + QStringLiteral("/Documents/Archive/client-archive-2024.zip"), QStringLiteral("client-archive-2024.zip"),
              1'800'000'000);
    queue.add(home + QStringLiteral("/Downloads/old-backup.dmg"), QStringLiteral("old-backup.dmg"), 2'400'000'000);
    queue.add(home + QStringLiteral("/Movies/Exports/footage-raw.mov"), QStringLiteral("footage-raw.mov"), 3'600'000'000);
}
