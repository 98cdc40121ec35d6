/*
 * Rebuilds undo entries from journal text in three passes. The first pairs the lines of each move
 * and groups the moves into batches; the second finds each move's item in the Trash and adds it to
 * the caller's list of operations; the last fills in missing counted figures. The passes must run
 * in this order, because figures can also go to operations that the second pass has just created.
 * A set of claimed Trash paths runs through the second pass, so an added entry never points at an
 * item that another entry already holds.
 */
#include "engine/TrashUndoRecovery.h"

#include "engine/TrashUndo.h"
#include "engine/TrashUndoFormat.h"
#include "engine/TrashUndoPaths.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using TrashUndoFormat::JournalLine;
using TrashUndoPaths::encodePath;
using TrashUndoPaths::existsNoFollow;
using TrashUndoPaths::nameOf;
using TrashUndoPaths::parentOf;

// The Trash records of this user: original place -> (deletion date, path in the Trash)
// for every record whose item is there.
QHash<QString, QList<std::pair<QByteArray, QString>>> trashRecords(const QStringList &trashFolders)
{
    QHash<QString, QList<std::pair<QByteArray, QString>>> records;
    // For "/mnt/usb/.Trash-1000" and "/mnt/usb/.Trash/1000" alike the top is "/mnt/usb". Other
    // folders, such as the home Trash, leave it empty, and their records then count only with an
    // absolute path.
    for (const QString &folder : trashFolders) {
        // A volume's Trash names places relative to the volume's top folder.
        const QString top = nameOf(folder).startsWith(QLatin1String(".Trash-")) ? parentOf(folder)
                            : nameOf(parentOf(folder)) == QLatin1String(".Trash") ? parentOf(parentOf(folder))
                                                                                  : QString();
        const QDir info(folder + QStringLiteral("/info"));
        const QStringList names = info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            // Dropping the 10 characters of ".trashinfo" gives the item's name: the record
            // "a.txt.trashinfo" belongs to "files/a.txt".
            const QString trashed = folder + QStringLiteral("/files/") + name.chopped(10);
            if (!existsNoFollow(encodePath(trashed)))
                continue;
            const PrivateFile::ReadResult record = PrivateFile::read(info.filePath(name), 64 * 1024);
            if (!record.ok())
                continue;
            QString place;
            QByteArray deleted;
            for (const QByteArray &line : record.data.split('\n')) {
                if (line.startsWith("Path="))
                    place = QUrl::fromPercentEncoding(line.mid(5));
                else if (line.startsWith("DeletionDate="))
                    deleted = line.mid(13);
            }
            // With the top "/mnt/usb", a relative "docs/a.txt" becomes "/mnt/usb/docs/a.txt", the
            // form that can match a journalled original. A record without any path is skipped.
            if (!place.startsWith('/')) {
                if (top.isEmpty() || place.isEmpty())
                    continue;
                place = QDir::cleanPath(top + '/' + place);
            }
            // One place can have been trashed several times, so its records form a list. The date
            // stands first in the pair, which makes a plain sort order them by date.
            records[place].append({deleted, trashed});
        }
    }
    return records;
}

} // namespace

