/*
 * Builds sample records from values written into the code, with no scan behind them. Builders with
 * a Row table walk it from top to bottom and fill one record per row; those for duplicates,
 * optimization items and granted folders call a small helper per record instead. They share the
 * home path, the UTF-8 conversion and demoDate, which turns an age in days into a date. The list
 * builders keep nothing between calls but constant tables, so their order does not matter. Only
 * seedDemoShredQueue changes outside state, by adding to the shared queue.
 */
#include "settingsui/DemoData.h"

#include "engine/ShredQueue.h"
#include "platform/Clock.h"
#include "settings/Localization.h"
#include "settings/NumberText.h"

#include <algorithm>
#include <optional>

namespace {

// The samples are shaped like a Linux home: caches under ~/.cache, data under
// ~/.local/share, settings under ~/.config, installers as .deb and .AppImage.
const QString home = QStringLiteral("/home/jex");

// Lets the tables hold plain char literals that are converted only when a record is built. The
// literals are read as UTF-8, so a row may also carry names outside ASCII.
QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

// Returns a reference to a function-local static, which stays valid until the program shuts down,
// so callers may keep it without copying the URL.
const QUrl &demoHomeURL()
{
    // Built at the first call instead of at program load, because it needs the constant home above
    // to be constructed already.
    static const QUrl url = QUrl::fromLocalFile(home);
    return url;
}

// Counts calendar days, not spans of 24 hours: at 15:30 on 10 May, demoDate(30) gives 15:30 on 10
// April, even if the clocks changed in between. Zero gives the present moment, and a negative
// count would give a date in the future.
QDateTime demoDate(int daysAgo)
{
    // The clock is read once, so that date and time belong to the same instant. Two reads around
    // midnight could join the old date with the new time and land a day off.
    const QDateTime now = Clock::now().toLocalTime();
    // The cast comes before the minus sign, so the negation is done in 64 bits and cannot overflow
    // for any int.
    const QDateTime then(now.date().addDays(-qint64(daysAgo)), now.time());
    return then.isValid() ? then : now;
}

// ---- Smart Scan --------------------------------------------------------------------------

QList<ScanItem> demoScanItems(bool scanning)
{
    // One row per finding. The date is kept as an age in days, so that the samples stay equally
    // old whenever the program runs.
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
    // The order of the rows matters: it is the order of the result, and the cut for a running scan
    // counts from the top. A row inserted among the first twelve pushes another one out of that
    // shorter list.
    static const Row rows[] = {
        {"/home/jex/.cache/nimbus-notes", ScanCategory::userCache, "Nimbus Notes Cache", 4'800'000'000, true, true, 30},
        {"/home/jex/.cache/aurora-player", ScanCategory::userCache, "Aurora Player Cache", 1'240'000'000, true, true, 30},
        {"/home/jex/.cache/thumbnails", ScanCategory::userCache, "Thumbnails", 860'000'000, true, true, 30},
        {"/home/jex/.cache/mozilla/firefox", ScanCategory::browserCache, "Firefox Cache", 2'100'000'000, true, true, 30},
        {"/home/jex/.cache/chromium", ScanCategory::browserCache, "Chromium Cache", 1'460'000'000, true, true, 30},
        {"/home/jex/.local/state/nimbus-notes/log", ScanCategory::logs, "Nimbus Notes Logs", 224'000'000, true, true, 30},
        {"/home/jex/.local/state/pixelforge/logs", ScanCategory::logs, "PixelForge Logs", 342'000'000, true, true, 30},
        {"/home/jex/.config/mosaic-studio/logs", ScanCategory::logs, "Mosaic Studio Logs", 96'000'000, true, true, 30},
        {"/home/jex/.local/share/Trash", ScanCategory::trash, "Trash", 6'400'000'000, true, true, 12},
        {"/home/jex/Downloads/pixelforge_4.2.1_amd64.deb", ScanCategory::dmgInstallers, "pixelforge_4.2.1_amd64.deb", 184'000'000, false, true, 30},
        {"/home/jex/Downloads/Mosaic-Studio-1.9-x86_64.AppImage", ScanCategory::dmgInstallers, "Mosaic-Studio-1.9-x86_64.AppImage", 1'120'000'000, false, true, 30},
        {"/home/jex/.gradle/caches", ScanCategory::xcodeCaches, "Gradle Caches", 12'600'000'000, true, true, 30},
        {"/home/jex/.cargo/registry/cache", ScanCategory::xcodeCaches, "Cargo Registry Cache", 5'400'000'000, true, true, 30},
        {"/home/jex/.android/cache", ScanCategory::xcodeCaches, "Android SDK Cache", 8'200'000'000, true, true, 30},
        {"/home/jex/.npm/_cacache", ScanCategory::toolCaches, "npm Cache", 1'820'000'000, true, true, 30},
        {"/home/jex/.cache/pip", ScanCategory::toolCaches, "pip Cache", 2'240'000'000, true, true, 30},
        // A sync client's cache may hold changes not uploaded yet: never ticked for the user.
        {"/home/jex/.cache/cloud-drive", ScanCategory::cloudCache, "Cloud Drive Cache", 3'120'000'000, true, false, 6},
    };
    QList<ScanItem> items;
    for (const Row &row : rows) {
        // The check runs before the append, so the list stops at exactly twelve entries. The last
        // one kept is "Gradle Caches"; the Cargo registry and everything below it appear only in
        // the full list.
        if (scanning && items.size() == 12)
            break;
        ScanItem item;
        // The path doubles as the id, so ids are the same at every call and a selection made from
        // one list still matches a list built later. Two rows must therefore never share a path.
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

// Works on whatever list it is given, so the result covers just those items. For the full sample
// list it holds every id except that of the Cloud Drive cache; for the twelve-entry list it holds
// all twelve. An empty list gives an empty set.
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
    // The table has no dates and no path: the loop derives the dates from the position of the row
    // and the path from bundleID.
    struct Row
    {
        const char *name;
        const char *bundleID;
        const char *version;
        qint64 size;
        bool fromStore;
    };
    // Moving a row changes its dates, since they depend on its position. The bundle ids must stay
    // unique, because the record ids are made from them.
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
        // Id and path are both the desktop entry named after the bundle id, for example
        // "/usr/share/applications/com.nimbus.notes.desktop".
        app.id = app.path = QStringLiteral("/usr/share/applications/") + text(row.bundleID) + QStringLiteral(".desktop");
        app.bundleID = text(row.bundleID);
        app.version = text(row.version);
        app.sizeBytes = row.size;
        // Spreads the dates so that sorting by them gives distinct results: the first row is 90
        // days old and was used 2 days ago, the last (i = 19) is 90 + 23 * 19 = 527 days old and
        // was used 21 days ago. The install date lies before the last use in every row.
        app.installDate = demoDate(90 + 23 * i);
        app.lastUsedDate = demoDate(2 + i);
        app.isFromAppStore = row.fromStore;
        apps.append(app);
        ++i;
    }
    return apps;
}

// Takes only the name from the application passed in; the sizes, the ages and the other four paths
// are the same for whichever application is given.
QList<LeftoverItem> demoLeftovers(const InstalledApp &app)
{
    // Each is named by its place below the home folder.
    struct Row
    {
        QString path;
        qint64 size;
        int created;
        int lastUsed;
    };
    // Not static, unlike the other row arrays: the first path contains app.name, and a static
    // table would keep the name from the first call for all later applications.
    const Row rows[] = {
        {home + QStringLiteral("/.local/share/") + app.name, 680'000'000, 300, 4},
        {home + QStringLiteral("/.cache/pixelforge"), 412'000'000, 120, 2},
        {home + QStringLiteral("/.config/pixelforge"), 18'000'000, 400, 3},
        {home + QStringLiteral("/.var/app/com.pixelforge.PixelForge"), 226'000'000, 210, 5},
        {home + QStringLiteral("/.local/state/pixelforge"), 6'000'000, 60, 1},
    };
    QList<LeftoverItem> items;
    for (const Row &row : rows) {
        LeftoverItem item;
        item.id = item.path = row.path;
        // Cuts off the home folder and the slash after it. "/home/jex" has 9 characters, so
        // mid(10) turns "/home/jex/.cache/pixelforge" into ".cache/pixelforge". This holds only
        // while every row path starts with home.
        item.name = row.path.mid(home.size() + 1);
        item.sizeBytes = row.size;
        item.isAI = false;
        item.created = demoDate(row.created);
        item.lastUsed = demoDate(row.lastUsed);
        // Ties the leftover to the application it was asked for, and marks that application as
        // still installed.
        item.parentName = app.name;
        item.parentInstalled = true;
        items.append(item);
    }
    return items;
}

// ---- Duplicates --------------------------------------------------------------------------

namespace {

// One copy within a group. It has no size of its own, because identical files share the size of
// the group.
struct DemoCopy
{
    const char *path;
    int daysAgo;
};

// Builds one group from its copies, in the order given. The size is that of a single file, not the
// sum: three copies at 184 MB take up 552 MB, of which 368 MB are redundant.
DuplicateGroup demoGroup(const char *id, qint64 size, std::initializer_list<DemoCopy> copies)
{
    DuplicateGroup group;
    group.id = QString::fromLatin1(id);
    group.sizeBytes = size;
    for (const DemoCopy &copy : copies) {
        DuplicateFile file;
        // The group id is a fixed string, but file ids are random and differ at every call. A
        // selection held by file id is therefore valid only for the list it was taken from.
        file.id = QUuid::createUuid();
        file.path = text(copy.path);
        // Takes the part after the last slash, so "/home/jex/Downloads/hero-final copy.psd" gives
        // "hero-final copy.psd".
        file.name = file.path.section(QLatin1Char('/'), -1);
        file.sizeBytes = size;
        file.modified = demoDate(copy.daysAgo);
        group.files.append(file);
    }
    return group;
}

} // namespace

// The groups run from the largest file size to the smallest and hold 3, 2, 4 and 2 copies.
// Counting all but one copy of each, the redundant space is 368 + 96 + 126 + 28 = 618 MB. Some
// copies share an age, so the date alone does not always single out one file.
QList<DuplicateGroup> demoDuplicateGroups()
{
    return {
        demoGroup("sha256:9f2c41b7e8a0", 184'000'000,
                  {{"/home/jex/Documents/Brand/hero-final.psd", 14},
                   {"/home/jex/Downloads/hero-final copy.psd", 14},
                   {"/home/jex/Desktop/Client/hero-final.psd", 12}}),
        demoGroup("sha256:4d0be1a77c93", 96'000'000,
                  {{"/home/jex/Videos/Exports/launch-teaser.mov", 40},
                   {"/home/jex/Downloads/launch-teaser.mov", 39}}),
        demoGroup("sha256:c7a52f0e91b4", 42'000'000,
                  {{"/home/jex/Pictures/Shoots/beach-raw-01.jpg", 88},
                   {"/home/jex/Pictures/Shoots/Copies/beach-raw-01.jpg", 88},
                   {"/home/jex/Desktop/beach-raw-01.jpg", 60},
                   {"/home/jex/Downloads/beach-raw-01.jpg", 60}}),
        demoGroup("sha256:1e8b63d42fa0", 28'000'000,
                  {{"/home/jex/Documents/Proposals/pitch-deck.pdf", 22},
                   {"/home/jex/Downloads/pitch-deck (1).pdf", 21}}),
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
    // Lists rather than arrays, because the three tables differ in length and the choice below
    // needs them to have one common type.
    static const QList<Row> top = {
        {"Documents", 214'000'000'000, true}, {"Videos", 186'000'000'000, true},
        {".local", 121'000'000'000, true},   {"Downloads", 92'000'000'000, true},
        {"Pictures", 64'000'000'000, true},   {"Music", 38'000'000'000, true},
        {"Projects", 27'000'000'000, true},   {"Desktop", 18'000'000'000, true},
        {".cache", 12'000'000'000, true}, {"Archive.zip", 6'400'000'000, false},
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
    // Binds a reference to the chosen table without copying it. Any level other than 0 or 1,
    // including a negative one, ends up at the second sub-folder.
    const QList<Row> &rows = level == 0 ? top : level == 1 ? first : second;
    QList<DiskEntry> entries;
    for (const Row &row : rows) {
        DiskEntry entry;
        entry.name = text(row.name);
        // The level does not enter the path, so "Client Work" at level 1 becomes "/home/jex/Client
        // Work". As the id comes from this path, a name used in two tables would give the same id
        // twice.
        entry.url = QUrl::fromLocalFile(home + QLatin1Char('/') + entry.name);
        entry.id = entry.url.path();
        entry.isDirectory = row.folder;
        entry.sizeBytes = row.size;
        entries.append(entry);
    }
    // The tables are already written from large to small, so the sort guards the order when a row
    // is added elsewhere. Entries of equal size keep their table order.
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
    // Sizes here do not fall steadily: the 8.6 GB cache stands before the 9.1 GB of Studio Models,
    // and the result keeps that order.
    static const Row rows[] = {
        {"/home/jex/.local/share/diffusion-models", "Diffusion Models", 22'800'000'000,
         "Downloaded image models"},
        {"/home/jex/.ollama/models", "Local Model Store", 18'400'000'000,
         "Local language models"},
        {"/home/jex/.cache/huggingface", "HuggingFace Cache", 8'600'000'000, "Model downloads and tokenizers"},
        {"/home/jex/.local/share/studio-models", "Studio Models", 9'100'000'000,
         "Generation checkpoints"},
        {"/home/jex/.cache/whisper", "Speech Models", 1'400'000'000, "Transcription models"},
        {"/home/jex/.local/share/jupyter/notebook-cache", "Notebook Cache", 940'000'000, "Notebook outputs"},
        {"/home/jex/.cache/vision-lab", "Vision Lab Cache", 620'000'000, "Image analysis cache"},
    };
    // The records are filled by position, so the values must follow the member order of
    // AIDataItem: id, path, name, size, note.
    QList<AIDataItem> items;
    for (const Row &row : rows)
        items.append({QUuid::createUuid(), text(row.path), text(row.name), row.size, text(row.note)});
    return items;
}

// ---- Optimization ------------------------------------------------------------------------

namespace {

// Leaving out enabled gives an item with no on/off state at all, which is different from one that
// is switched off (false).
OptimizationItem demoItem(const char *name, const QString &detail, std::optional<bool> enabled = std::nullopt)
{
    OptimizationItem item;
    item.name = text(name);
    item.detail = detail;
    item.enabled = enabled;
    return item;
}

} // namespace

// The records carry no kind, so only the position in the outer list tells a login item from a
// background item. Texts are looked up at each call; a list built before a language change keeps
// its old wording until it is built again.
QList<QList<OptimizationItem>> demoOptimizationItems()
{
    // The details read as the scanner writes them for real rows, in the program's language.
    const QString openAtLogin = localized(QStringLiteral("opt.item.openAtLogin"));
    const QString background = localized(QStringLiteral("opt.item.allowBackground"));
    // Puts both numbers into one localized sentence, processor share first and memory second; the
    // order must match the placeholders of that text.
    const auto heavy = [](double cpu, double memory) {
        return localized(QStringLiteral("opt.item.heavyUse"), {decimalText(cpu, 1), decimalText(memory, 1)});
    };
    return {
        {
            demoItem("Nimbus Sync Agent", localized(QStringLiteral("opt.item.from"), {QStringLiteral("Nimbus Notes")})),
            demoItem("PixelForge Helper", localized(QStringLiteral("opt.item.from"), {QStringLiteral("PixelForge")})),
            demoItem("Aurora Update Agent", localized(QStringLiteral("opt.item.agent"))),
        },
        {
            demoItem("Photo Indexer", heavy(48.2, 7.5)),
            demoItem("Cloud Sync", heavy(22.0, 3.9)),
            demoItem("Backup Daemon", heavy(11.4, 1.3)),
        },
        {
            demoItem("Nimbus Notes", openAtLogin, true),
            demoItem("Orbit Mail", openAtLogin, true),
            demoItem("Aurora Player", openAtLogin, false),
        },
        {
            demoItem("Orbit Updater", background, true),
            demoItem("Mosaic Helper", background, true),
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
    // Names only, since all of the files lie in one folder. Within a category the order of the
    // rows is the order of the result.
    static const Row rows[] = {
        {"pixelforge_3.8_amd64.deb", 1'240'000'000, 84, CleanCategory::installer},
        {"mosaic-studio-1.8.x86_64.rpm", 862'000'000, 121, CleanCategory::installer},
        {"Android-Studio-2026.1-x86_64.AppImage", 8'420'000'000, 46, CleanCategory::installer},
        {"client-assets.zip", 2'460'000'000, 33, CleanCategory::archive},
        {"old-backup.zip", 1'120'000'000, 190, CleanCategory::archive},
        {"Screenshot from 2026-11-18 14-32-05.png", 3'200'000, 1, CleanCategory::screenshot},
        {"Screenshot_20261117_091204.png", 2'800'000, 2, CleanCategory::screenshot},
        {"launch-teaser.mov", 4'600'000'000, 12, CleanCategory::large},
        {"archive-master.mov", 2'900'000'000, 57, CleanCategory::large},
    };
    const QString folder = home + QStringLiteral("/Downloads");
    QList<FolderCleanItem> items;
    for (const Row &row : rows) {
        FolderCleanItem item;
        item.url = QUrl::fromLocalFile(folder + QLatin1Char('/') + text(row.name));
        // The id is the decoded path, so the spaces in a screenshot name stay spaces here and do
        // not turn into %20.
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

// The ids are fixed words instead of paths, so they stay the same between calls and do not depend
// on where a folder lies.
QList<GrantedFolder> demoGrantedFolders()
{
    // The two flags stand side by side as plain bools, so their order counts: built-in Downloads
    // first, external second. Only the first entry sets the one, and only the drive under "/media"
    // sets the other.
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
        folder("studio", QStringLiteral("/media/jex/Studio"), "Studio", false, true),
    };
}

// ---- Shred queue -------------------------------------------------------------------------

void seedDemoShredQueue()
{
    ShredQueue &queue = ShredQueue::shared();
    // Keeps a second call from adding the samples twice and from mixing them with files already
    // queued. Once the queue has been emptied, the next call fills it again.
    if (!queue.items().isEmpty())
        return;
    // Path, shown name and size are passed separately, so the name has to be kept equal to the end
    // of the path by hand. The three files add up to 7.8 GB.
    queue.add(home + QStringLiteral("/Documents/Archive/client-archive-2024.zip"), QStringLiteral("client-archive-2024.zip"),
              1'800'000'000);
    queue.add(home + QStringLiteral("/Downloads/old-backup.tar.gz"), QStringLiteral("old-backup.tar.gz"), 2'400'000'000);
    queue.add(home + QStringLiteral("/Videos/Exports/footage-raw.mov"), QStringLiteral("footage-raw.mov"), 3'600'000'000);
}
