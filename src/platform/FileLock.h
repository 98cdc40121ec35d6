#pragma once

#include <QString>

// An advisory lock that the copies of the program sharing one home take around their
// changes to one of the program's own files: an exclusive lock to append to or rewrite
// it, so that no copy's lines fall between another's read and its rename. The lock is
// taken on a file of its own beside the guarded one ("<name>.lock"), since a rewrite
// gives the guarded name a new file. The kernel drops the lock when its holder ends.
// Waits at most `timeoutMs`; a lock that cannot be had (a read-only folder, a holder that
// hangs) is not held, and the caller goes on as before (`held()` says which).
class FileLock
{
public:
    enum Mode { exclusive, shared };

    explicit FileLock(const QString &guardedPath, Mode mode = exclusive, int timeoutMs = 2000);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return m_fd >= 0; }
    static QString lockPathFor(const QString &guardedPath);

private:
    int m_fd = -1;
};
