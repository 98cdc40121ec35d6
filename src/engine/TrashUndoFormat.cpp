/*
 * Turns journal lines and log operations into compact JSON and reads them back with checks. A
 * journal record has one of two shapes, a move or the counted figures of a batch, and the `freed`
 * figure settles which one in both directions. Writers and readers share their conventions: ids as
 * 36 characters without braces, dates as seconds from a reference moment, counts as whole JSON
 * numbers. A reader answers nullopt for input of the wrong shape, while an optional figure that
 * fails its check is treated as unknown.
 */
#include "engine/TrashUndoFormat.h"

#include "engine/TrashUndo.h"
#include "engine/TrashUndoPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace TrashUndoFormat {

namespace {

using TrashUndoPaths::isNormalisedAbsolute;

// Dates in the log count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 referenceEpochMs = 978307200000LL;

// Milliseconds become the fraction: 2001-01-01 00:00:01.500 UTC gives 1.5, and an earlier date
// gives a negative number.
double secondsFromReference(const QDateTime &date) { return double(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0; }

std::optional<QDateTime> dateFromReference(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    // The bound keeps the product by 1000 within 1e15 in size, so neither the rounding nor the
    // added epoch can overflow 64 bits.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
        return std::nullopt;
    // 1.5 gives 978307201500 ms. Rounding, not truncating, restores the whole millisecond when the
    // decimal fraction has no exact binary form.
    return QDateTime::fromMSecsSinceEpoch(referenceEpochMs + qRound64(seconds * 1000.0), Qt::UTC);
}

// A stored count: a whole, non-negative number within the 64-bit range; else nullopt.
std::optional<qint64> storedCount(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Written as a negated range so that a NaN would fail it too. The upper bound lies below 2^63,
    // which keeps the cast defined; 12 passes, 12.5 and -1 do not.
    if (!(number >= 0 && number < 9.2e18) || number != std::floor(number))
        return std::nullopt;
    return qint64(number);
}

} // namespace

QByteArray encodeLine(const JournalLine &line)
{
    if (line.isCount()) {
        // Negative items are written as 0, because storedCount would refuse them and decodeLine
        // would then drop the whole line.
        const QJsonObject count{{"session", line.session},
                                {"batch", line.batch.toString(QUuid::WithoutBraces).toUpper()},
                                {"freed", double(line.freed)},
                                {"items", double(std::max<qint64>(0, line.items))}};
        // JSON escapes line breaks inside strings, so the one added here is the only one and
        // readers can split the journal on it.
        return QJsonDocument(count).toJson(QJsonDocument::Compact) + '\n';
    }
    QJsonObject object{{"session", line.session},
                       {"move", double(line.move)},
                       {"batch", line.batch.toString(QUuid::WithoutBraces).toUpper()},
                       {"label", line.label},
                       {"date", secondsFromReference(line.date)},
                       {"original", line.original}};
    // The missing key is what marks a move not yet made; decodeLine refuses a key that holds an
    // empty path.
    if (!line.trashed.isEmpty())
        object.insert(QStringLiteral("trashed"), line.trashed);
    if (!line.trashed.isEmpty() && line.bytes >= 0)
        object.insert(QStringLiteral("bytes"), double(line.bytes));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<JournalLine> decodeLine(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QJsonValue session = object.value("session");
    // The mere presence of the key selects this shape: a line with an unusable figure is refused,
    // not retried as a move.
    if (object.contains(QStringLiteral("freed"))) {
        const QJsonValue batch = object.value("batch");
        const std::optional<qint64> freed = storedCount(object.value("freed"));
        const std::optional<qint64> items = storedCount(object.value("items"));
        // QUuid::fromString also accepts the 38-character form in braces, so the length check
        // holds the text to the form encodeLine writes.
        if (!session.isString() || !batch.isString() || batch.toString().size() != 36 || !freed || !items)
            return std::nullopt;
        const QUuid id = QUuid::fromString(batch.toString());
        if (id.isNull())
            return std::nullopt;
        JournalLine line;
        line.session = session.toString();
        line.batch = id;
        line.freed = *freed;
        line.items = *items;
        return line;
    }
    const QJsonValue move = object.value("move");
    const QJsonValue batch = object.value("batch");
    const QJsonValue label = object.value("label");
    const QJsonValue original = object.value("original");
    const QJsonValue trashed = object.value("trashed");
    const std::optional<QDateTime> date = dateFromReference(object.value("date"));
    if (!session.isString() || !move.isDouble() || !batch.isString() || !label.isString() || !original.isString()
        || !date || !(trashed.isUndefined() || trashed.isString()))
        return std::nullopt;
    const double number = move.toDouble();
    // Move numbers start at 1, and the bound stays below 2^53, up to which a double holds each
    // whole number exactly.
    if (!(number >= 1 && number < 9e15) || number != std::floor(number))
        return std::nullopt;
    const QUuid id = QUuid::fromString(batch.toString());
    if (batch.toString().size() != 36 || id.isNull())
        return std::nullopt;
    // The fields not named here keep their default of -1, so isCount() is false for a move; a
    // missing `trashed` becomes an empty string.
    JournalLine line{session.toString(), qint64(number), id, label.toString(), *date, original.toString(),
                     trashed.toString()};
    // A missing or unusable size costs only the size, not the line.
    if (!line.trashed.isEmpty())
        line.bytes = storedCount(object.value("bytes")).value_or(-1);
    if (!isNormalisedAbsolute(line.original) || (!trashed.isUndefined() && !isNormalisedAbsolute(line.trashed)))
        return std::nullopt;
    return line;
}

QByteArray encode(const QList<TrashUndoOperation> &operations)
{
    QJsonArray array;
    for (const TrashUndoOperation &op : operations) {
        QJsonArray entries;
        for (const TrashUndoEntry &e : op.entries) {
            QJsonObject entry{{"original", e.original}, {"trashed", e.trashed}};
            if (e.bytes >= 0)
                entry.insert(QStringLiteral("bytes"), double(e.bytes));
            entries.append(entry);
        }
        QJsonObject object{{"id", op.id.toString(QUuid::WithoutBraces).toUpper()},
                           {"label", op.label},
                           {"date", secondsFromReference(op.date)},
                           {"entries", entries}};
        // The two figures go out together, since decode takes them only as a pair.
        if (op.counted()) {
            object.insert(QStringLiteral("freed"), double(op.freed));
            object.insert(QStringLiteral("items"), double(std::max<qint64>(0, op.items)));
        }
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: one malformed operation or entry makes the whole result nullopt, whereas an
// empty array is a valid log and gives an empty list.
std::optional<QList<TrashUndoOperation>> decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<TrashUndoOperation> result;
    for (const QJsonValue &value : doc.array()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value("id");
        const QJsonValue label = object.value("label");
        const QJsonValue date = object.value("date");
        const QJsonValue entries = object.value("entries");
        if (!id.isString() || !label.isString() || !date.isDouble() || !entries.isArray())
            return std::nullopt;
        const QString idText = id.toString();
        const QUuid uuid = QUuid::fromString(idText);
        // fromString returns the null id both for unreadable text and for a written-out null id,
        // so the text itself tells them apart; the second is accepted here, unlike in decodeLine.
        if (idText.size() != 36 || (uuid.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000")))
            return std::nullopt;
        const double seconds = date.toDouble();
        if (!std::isfinite(seconds) || std::abs(seconds) > 1e12)
            return std::nullopt;
        TrashUndoOperation op;
        op.id = uuid;
        op.label = label.toString();
        op.date = QDateTime::fromMSecsSinceEpoch(referenceEpochMs + qRound64(seconds * 1000.0), Qt::UTC);
        // Counted figures are optional (logs written before they existed have none); a
        // figure that is no count leaves the batch uncounted.
        const std::optional<qint64> freed = storedCount(object.value("freed"));
        const std::optional<qint64> items = storedCount(object.value("items"));
        if (freed && items) {
            op.freed = *freed;
            op.items = *items;
        }
        for (const QJsonValue &entryValue : entries.toArray()) {
            if (!entryValue.isObject())
                return std::nullopt;
            const QJsonObject entry = entryValue.toObject();
            const QJsonValue original = entry.value("original");
            const QJsonValue trashed = entry.value("trashed");
            if (!original.isString() || !trashed.isString())
                return std::nullopt;
            // The paths are taken as they stand; TrashUndoPaths::isRestorable is the check that
            // judges an entry.
            op.entries.append(TrashUndoEntry{original.toString(), trashed.toString(),
                                             storedCount(entry.value("bytes")).value_or(-1)});
        }
        result.append(op);
    }
    return result;
}

} // namespace TrashUndoFormat
