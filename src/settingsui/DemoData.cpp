#include "settingsui/DemoData.h"

#include "platform/Clock.h"

#include <utility>

const QUrl &demoHomeURL()
{
    static const QUrl url = QUrl::fromLocalFile(QStringLiteral("/Users/jex"));
    return url;
}

namespace {

struct Row
{
    const char *name;
    qint64 size;
    bool folder;
};

DiskEntry demoEntry(const Row &row)
{
    DiskEntry e;
    e.url = QUrl::fromLocalFile(demoHomeURL().toLocalFile() + QLatin1Char('/') + QString::fromUtf8(row.name));
    e.id = e.url.path();
    e.name = QString::fromUtf8(row.name);
    e.isDirectory = row.folder;
    e.sizeBytes = row.size;
    return e;
}

} // namespace

QList<DiskEntry> demoDiskEntries(int level)
{
    static const Row home[] = {
        {"Documents", 214'000'000'000, true}, {"Movies", 186'000'000'000, true},
        {"Library", 121'000'000'000, true},   {"Downloads", 92'000'000'000, true},
        {"Pictures", 64'000'000'000, true},   {"Music", 38'000'000'000, true},
        {"Projects", 27'000'000'000, true},   {"Desktop", 18'000'000'000, true},
        {"Applications", 12'000'000'000, true}, {"Archive.zip", 6'400'000'000, false},
    };
    static const Row first[] = {
        {"Client Work", 88'000'000'000, true},
        {"Archive", 61'000'000'000, true},
        {"Drafts", 34'000'000'000, true},
        {"Exports", 31'000'000'000, true},
    };
    static const Row second[] = {
        {"Brand 2026", 22'000'000'000, true}, {"Packaging", 18'000'000'000, true},
        {"Photography", 16'000'000'000, true}, {"Handover", 12'000'000'000, true},
        {"Contracts", 9'000'000'000, true},   {"Invoices", 5'000'000'000, true},
    };
    QList<DiskEntry> out;
    auto add = [&out](const auto &rows) {
        for (const Row &row : rows)
            out.append(demoEntry(row));
    };
    if (level == 0)
        add(home);
    else if (level == 1)
        add(first);
    else
        add(second);
    return out;
}

namespace DemoData {

namespace {

QDateTime daysAgo(int days) { return Clock::now().addDays(-days); }

} // namespace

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
        app.name = QString::fromUtf8(row.name);
        app.path = QStringLiteral("/Applications/") + app.name + QStringLiteral(".app");
        app.id = app.path;
        app.bundleID = QString::fromUtf8(row.bundleID);
        app.version = QString::fromUtf8(row.version);
        app.sizeBytes = row.size;
        app.installDate = daysAgo(90 + 23 * i);
        app.lastUsedDate = daysAgo(2 + i);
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
        {QStringLiteral("/Users/jex/Library/Application Support/") + app.name, "Application Support", 680'000'000, 300, 4},
        {QStringLiteral("/Users/jex/Library/Caches/com.pixelforge.app"), "Caches", 412'000'000, 120, 2},
        {QStringLiteral("/Users/jex/Library/Preferences/com.pixelforge.app.plist"), "Preferences", 18'000'000, 400, 3},
        {QStringLiteral("/Users/jex/Library/Containers/com.pixelforge.app"), "Container", 226'000'000, 210, 5},
        {QStringLiteral("/Users/jex/Library/Saved Application State/com.pixelforge.app.savedState"), "Saved State",
         6'000'000, 60, 1},
    };
    QList<LeftoverItem> items;
    for (const Row &row : rows) {
        LeftoverItem item;
        item.id = item.path = row.path;
        item.name = QString::fromUtf8(row.name);
        item.sizeBytes = row.size;
        item.isAI = false;
        item.created = daysAgo(row.created);
        item.lastUsed = daysAgo(row.lastUsed);
        item.parentName = app.name;
        item.parentInstalled = true;
        items.append(item);
    }
    return items;
}

} // namespace DemoData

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
        file.path = QString::fromUtf8(copy.path);
        file.name = file.path.section(QLatin1Char('/'), -1);
        file.sizeBytes = size;
        file.modified = demoDate(copy.daysAgo);
        group.files.append(file);
    }
    return group;
}

} // namespace

QDateTime demoDate(int daysAgo)
{
    const QDateTime now = Clock::now();
    const QDateTime then = now.toLocalTime().addDays(-daysAgo);
    return then.isValid() ? then : now;
}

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

namespace {

OptimizationItem demoItem(const char *name, const char *detail, std::optional<bool> enabled = std::nullopt)
{
    OptimizationItem item;
    item.name = QString::fromUtf8(name);
    item.detail = QString::fromUtf8(detail);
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
