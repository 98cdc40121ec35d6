/*
 * Supplies sample findings and sample folders for the folder cleaner, built from constants without
 * looking at the disk. Both builders take their paths from the two path functions in DemoSamples,
 * and the findings get their dates from daysAgo. Nothing is kept between calls except the constant
 * row table, so the functions can be called in any order.
 */
#include "settingsui/DemoSamples.h"

#include <QDir>
#include <algorithm>

namespace DemoSamples {

// Returned by a function rather than held in a global, so it does not depend on the order in which
// globals are constructed.
QString homePath() { return QStringLiteral("/Users/jex"); }

// Lies outside the home folder, which fits the external flag of the entry that uses it.
QString drivePath() { return QStringLiteral("/Volumes/Studio"); }

// Keeps the time of day and moves only the date: at 09:00 on 3 May, daysAgo(12) gives 09:00 on 21
// April. If Qt cannot form that moment, the result is now, so callers get a usable date.
QDateTime daysAgo(int days)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime then(now.date().addDays(-days), now.time());
    return then.isValid() ? then : now;
}

} // namespace DemoSamples

QList<FolderCleanItem> demoFolderCleanItems()
{
    struct Row
    {
        const char *name;
        qint64 size;
        int daysAgo;
        CleanCategory category;
    };
    // The ages are relative, while the dates inside the screenshot names are fixed text and do not
    // move with the clock.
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
    const QString folder = DemoSamples::homePath() + QStringLiteral("/Downloads");
    QList<FolderCleanItem> items;
    for (const Row &row : rows) {
        FolderCleanItem item;
        item.url = QUrl::fromLocalFile(folder + QLatin1Char('/') + QString::fromUtf8(row.name));
        // The id is the local path, which is unique as long as no two rows have the same name.
        item.id = item.url.toLocalFile();
        item.name = QString::fromUtf8(row.name);
        item.size = row.size;
        item.modified = DemoSamples::daysAgo(row.daysAgo);
        item.category = row.category;
        item.folderName = QStringLiteral("Downloads");
        item.folderPath = folder;
        items.append(item);
    }
    // Compares the numeric values of the enum, so reordering CleanCategory would reorder this
    // list. The stable sort keeps the table order within a category: the 862 MB package stays
    // ahead of the 8.42 GB one.
    std::stable_sort(items.begin(), items.end(),
                     [](const FolderCleanItem &a, const FolderCleanItem &b) { return int(a.category) < int(b.category); });
    return items;
}

QList<GrantedFolder> demoGrantedFolders()
{
    // Converts ids and names as Latin-1, which suits the plain ASCII words used here; a name
    // beyond that range would need another conversion.
    const auto folder = [](const char *id, const QString &path, const char *name, bool downloads, bool external) {
        GrantedFolder f;
        f.id = QString::fromLatin1(id);
        f.url = QUrl::fromLocalFile(path);
        f.name = QString::fromLatin1(name);
        f.isBuiltInDownloads = downloads;
        f.isExternal = external;
        return f;
    };
    const QString home = DemoSamples::homePath();
    return {
        folder("downloads", home + QStringLiteral("/Downloads"), "Downloads", true, false),
        folder("desktop", home + QStringLiteral("/Desktop"), "Desktop", false, false),
        folder("documents", home + QStringLiteral("/Documents"), "Documents", false, false),
        folder("studio", DemoSamples::drivePath(), "Studio", false, true),
    };
}
