#pragma once

#include <QByteArray>
#include <QFile>

// This process's memory from the kernel: resident and proportional set and the resident
// peak, in KiB (smaps_rollup and status).
struct Memory
{
    qint64 rss = 0, pss = 0, peak = 0;
};

inline qint64 fieldKiB(const QByteArray &text, const QByteArray &name)
{
    const qsizetype at = text.indexOf("\n" + name);
    return at < 0 ? 0 : text.mid(at + name.size() + 1).trimmed().split(' ').value(0).toLongLong();
}

inline Memory memoryNow()
{
    QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
    QFile status(QStringLiteral("/proc/self/status"));
    const QByteArray r = rollup.open(QIODevice::ReadOnly) ? "\n" + rollup.readAll() : QByteArray();
    const QByteArray s = status.open(QIODevice::ReadOnly) ? "\n" + status.readAll() : QByteArray();
    return {fieldKiB(r, "Rss:"), fieldKiB(r, "Pss:"), fieldKiB(s, "VmHWM:")};
}

// Starts a new peak (the kernel's high-water mark of the resident set).
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
