#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Property lists (the XML and the binary format) read into plain Qt values:
//   dictionary -> QVariantMap, array -> QVariantList, string -> QString,
//   integer -> qint64 (negative values as written), real -> double, boolean -> bool,
//   date -> QDateTime (UTC), data -> QByteArray, keyed-archive uid -> PropertyList::Uid.
// Any other text (JSON, the old brace format, garbage) is not a property list.
//
// Files are outside input: they are opened without following a link in their place,
// read only when they are regular files, and refused above a size cap, so a FIFO or a
// link planted where a property list should be never hangs or redirects a read.
namespace PropertyList {

// Files larger than this are not read.
constexpr qint64 maximumFileBytes = 8 * 1024 * 1024;

enum class Format { xml, binary };

// The object reference of a keyed archive, kept apart from ordinary integers.
struct Uid
{
    quint64 value = 0;
    friend bool operator==(const Uid &, const Uid &) = default;
};

// The value of a property list held in memory; nothing when the bytes are neither format.
std::optional<QVariant> parse(const QByteArray &bytes);

// The value of a property-list file; nothing when the file is missing, is not a regular
// file (a link, a FIFO, a folder), is larger than `cap` bytes, cannot be read or does not
// hold a property list.
std::optional<QVariant> readFile(const QString &path, qint64 cap = maximumFileBytes);

// readFile() when the file's top level is a dictionary; nothing otherwise.
std::optional<QVariantMap> readDictionary(const QString &path, qint64 cap = maximumFileBytes);

// The value under `key` when it is a string; nothing when it is missing or of another type.
std::optional<QString> stringValue(const QVariantMap &dictionary, const QString &key);

// The value written in the given format (dates, integers and uids as read back by parse()).
// Empty when the value holds something a property list cannot carry.
QByteArray encode(const QVariant &value, Format format = Format::xml);

} // namespace PropertyList

Q_DECLARE_METATYPE(PropertyList::Uid)
