/*
 * Computes MD5, SHA-1 and SHA-256 digests through OpenSSL's EVP interface. Hasher owns one EVP
 * context, set up at construction, fed by add() and closed by finish(); ofBytes() and ofFile()
 * both drive it in pieces of at most 1 MiB. In ofFile() every way out after the open closes the
 * descriptor, and a digest is returned only once the loop has ended at the limit or at the end of
 * the file.
 */
#include "engine/FileDigest.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace FileDigest {

namespace {

const EVP_MD *engineFor(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::md5:
        return EVP_md5();
    case Algorithm::sha1:
        return EVP_sha1();
    case Algorithm::sha256:
        return EVP_sha256();
    }
    return EVP_sha256();
}

constexpr qint64 chunkBytes = 1024 * 1024;

} // namespace

int size(Algorithm algorithm)
{
    return EVP_MD_get_size(engineFor(algorithm));
}

struct Hasher::State
{
    EVP_MD_CTX *context = nullptr;
    bool finished = false;
};

Hasher::Hasher(Algorithm algorithm)
    : d(std::make_unique<State>())
{
    d->context = EVP_MD_CTX_new();
    if (d->context)
        EVP_DigestInit_ex(d->context, engineFor(algorithm), nullptr);
}

Hasher::~Hasher()
{
    EVP_MD_CTX_free(d->context);
}

void Hasher::add(QByteArrayView bytes)
{
    if (!d->context || d->finished || bytes.isEmpty())
        return;
    EVP_DigestUpdate(d->context, bytes.data(), size_t(bytes.size()));
}

QByteArray Hasher::finish()
{
    // A second call gives an empty array, as does a missing context: EVP must not finalise a
    // context twice without a new init.
    if (!d->context || d->finished)
        return {};
    d->finished = true;
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(d->context, out, &length) != 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

QByteArray ofBytes(Algorithm algorithm, QByteArrayView bytes)
{
    // Empty input skips the loop and still yields the digest of zero bytes.
    Hasher hasher(algorithm);
    // EVP takes a size_t at once, but feeding in pieces keeps one path for all callers.
    for (qsizetype at = 0; at < bytes.size(); at += chunkBytes)
        hasher.add(bytes.sliced(at, std::min<qsizetype>(chunkBytes, bytes.size() - at)));
    return hasher.finish();
}

QString hexOfBytes(Algorithm algorithm, QByteArrayView bytes)
{
    return QString::fromLatin1(ofBytes(algorithm, bytes).toHex());
}

std::optional<QByteArray> ofFile(const QString &path, Algorithm algorithm, const FileOptions &options)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. The type is
    // then checked on the open descriptor, so the check concerns the very file that is read.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (options.offset > 0 && ::lseek(fd, off_t(options.offset), SEEK_SET) < 0) {
        ::close(fd);
        return std::nullopt;
    }
    Hasher hasher(algorithm);
    std::vector<char> buffer(static_cast<size_t>(chunkBytes));
    // With a limit of 1,500,000 and full reads the loop takes 1,048,576 bytes and then 451,424; a
    // limit of 0 reads nothing and gives the digest of empty input.
    qint64 remaining = options.limit < 0 ? std::numeric_limits<qint64>::max() : options.limit;
    while (remaining > 0) {
        if (options.cancelled && options.cancelled->load(std::memory_order_relaxed)) {
            ::close(fd);
            return std::nullopt;
        }
        const size_t want = size_t(std::min<qint64>(chunkBytes, remaining));
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        hasher.add(QByteArrayView(buffer.data(), n));
        remaining -= n;
    }
    ::close(fd);
    return hasher.finish();
}

} // namespace FileDigest
