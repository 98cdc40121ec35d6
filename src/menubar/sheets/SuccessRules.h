#pragma once

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "navigation/Module.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The progress sheet's figures as plain functions of the statistics, the undo log and
// one monitor sample. Colours are named ("accent", "teal", "indigo", "orange",
// "green", "purple"); the view maps them to the theme.
namespace SuccessRules {

// A byte count of a tile: "0 KB" for 0, else the decimal byte-count text.
QString byteText(qint64 bytes);
// "+" for 0 or more, the minus sign U+2212 below 0, then the byte text of the magnitude.
QString lighterText(qint64 bytes);
// "Last cleanup 3 days ago." measured against `now`; the first-scan hint without a
// cleanup (an invalid date).
QString subtitle(const QDateTime &lastCleanup, const QDateTime &now);

struct Tile
{
    QString key; // the title's text key, also the tile's identity
    QString symbol;
    QString tint;
    QString value;
};
// The six tiles, two rows of three. `lighterBytes` is the home volume's free space now
// minus the space at the start.
QList<Tile> tiles(qint64 totalFreed, qint64 monthFreed, qint64 ramFreed, qint64 itemsRemoved, qint64 sessions,
                  qint64 lighterBytes);

// The tallest bar and the least one.
constexpr double barMaximum = 52;
constexpr double barMinimum = 4;

struct Bar
{
    QString label;
    qint64 bytes = 0;
    double height = barMinimum;
    bool faint = true; // below 1 byte: the faint colour instead of the gradient
};
struct Chart
{
    bool hasData = false; // some day above 0 bytes
    double scale = 1;
    QList<Bar> bars;
};
// The days oldest first; the tallest day is 52 points high, none below 4.
Chart dailyChart(const QList<DayBytes> &days);

// "12 items · Dec 17, 2026 at 9:41 AM": the operation's entries and its date.
QString undoSummary(const TrashUndoOperation &operation);

struct Recommendation
{
    QString kind; // "disk", "memory", "first" or "routine": the entry's identity
    QString icon;
    QString tint;
    QString title;
    QString detail;
    QString action;
    std::optional<Module> module; // none for Free RAM
    bool freesRAM = false;
};
// The used share of the disk; 1 while the total is not yet known. With the bytes in use
// it is reckoned as df(1) does (used against used plus free: blocks kept for root count
// on neither side); without, as total minus free against total.
double diskUsedFraction(qint64 diskFree, qint64 diskTotal, std::optional<qint64> diskUsed = std::nullopt);
// One to three suggestions in the order disk, memory, first cleanup, routine; the
// routine one only when at most two of the others apply. The memory one (Free RAM) only
// where the file cache fills the memory (MenuBarRules::fileCacheFillsMemory).
QList<Recommendation> recommendations(qint64 diskFree, qint64 diskTotal, qint64 memoryUsed, qint64 memoryTotal,
                                      std::optional<qint64> memoryCache, qint64 sessions,
                                      std::optional<qint64> diskUsed = std::nullopt);

} // namespace SuccessRules
