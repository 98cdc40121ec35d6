#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The files the program keeps for itself (defaults, undo log, history, caches). They
// are written and read so that a link planted in their place never redirects anything:
// a write replaces whatever has the name (a link included) with a new file whose mode
// is set on its descriptor; a read opens with O_NOFOLLOW, takes regular files only and
// never more than a cap.
namespace PrivateFile {

// Writes all of `data` to `fd`, going on after an interrupted or partial write. False
// when a write fails.
bool writeAll(int fd, const char *data, qsizetype size);
inline bool writeAll(int fd, const QByteArray &data) { return writeAll(fd, data.constData(), data.size()); }

// Writes `data` to a new file beside `path` and renames it over `path` in one step, so
// that a reader sees the old file or the new one, never a part. The file is flushed
// to disk before the rename. False when anything failed (the old file is then kept).
bool replace(const QString &path, const QByteArray &data, mode_t mode = 0600);

enum class ReadStatus { ok, missing, notRegular, tooLarge, failed };

struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    QByteArray data;
    // The file's size when it was opened (also when too large).
    qint64 size = 0;

    bool ok() const { return status == ReadStatus::ok; }
};

// The whole file, when it holds at most `maxBytes`.
ReadResult read(const QString &path, qint64 maxBytes);
// The last `maxBytes` of the file (all of it when smaller); `status` is ok for any size.
ReadResult readTail(const QString &path, qint64 maxBytes);

} // namespace PrivateFile
