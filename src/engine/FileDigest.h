#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

// Message digests of bytes and of files, one implementation for every module that
// hashes: the malware checks (whole files and byte ranges), the duplicate finder.
namespace FileDigest {

enum class Algorithm { md5, sha1, sha256 };

// The digest's length in bytes (16, 20, 32).
int size(Algorithm algorithm);

// Incremental digest: feed bytes in pieces, then take the result once.
class Hasher
{
public:
    explicit Hasher(Algorithm algorithm);
    ~Hasher();
    Hasher(const Hasher &) = delete;
    Hasher &operator=(const Hasher &) = delete;

    void add(QByteArrayView bytes);
    // The raw digest; the hasher cannot be fed afterwards.
    QByteArray finish();

private:
    struct State;
    std::unique_ptr<State> d;
};

// The raw digest of a byte range in memory.
QByteArray ofBytes(Algorithm algorithm, QByteArrayView bytes);
// The same as lower-case hexadecimal text.
QString hexOfBytes(Algorithm algorithm, QByteArrayView bytes);

struct FileOptions
{
    // The first byte to digest (a part of a large file, e.g. its end).
    qint64 offset = 0;
    // Bytes to digest from there; negative means up to the end.
    qint64 limit = -1;
    // Polled between chunks; when it turns true the digest gives up (no result).
    const std::atomic<bool> *cancelled = nullptr;
};

// The raw digest of a file's bytes, read in 1 MiB chunks through a descriptor opened
// without following a symbolic link and checked to be a regular file (a FIFO or a
// device planted in a scanned folder is never read). None when the file cannot be
// opened or read, is not a regular file, or the work was cancelled.
std::optional<QByteArray> ofFile(const QString &path, Algorithm algorithm, const FileOptions &options = {});

} // namespace FileDigest
