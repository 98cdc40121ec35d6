#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>

// Remembers the measured size of every application bundle together with the bundle
// folder's modification time, in memory and in "app-size-cache.json" in the program's
// folder, so that only new or changed bundles are walked again.
//
// One process-wide table, one lock and one pending-save flag. Lookups may come from
// many threads at once; walks and file writes run outside the lock. New measurements
// are written together, once, two seconds after the first of them.
class AppSizeCache
{
public:
    // How long after the first unsaved measurement the file is written.
    static constexpr qint64 saveDelayMs = 2000;
    // The file is not read above this size.
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

    // The bundle's allocated size: from the table when its modification time is
    // unchanged and the stored size is above 0, else measured (and, when above 0,
    // stored and a save scheduled). Blocking; any thread.
    static qint64 size(const QString &bundlePath);
    static qint64 size(const QUrl &bundle) { return size(bundle.toLocalFile()); }

    // Where the table is kept.
    static QString filePath();

    // Writes the pending save when its time has come by Clock::now(), on the calling
    // thread; false when nothing was due. The save timer calls it on a worker thread;
    // tests call it after moving a fake clock.
    static bool saveIfDue();
    // What the save timer does when it fires: starts the write on a worker thread when the
    // save is due, else waits again for the rest of the delay.
    static void saveTimerFired();
    static bool isSavePending();
    // When the pending save is due (invalid when none is pending).
    static QDateTime saveDue();

    // The file's JSON text for a table, and the table read from such a text (empty when
    // the text is not an object of complete entries).
    struct Entry
    {
        qint64 size = 0;
        double modified = 0;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    static QByteArray encode(const QHash<QString, Entry> &table);
    static QHash<QString, Entry> decode(const QByteArray &json);

    // Tests: the measure used instead of the bundle walk (empty: the walk again), and a
    // fresh start (table not loaded, nothing pending).
    static void setMeasure(std::function<qint64(const QString &)> measure);
    // Tests: a timer in place of the real one; it is handed each delay to wait (empty:
    // the real timer again).
    static void setSaveTimer(std::function<void(qint64 delayMs)> arm);
    static void resetForTesting();
};
