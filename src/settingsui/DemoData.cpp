#include "settingsui/DemoData.h"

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
