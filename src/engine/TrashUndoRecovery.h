#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct TrashUndoOperation;

// The recovery of moves an earlier run journalled but never logged: the program ended
// between a move and the commit of its batch, or in the middle of a move.
namespace TrashUndoRecovery {

struct Result
{
    // Entries or counted figures were added to the operations.
    bool changed = false;
    // The journal holds lines of an earlier run.
    bool earlierRun = false;
};

// Adds to `operations` (the log as read) the moves that the journal `text` of earlier
// runs holds and the log does not, by batch in the order they were journalled; the lines
// of this run's `session` are left to the running store. A move cut short between its
// two lines counts only when its item really went: its place is empty and a Trash
// record that no entry holds names that place. Counted figures that did not reach the
// log are added to their batch.
Result recover(const QByteArray &text, const QString &session, QList<TrashUndoOperation> &operations);

} // namespace TrashUndoRecovery
