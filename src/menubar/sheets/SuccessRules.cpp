/*
 * Turns cleanup counters, dates and disk and memory figures into the texts, tiles, chart bars and
 * recommendations of a sheet. The functions keep no state: figures and the present time come in as
 * arguments, and localized() supplies the wording. They build on each other, with tiles()
 * formatting through byteText() and lighterText(), and recommendations() judging the disk by
 * diskUsedFraction().
 */
#include "menubar/sheets/SuccessRules.h"

#include "menubar/MenuBarRules.h"

#include "platform/VolumeSource.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/LocalizedText.h"
#include "settings/RelativeDate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace SuccessRules {

QString byteText(qint64 bytes)
{
    return byteCountText(bytes);
}

QString lighterText(qint64 bytes)
{
    // Zero takes this branch and also gets a plus sign.
    if (bytes >= 0)
        return QLatin1Char('+') + byteText(bytes);
    // The magnitude of the lowest value does not fit: one byte less reads the same.
    const qint64 magnitude = bytes == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -bytes;
    // U+2212 is the typographic minus sign, not a hyphen. byteText() gets the positive magnitude,
    // so the sign appears once.
    return QChar(0x2212) + byteText(magnitude);
}

QString subtitle(const QDateTime &lastCleanup, const QDateTime &now)
{
    // An invalid date means no cleanup is known, so there is no time span to put into words.
    if (!lastCleanup.isValid())
        return localized(QStringLiteral("progress.subtitle.first"));
    return localized(QStringLiteral("progress.subtitle.last"),
                     {relativeDateText(lastCleanup, now, RelativeDateStyle::numeric)});
}

QList<Tile> tiles(qint64 totalFreed, qint64 monthFreed, qint64 ramFreed, qint64 itemsRemoved, qint64 sessions,
                  qint64 lighterBytes)
{
    // The first field stays a text key, while the last is finished text: amounts of bytes go
    // through a formatter and counts are plain digits.
    return {
        {QStringLiteral("progress.stat.total"), QStringLiteral("internaldrive"), QStringLiteral("accent"),
         byteText(totalFreed)},
        {QStringLiteral("progress.stat.month"), QStringLiteral("calendar"), QStringLiteral("teal"), byteText(monthFreed)},
        {QStringLiteral("progress.stat.ram"), QStringLiteral("memorychip"), QStringLiteral("indigo"), byteText(ramFreed)},
        {QStringLiteral("progress.stat.items"), QStringLiteral("trash"), QStringLiteral("orange"),
         QString::number(itemsRemoved)},
        {QStringLiteral("progress.stat.sessions"), QStringLiteral("checkmark.seal"), QStringLiteral("green"),
         QString::number(sessions)},
        {QStringLiteral("progress.stat.lighter"), QStringLiteral("arrow.down.circle"), QStringLiteral("purple"),
         lighterText(lighterBytes)},
    };
}

Chart dailyChart(const QList<DayBytes> &days)
{
    Chart chart;
    // first() below needs a non-empty list. The chart returned here has no bars.
    if (days.isEmpty())
        return chart;
    qint64 max = days.first().bytes;
    for (const DayBytes &d : days)
        max = std::max(max, d.bytes);
    chart.hasData = max > 0;
    // The scale is at least 1, so the division below cannot be by zero when no day has freed
    // anything.
    chart.scale = max > 1 ? double(max) : 1.0;
    for (const DayBytes &d : days) {
        Bar bar;
        bar.label = d.label;
        bar.bytes = d.bytes;
        // Heights are in proportion to the largest day: with a peak of 400 bytes, a day of 200
        // gets half of barMaximum. Whatever would fall below barMinimum, a day of 0 included, is
        // raised to it.
        bar.height = std::max(barMinimum, double(d.bytes) * barMaximum / chart.scale);
        // An empty day and a very small one can both have the minimum height; this flag tells them
        // apart.
        bar.faint = d.bytes < 1;
        chart.bars.append(bar);
    }
    return chart;
}

QString undoSummary(const TrashUndoOperation &operation)
{
    return localized(QStringLiteral("undo.summary.named"),
                     {LocalizedText::named(operation.label).text(), qint64(operation.entries.size()),
                      abbreviatedDateTimeText(operation.date)});
}

double diskUsedFraction(qint64 diskFree, qint64 diskTotal, std::optional<qint64> diskUsed)
{
    // A total of zero or less counts as a full disk, which avoids dividing by zero and puts the
    // disk entry into recommendations().
    if (diskTotal < 1)
        return 1.0;
    // With a known used amount, the share comes from used and free space alone and the total plays
    // no part.
    if (diskUsed)
        return volumeUsedShare(*diskUsed, diskFree);
    // Otherwise whatever is not free counts as used: 20 free of 200 gives 0.9.
    return 1.0 - double(diskFree) / double(diskTotal);
}

QList<Recommendation> recommendations(qint64 diskFree, qint64 diskTotal, qint64 memoryUsed, qint64 memoryTotal,
                                      std::optional<qint64> memoryCache, qint64 sessions,
                                      std::optional<qint64> diskUsed)
{
    const QString smartScan = localized(QStringLiteral("home.smartScan"));
    QList<Recommendation> list;
    const double used = diskUsedFraction(diskFree, diskTotal, diskUsed);
    if (used >= 0.88) {
        // The percentage follows the same choice of source as the fraction, so the title fits the
        // threshold. The fallback cuts instead of rounding: 0.889 reads 88 and 0.999 reads 99, not
        // 100.
        const qint64 percent = diskUsed ? qint64(volumeUsedPercent(*diskUsed, diskFree)) : qint64(std::trunc(used * 100));
        list.append({QStringLiteral("disk"), QStringLiteral("internaldrive"), QStringLiteral("accent"),
                     localized(QStringLiteral("progress.rec.diskTitle"), {percent}),
                     localized(QStringLiteral("progress.rec.diskDetail")), smartScan, Module::smartScan, false});
    }
    if (MenuBarRules::fileCacheFillsMemory(memoryUsed, memoryCache, memoryTotal)) {
        // The one entry without a module and with the last flag set; its button frees memory
        // instead of starting a smart scan.
        list.append({QStringLiteral("memory"), QStringLiteral("memorychip"), QStringLiteral("indigo"),
                     localized(QStringLiteral("progress.rec.memoryTitle")),
                     localized(QStringLiteral("progress.rec.memoryDetail")),
                     localized(QStringLiteral("progress.action.freeRAM")), std::nullopt, true});
    }
    if (sessions == 0) {
        list.append({QStringLiteral("first"), QStringLiteral("sparkles"), QStringLiteral("purple"),
                     localized(QStringLiteral("progress.rec.firstTitle")),
                     localized(QStringLiteral("progress.rec.firstDetail")), smartScan, Module::smartScan, false});
    }
    // Added without a condition, so the list is never empty.
    list.append({QStringLiteral("routine"), QStringLiteral("clock.arrow.circlepath"), QStringLiteral("teal"),
                 localized(QStringLiteral("progress.rec.routineTitle")),
                 localized(QStringLiteral("progress.rec.routineDetail")), smartScan, Module::smartScan, false});
    // Four entries exist only when all three conditions hold. The routine entry was added last and
    // is the one dropped, which leaves one to three: a disk at 90% with no sessions and no memory
    // entry gives disk, first, routine.
    if (list.size() == 4)
        list.removeLast();
    return list;
}

} // namespace SuccessRules
