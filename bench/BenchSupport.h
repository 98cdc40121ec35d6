#pragma once

// Small helpers the benchmarks share: a "--name N" option reader and a fast,
// repeatable random stream for generated data.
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

// Xorshift64: the same stream for the same seed (never 0), fast enough to fill
// generated databases and files.
struct Random
{
    quint64 state;
    quint64 next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

} // namespace
