#pragma once

#include <QString>
#include <QStringList>

// Moving a privacy trace to the Trash. A trace that is a live SQLite database (a
// sibling "-wal", "-shm" or "-journal" beside it) goes together with those companions
// in one undoable batch: moving the database alone would leave it damaged. A trace of
// several files and folders goes the same way. Either all of them move or none does.
namespace TraceTrash {

// The companions of a database file that exist beside it, in the order wal, shm, journal.
QStringList companions(const QString &path);

// Moves the trace (with its companions) to the Trash under `label`. False when any of
// them could not be moved; the ones already moved are then put back. Callable from any
// thread; the moves are recorded for undo on the main thread.
bool moveToTrash(const QString &path, const QString &label);
// The same for a trace of several files and folders, each with its companions, in one
// batch. Parts that are gone already are passed over; false when none is there.
bool moveToTrash(const QStringList &paths, const QString &label);

} // namespace TraceTrash
