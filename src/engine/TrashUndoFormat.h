#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

struct TrashUndoOperation;

// The records of the undo store's two files: the log ("trash-undo.json", the committed
// operations) and the journal ("trash-undo.journal", one line per move). Both are
// outside input when read back: every field is checked, and a journal line's paths must
// be absolute and normalised.
namespace TrashUndoFormat {

// One line of the journal: a move about to be made (no `trashed` yet) or made; or, with
// `freed` set (and no move), the counted figures of a batch.
struct JournalLine
{
    QString session;
    qint64 move = 0;
    QUuid batch;
    QString label;
    QDateTime date;
    QString original;
    QString trashed;
    qint64 bytes = -1;
    qint64 freed = -1;
    qint64 items = -1;

    bool isCount() const { return freed >= 0; }
};

QByteArray encodeLine(const JournalLine &line);

// A line as read back: every field checked, paths absolute and normalised.
std::optional<JournalLine> decodeLine(const QByteArray &text);

// The log's JSON text and its reader (TrashUndo::encode and TrashUndo::decode).
QByteArray encode(const QList<TrashUndoOperation> &operations);
std::optional<QList<TrashUndoOperation>> decode(const QByteArray &json);

} // namespace TrashUndoFormat
