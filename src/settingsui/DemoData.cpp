#include "settingsui/DemoData.h"

#include "platform/Clock.h"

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
