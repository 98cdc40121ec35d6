/*
 * Finds a small picture for a file, first in the desktop's thumbnail cache and then by decoding
 * the file itself. load() opens the file once, and that descriptor gives the modification time the
 * cache entry must match, the size for the limit and the bytes to decode. A replaced path
 * therefore cannot mix two files' data. Failures end in a null image, and nothing is kept between
 * calls.
 */
#include "ui/ThumbnailLoader.h"

#include "platform/FileDescriptor.h"
#include "platform/Folders.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 maxCachedThumbnailBytes = 8ll * 1024 * 1024;

// Opens a regular file without following a link and without blocking on a FIFO.
bool openRegular(const QString &path, FileDescriptor &d, struct stat &st)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    d.reset(fd);
    if (!d)
        return false;
    // The type is taken from the open descriptor, so it describes the file that will be read,
    // whatever the path names by then.
    if (::fstat(d.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return true;
}

// Reads at most `cap` bytes; false when the file is larger or a read fails.
bool readAll(int fd, qint64 size, qint64 cap, QByteArray &out)
{
    if (size < 0 || size > cap)
        return false;
    out.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out.data() + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, for example because it shrank after fstat(); `done`
        // then falls short of `size` and the result is false.
        if (n <= 0)
            break;
        done += n;
    }
    out.resize(done);
    return done == size;
}

QImage decode(QIODevice *device, int edge)
{
    QImageReader reader(device);
    // The stored orientation is applied after scaling. Since the target is a square, a quarter
    // turn still leaves the shorter side at `edge`.
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    QSize size = reader.size();
    // Both sides must exceed the edge: at edge 128, 4000 × 3000 is read as 170 × 128, while 1000 ×
    // 100 keeps its full size because its height is already below 128.
    if (size.isValid() && edge > 0 && (size.width() > edge && size.height() > edge)) {
        // Scale so the shorter side still covers the square: the view crops to fill.
        size = size.scaled(edge, edge, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(size);
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

QImage fromCache(const QString &path, qint64 mtime, const QString &uri, int edge)
{
    // Above 128 pixels the large flavour comes first, as the normal one would have to be enlarged;
    // the other remains a fallback.
    const QStringList flavours = edge > 128 ? QStringList{QStringLiteral("large"), QStringLiteral("normal")}
                                            : QStringList{QStringLiteral("normal"), QStringLiteral("large")};
    for (const QString &flavour : flavours) {
        FileDescriptor d;
        struct stat st{};
        if (!openRegular(ThumbnailLoader::cachePath(path, flavour), d, st))
            continue;
        QByteArray bytes;
        if (!readAll(d.get(), st.st_size, maxCachedThumbnailBytes, bytes))
            continue;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        QImage image;
        if (!reader.read(&image) || image.isNull())
            continue;
        // The labels are read from the decoded image: the reader's own text lookup
        // splits keys at their colons.
        bool ok = false;
        // A missing label reads as an empty string, which fails the conversion, so an unlabelled
        // thumbnail is refused like a stale one.
        const qint64 thumbMtime = image.text(QStringLiteral("Thumb::MTime")).toLongLong(&ok);
        if (!ok || thumbMtime != mtime)
            continue; // stale or unlabelled
        const QString thumbUri = image.text(QStringLiteral("Thumb::URI"));
        // A missing URI is accepted, since the file name is already the hash of the URI; a
        // different one is not.
        if (!thumbUri.isEmpty() && thumbUri != uri)
            continue;
        return image;
    }
    return {};
}

} // namespace

QString ThumbnailLoader::fileUri(const QString &absolutePath)
{
    return QString::fromLatin1(QUrl::fromLocalFile(absolutePath).toEncoded());
}

QString ThumbnailLoader::cachePath(const QString &absolutePath, const QString &flavour)
{
    const QByteArray md5 = QCryptographicHash::hash(fileUri(absolutePath).toUtf8(), QCryptographicHash::Md5).toHex();
    return Folders::cacheHome() + QStringLiteral("/thumbnails/") + flavour + u'/' + QString::fromLatin1(md5)
           + QStringLiteral(".png");
}

QImage ThumbnailLoader::load(const QString &path, int edge)
{
    if (path.isEmpty())
        return {};
    // The cache name hashes the exact path text, so "/a/./b.png" must become "/a/b.png" to find
    // its entry.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    FileDescriptor d;
    struct stat st{};
    if (!openRegular(absolute, d, st))
        return {};

    const QImage cached = fromCache(absolute, qint64(st.st_mtime), fileUri(absolute), edge);
    if (!cached.isNull())
        return cached;

    // Checked only after the cache, so a file over the limit can still show a cached thumbnail.
    if (st.st_size <= 0 || st.st_size > maxPictureBytes)
        return {};
    QFile file;
    // `d` owns the descriptor and closes it; without DontCloseHandle it would be closed twice.
    if (!file.open(d.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return {};
    return decode(&file, edge);
}
