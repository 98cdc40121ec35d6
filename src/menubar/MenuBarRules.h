#pragma once

#include "monitor/AlertCenter.h"
#include "monitor/MonitorRecords.h"

#include <QString>
#include <optional>

// The pop-up's figures as plain functions of one monitor sample. Every text the panel
// shows for a sample is built here, once per sample, so the view only lays it out.
namespace MenuBarRules {

// One point each for storage used below 88 %, memory used below 85 % and processor
// load below 75 % (strict; a total below 1 byte counts as healthy).
int healthScore(const SystemStats &stats);
// "mb.health.poor" … "mb.health.excellent" for a score of 0 … 3.
QString healthWordKey(int score);

// A fraction as a whole percent, truncated toward zero (0.999 gives 99); a value that is
// not a finite number gives 0.
int truncatedPercent(double fraction);
// Memory in use as a truncated percent; 0 when the total is below 1 byte.
int memoryPercent(const SystemStats &stats);
// Degrees rounded to the nearest whole number, halves away from zero (41.5 gives 42,
// −0.5 gives −1).
qint64 roundedDegrees(double celsius);

// The disk is nearly full: total at least 1 byte and at least 88 % of it used.
bool diskNearlyFull(const SystemStats &stats);
// Free RAM drops the file cache, which the "in use" figure already leaves out: its advice
// stands only where the cache is what fills the memory. The cache holds at least a
// quarter of it, and with what programs use at least 85 % (total at least 1 byte; an
// unknown cache is none). Dropping the cache then clears the figures that raised it.
bool fileCacheFillsMemory(qint64 memoryUsed, std::optional<qint64> memoryCache, qint64 memoryTotal);
bool fileCacheFillsMemory(const SystemStats &stats);

// The network cell's value: "Offline" when disconnected, else "↓ <down>  ↑ <up>".
QString networkValueText(const SystemStats &stats);
// The temperature the pulse strip shows: the processor's, else the hottest; none
// without either.
std::optional<double> pulseTemperature(const SystemStats &stats);

// The key figures' value lines.
QString storageValueText(const SystemStats &stats);
QString batteryText(const SystemStats &stats);
QString sensorsText(const SystemStats &stats);

// The advice of the moment.
enum class Advice { disk, memory, keep };
Advice advice(const SystemStats &stats);
QString adviceSymbol(Advice advice);
QString adviceTitleKey(Advice advice);
QString adviceTextKey(Advice advice);
QString adviceActionKey(Advice advice);
// The advice frees memory instead of opening Smart Scan.
inline bool adviceFreesMemory(Advice advice) { return advice == Advice::memory; }

// The Trash card's one line: "Empty", "No access", "3 items · 1.2 MB" or "5 items".
QString trashSummary(int items, qint64 bytes, bool accessible, bool bytesKnown);

// The symbol of an alert kind in the alerts card.
QString alertKindSymbol(AlertKind kind);

// "Open Brinmoor" with the product's full name.
QString openLabel();

} // namespace MenuBarRules