namespace TrashUndoRecovery {

Result recover(const QByteArray &text, const QString &session, QList<TrashUndoOperation> &operations)
{
    // The moves of earlier runs, by batch in the order they were journalled.
    struct Move
    {
        QString original;
        // Empty until a line naming the place in the Trash is read; the second pass takes an empty
        // value as a move cut short.
        QString trashed;
        // Stays -1 for a move that is matched through a Trash record, since only the journal line
        // brings the size.
        qint64 bytes = -1;
    };
    struct Batch
    {
        QUuid id;
        QString label;
        QDateTime date;
        QList<std::pair<QString, qint64>> order; // (session, move)
    };
    QList<Batch> batches;
    // The position of each batch in the list: the hash finds a batch quickly, the list keeps the
    // journal's order.
    QHash<QUuid, qsizetype> batchIndex;
    // The session is part of the key, so equal move numbers from two runs stay two moves.
    QHash<std::pair<QString, qint64>, Move> moves;
    QHash<QUuid, std::pair<qint64, qint64>> counts;
    bool earlierRun = false;
    for (const QByteArray &lineText : text.split('\n')) {
        const std::optional<JournalLine> line = TrashUndoFormat::decodeLine(lineText);
        if (!line || line->session == session)
            continue;
        // Set even when the log already holds everything the line tells, so the flag can be true
        // while nothing changes.
        earlierRun = true;
        if (line->isCount()) {
            // A later count for the same batch replaces the earlier one.
            counts.insert(line->batch, {line->freed, line->items});
            continue;
        }
        const std::pair<QString, qint64> key{line->session, line->move};
        auto found = moves.find(key);
        if (found == moves.end()) {
            auto index = batchIndex.constFind(line->batch);
            if (index == batchIndex.constEnd()) {
                // The size is taken before the append, so it is the index the new batch is about
                // to get.
                index = batchIndex.insert(line->batch, batches.size());
                batches.append(Batch{line->batch, line->label, line->date, {}});
            }
            batches[*index].order.append(key);
            found = moves.insert(key, Move{line->original, {}});
        }
        // A line that gives another original under the same key is ignored, so one file's Trash
        // path never lands on another file's move. A first line that already names the Trash path
        // completes its move at once.
        if (!line->trashed.isEmpty() && found->original == line->original) {
            found->trashed = line->trashed;
            found->bytes = line->bytes;
        }
    }

    // Starts with what the log holds; this is what keeps moves that were both journalled and
    // logged from being added twice.
    QSet<QString> claimed;
    for (const TrashUndoOperation &op : std::as_const(operations)) {
        for (const TrashUndoEntry &entry : op.entries)
            claimed.insert(entry.trashed);
    }
    // Filled at the first move that needs it and then reused, so the Trash folders are read at
    // most once, and not at all when no move was cut short.
    std::optional<QHash<QString, QList<std::pair<QByteArray, QString>>>> records;
    bool changed = false;
    for (const Batch &batch : std::as_const(batches)) {
        QList<TrashUndoEntry> entries;
        for (const auto &key : batch.order) {
            Move move = moves.value(key);
            if (move.trashed.isEmpty()) {
                // Cut short between the two lines: the item went when its place is empty
                // and a Trash record that no entry holds names that place (the newest).
                if (existsNoFollow(encodePath(move.original)))
                    continue;
                if (!records)
                    records = trashRecords(TrashUndo::userTrashFolders());
                QList<std::pair<QByteArray, QString>> candidates = records->value(move.original);
                // The dates are ISO text, so byte order is time order, and the walk from the back
                // meets the newest first. Of two items deleted at 10:00 and 11:00, the second is
                // taken unless it is claimed, then the first.
                std::sort(candidates.begin(), candidates.end());
                for (auto it = candidates.crbegin(); it != candidates.crend(); ++it) {
                    if (!claimed.contains(it->second)) {
                        move.trashed = it->second;
                        break;
                    }
                }
                if (move.trashed.isEmpty())
                    continue;
            }
            // The usual end for a move whose batch did reach the log.
            if (claimed.contains(move.trashed))
                continue;
            // Claimed at once, so that a later move of the same original has to take another
            // record.
            claimed.insert(move.trashed);
            entries.append(TrashUndoEntry{move.original, move.trashed, move.bytes});
        }
        if (entries.isEmpty())
            continue;
        changed = true;
        // A batch that was logged only in part gets its missing entries added to the operation it
        // has; a second operation with the same id would split one undo in two.
        auto existing = std::find_if(operations.begin(), operations.end(),
                                     [&](const TrashUndoOperation &op) { return op.id == batch.id; });
        if (existing != operations.end())
            existing->entries.append(entries);
        else
            operations.append(TrashUndoOperation{batch.id, batch.label, batch.date, entries});
    }
    // The counted figures of a batch whose count did not reach the log.
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        // Figures the log already has are kept; only an operation without them takes the
        // journal's.
        for (TrashUndoOperation &op : operations) {
            if (op.id == count.key() && !op.counted()) {
                op.freed = count->first;
                op.items = count->second;
                changed = true;
            }
        }
    }
    return {changed, earlierRun};
}

} // namespace TrashUndoRecovery
