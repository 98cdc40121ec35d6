#pragma once

// Reads a "--name N" pair out of a benchmark's arguments.
#include <QString>
#include <QStringList>

namespace {

// The positive number after `name` in `args` (both removed from the list), or `fallback`
// when the option is missing, has no value or is not a positive number.
inline qint64 takeOption(QStringList &args, const QString &name, qint64 fallback)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    const qint64 value = args.at(at + 1).toLongLong();
    args.remove(at, 2);
    return value > 0 ? value : fallback;
}

} // namespace
