// The program's own stored files read back: the undo journal and log, the history, the
// user defaults with the cleanup statistics, the caches and the fan helper's files.
// All of them lie in folders the user can write, so each is outside input.
#include "FuzzEntries.h"
#include "FuzzScratch.h"

#include "engine/HistoryLog.h"
#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUndoFormat.h"
#include "engine/TrashUndoRecovery.h"
#include "fanhelper/FanBoard.h"
#include "fanhelper/FanControlFiles.h"
#include "modules/applications/AppSizeCache.h"
#include "modules/applications/AppUpdate.h"
#include "modules/protection/SignatureDatabase.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>

namespace {

bool isCleanAbsolute(const QString &path)
{
    return path.startsWith(QLatin1Char('/')) && QDir::cleanPath(path) == path;
}

// The journal, then the log.
void undoRecords(const QByteArray &data)
{
    const QList<QByteArray> parts = FuzzScratch::split(data, 2);
    const QByteArray &journal = parts.first();
    for (const QByteArray &text : journal.split('\n')) {
        const std::optional<TrashUndoFormat::JournalLine> line = TrashUndoFormat::decodeLine(text);
        if (!line)
            continue;
        if (!line->isCount() && (!isCleanAbsolute(line->original)
                                 || (!line->trashed.isEmpty() && !isCleanAbsolute(line->trashed))))
            FuzzEntries::violated("undo_records", QStringLiteral("a journal line with a path not absolute and clean"));
        if (!TrashUndoFormat::decodeLine(TrashUndoFormat::encodeLine(*line)))
            FuzzEntries::violated("undo_records", QStringLiteral("a journal line written back does not read"));
    }

    std::optional<QList<TrashUndoOperation>> operations = TrashUndoFormat::decode(parts.last());
    if (operations) {
        // (The log's paths are judged where an undo acts on them, TrashUndo::isRestorable.)
        const auto back = TrashUndoFormat::decode(TrashUndoFormat::encode(*operations));
        if (!back || *back != *operations)
            FuzzEntries::violated("undo_records", QStringLiteral("the log written back reads differently"));
    }

    // The journal's moves that the log does not hold, as the next start recovers them.
    QList<TrashUndoOperation> recovered = operations.value_or(QList<TrashUndoOperation>());
    TrashUndoRecovery::recover(journal, QStringLiteral("fuzz-session"), recovered);
    for (const TrashUndoOperation &operation : recovered) {
        if (operation.counted() && operation.items < 0)
            FuzzEntries::violated("undo_records", QStringLiteral("a negative count recovered"));
    }
}

void historyLog(const QByteArray &data)
{
    for (const QByteArray &line : data.split('\n')) {
        HistoryLog::Entry entry;
        if (HistoryLog::parseLine(line, entry) && (entry.freed < 0 || entry.items < 0))
            FuzzEntries::violated("history_log", QStringLiteral("a negative figure read"));
    }
    FuzzScratch::writeAt(HistoryLog::filePath(), data);
    HistoryLog::read();
    const auto [freed, items] = HistoryLog::cleanupTotals();
    if (freed < 0 || items < 0)
        FuzzEntries::violated("history_log", QStringLiteral("negative totals"));
}

// The user defaults, read as the store reads them, and the cleanup statistics kept there.
void settings(const QByteArray &data)
{
    FuzzScratch::writeAt(UserDefaults::standardFilePath(), data);
    UserDefaults::resetStandard();
    UserDefaults &defaults = UserDefaults::standard();
    for (const QString &key : defaults.keys()) {
        defaults.value(key);
        defaults.boolValue(key);
        defaults.doubleValue(key);
        defaults.integerValue(key);
        defaults.stringValue(key);
        defaults.dateValue(key);
        defaults.dataValue(key);
        defaults.stringListValue(key);
        defaults.dictionaryValue(key);
    }
    ProgressTracker::resetShared();
    const ProgressTracker &tracker = ProgressTracker::shared();
    if (tracker.totalFreed() < 0 || tracker.monthFreed() < 0 || tracker.itemsRemoved() < 0 || tracker.ramFreed() < 0
        || tracker.sessions() < 0)
        FuzzEntries::violated("settings", QStringLiteral("negative statistics"));
    ProgressTracker::resetShared();
    // Nothing of this input is written back where the next one reads.
    QFile::remove(UserDefaults::standardFilePath());
    UserDefaults::resetStandard();
}

// The application sizes, the store's answers and the malware databases' counts.
void caches(const QByteArray &data)
{
    const QList<QByteArray> parts = FuzzScratch::split(data, 3);
    auto part = [&](int i) { return i < parts.size() ? parts.at(i) : QByteArray(); };

    // (A size below one is in the table but never taken: the bundle is measured again.)
    const QHash<QString, AppSizeCache::Entry> sizes = AppSizeCache::decode(part(0));
    if (AppSizeCache::decode(AppSizeCache::encode(sizes)) != sizes)
        FuzzEntries::violated("caches", QStringLiteral("the size cache written back reads differently"));

    if (const auto store = Updater::decodeStoreCache(part(1))) {
        const auto back = Updater::decodeStoreCache(Updater::encodeStoreCache(*store));
        if (!back || back->size() != store->size())
            FuzzEntries::violated("caches", QStringLiteral("the store cache written back does not read"));
    }

    FuzzScratch::writeAt(SignatureDatabase::countCacheFile(), part(2));
    FuzzScratch::fresh();
    const QString database = FuzzScratch::write(QStringLiteral("clamav/main.hdb"),
                                                "44d88612fea8a8f36de82e1278abb02f:68:Eicar-Test-Signature\n");
    const SignatureDatabase::Status status = SignatureDatabase::count({database});
    if (status.linesRead < 0 || status.harmlessLines < 0 || status.files < 0)
        FuzzEntries::violated("caches", QStringLiteral("negative remembered counts"));
}

// The program's request to the fan helper (which runs as root) and the fans' settings
// it keeps between runs.
void fanControl(const QByteArray &data)
{
    const FanControlFiles::ControlRead read = FanControlFiles::parseControl(data);
    if (read.request) {
        const FanControlFiles::ControlRequest &r = *read.request;
        if (!(r.percent >= 0 && r.percent <= 1) || r.duration < 0 || r.duration > FanControlFiles::maxDuration)
            FuzzEntries::violated("fan_control", QStringLiteral("a request outside its ranges"));
    }
    const FanBoard board(QStringLiteral("/sys/class/hwmon"));
    for (const FanBoard::Saved &saved : board.decode(data)) {
        if (!saved.modePath.startsWith(QLatin1String("/sys/class/hwmon/"))
            || !saved.speedPath.startsWith(QLatin1String("/sys/class/hwmon/")))
            FuzzEntries::violated("fan_control", QStringLiteral("a saved setting outside the board"));
    }
}

} // namespace

namespace FuzzEntries {

QList<Entry> storedFiles()
{
    return {
        {"undo_records", undoRecords}, {"history_log", historyLog},
        {"settings", settings},        {"caches", caches},    {"fan_control", fanControl},
    };
}

} // namespace FuzzEntries
