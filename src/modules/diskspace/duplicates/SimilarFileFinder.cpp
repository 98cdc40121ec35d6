/*
 * Looks for pictures that resemble each other in three stages. The walk collects candidates with
 * the stat data of that moment, a thread pool decodes each one to a tiny thumbnail and hashes it,
 * and the calling thread then clusters the hashes and turns clusters of two or more into groups.
 * The stages share one candidate list: it is filled before the pool starts, each task writes only
 * its own element, and it is read again once the pool is done. Files are reopened by their path
 * bytes together with device and inode, so a name without an exact text form can still be hashed.
 */
#include "modules/diskspace/duplicates/SimilarFileFinder.h"

#include "engine/ProtectionGuard.h"
#include "engine/ScanActivity.h"
#include "engine/ScanExclusions.h"
#include "modules/diskspace/duplicates/DuplicateFinder.h"
#include "platform/DirectoryWalker.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <bit>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace SimilarFileFinder {

namespace {

using Walker = DirectoryWalker;

// Nine columns give eight neighbour comparisons in a row, and eight rows of them fill the 64 bits
// of the hash. The array and loops in differenceHash depend on these numbers.
const QSize hashSize(9, 8);

// An image the walk accepted. The hash stays empty when the file cannot be opened or decoded, and
// such a candidate joins no group.
struct Candidate
{
    QString path;       // as text; only shows a name without an exact text form
    QByteArray native;  // the path's bytes
    bool textPath = true;
    qint64 size = 0;
    std::optional<QDateTime> modified;
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<quint64> hash;
    qint64 pixels = 0;
};

struct Hashed
{
    quint64 hash = 0;
    qint64 pixels = 0; // of the full image, as its header gives them; 0 when unknown
};

// Takes over fd: it is closed here when QFile refuses it, otherwise by the QFile as it goes out of
// scope. The caller must not close it again.
std::optional<Hashed> hashOpenFile(int fd)
{
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QImageReader reader(&file);
    const QSize full = reader.size();
    // JPEG decodes straight at an eighth of its size; other formats are scaled after.
    reader.setScaledSize(hashSize);
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The product is taken in 64 bits: 70000 × 70000 is 4.9 billion, more than an int holds.
    return Hashed{differenceHash(image), full.isValid() ? qint64(full.width()) * full.height() : 0};
}

} // namespace

qint64 Group::totalBytes() const
{
    qint64 total = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const DuplicateFile &f = files[i];
        // One file seen under two names or mounts takes its space once.
        if (std::any_of(files.cbegin(), files.cbegin() + i, [&f](const DuplicateFile &e) { return f.sameFileAs(e); }))
            continue;
        // Compares with the room left instead of adding first, since signed overflow is undefined.
        // A negative size counts as 0.
        if (f.sizeBytes > 0 && total > std::numeric_limits<qint64>::max() - f.sizeBytes)
            return std::numeric_limits<qint64>::max();
        total += std::max<qint64>(f.sizeBytes, 0);
    }
    return total;
}

const QSet<QString> &imageExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("gif"),
        QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("webp"),
    };
    return extensions;
}

bool hasImageExtension(const QString &name)
{
    // Only the text after the last dot counts: "trip.tar.JPG" gives "jpg".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return imageExtensions().contains(name.mid(dot + 1).toLower());
}

quint64 differenceHash(const QImage &source)
{
    // An image the reader already delivered at 9 × 8 is used as it is, so it is not resampled
    // twice.
    QImage small = source.size() == hashSize
                       ? source
                       : source.scaled(hashSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The scan lines are read as QRgb below, which needs 32-bit pixels, and the blend over white
    // needs colours that are not premultiplied.
    small = small.convertToFormat(QImage::Format_ARGB32);
    int grey[8][9];
    for (int r = 0; r < 8; ++r) {
        const QRgb *line = reinterpret_cast<const QRgb *>(small.constScanLine(r));
        for (int c = 0; c < 9; ++c) {
            const QRgb px = line[c];
            const int a = qAlpha(px);
            // Transparent parts count as white.
            auto over = [a](int v) { return (v * a + 255 * (255 - a) + 127) / 255; };
            // Adding 127 rounds to the nearest value: black at alpha 128 gives (0 + 255 · 127 +
            // 127) / 255 = 127, and at alpha 0 it gives 255.
            grey[r][c] = qGray(over(qRed(px)), over(qGreen(px)), over(qBlue(px)));
        }
    }
    // Only a strictly brighter left pixel sets a bit, so an evenly coloured picture hashes to 0.
    // Pixel (1, 2) decides bit 10.
    quint64 hash = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (grey[r][c] > grey[r][c + 1])
                hash |= quint64(1) << (8 * r + c);
    return hash;
}

std::optional<quint64> differenceHash(const QString &path)
{
    // O_NONBLOCK keeps a named pipe from holding up the open. The type is then checked on the
    // descriptor, so the file checked is the file decoded.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const auto hashed = hashOpenFile(fd);
    return hashed ? std::optional<quint64>(hashed->hash) : std::nullopt;
}

std::optional<quint64> differenceHash(const QString &path, dev_t device, ino_t inode)
{
    const int fd = DuplicateSearch::openWalkedFile(path, device, inode);
    if (fd < 0)
        return std::nullopt;
    const auto hashed = hashOpenFile(fd);
    return hashed ? std::optional<quint64>(hashed->hash) : std::nullopt;
}

bool isClose(quint64 a, quint64 b)
{
    // The XOR leaves a 1 for each differing bit: 1011 and 0001 differ in two.
    return std::popcount(a ^ b) <= maximumDistance;
}

// One close member is enough to join, so the ends of a cluster may lie further apart than the
// limit: 0, 0xFF and 0xFFFF form one cluster although the first and last differ in 16 bits.
// Clusters are not merged later, so the order matters: 0, 0xFFFF, 0xFF gives {0, 0xFF} and
// {0xFFFF}.
QList<QList<qsizetype>> cluster(const QList<quint64> &hashes)
{
    QList<QList<qsizetype>> clusters;
    for (qsizetype i = 0; i < hashes.size(); ++i) {
        bool placed = false;
        for (auto &members : clusters) {
            for (qsizetype m : std::as_const(members)) {
                if (isClose(hashes[m], hashes[i])) {
                    members.append(i);
                    placed = true;
                    break;
                }
            }
            if (placed)
                break;
        }
        if (!placed)
            clusters.append(QList<qsizetype>{i});
    }
    return clusters;
}

void sortByTotal(QList<Group> &groups)
{
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group &a, const Group &b) { return a.totalBytes() > b.totalBytes(); });
}

QList<Group> find(const QString &rootIn, qint64 minSize, qint64 maxFiles, int threads)
{
    if (!rootIn.startsWith(QLatin1Char('/')))
        return {};
    const QString root = QDir::cleanPath(rootIn);
    const QStringList exclusions = ScanExclusions::storedList();

    QList<Candidate> candidates;
    ProtectionGuard guard(root);
    Walker::Options walk;
    walk.skipHidden = true;
    walk.enterPackages = false;
    walk.statRegularFiles = true;
    walk.rootTag = guard.rootTag();
    const bool walked = Walker::walk(root, walk, [&](const Walker::Entry &e) {
        if (guard.judge(e))
            return Walker::Action::skip;
        if (!exclusions.isEmpty() && ScanExclusions::isExcluded(e.filePath(), exclusions))
            return Walker::Action::skip;
        // The extension is all that is read of the name; a name without an exact text
        // form keeps it in its text.
        if (!hasImageExtension(e.exactName().value_or(QFile::decodeName(QByteArray(e.name.data(), qsizetype(e.name.size()))))))
            return Walker::Action::descend;
        if (ScanActivity::admit())
            ScanActivity::publish(e.filePath());
        // A folder may be called "trip.jpg" and pass the name test; descending here still walks
        // its contents.
        if (e.kind != Walker::Kind::regular || !e.status)
            return Walker::Action::descend;
        const qint64 size = qint64(e.status->st_size);
        if (size < minSize)
            return Walker::Action::descend;
        Candidate c;
        c.native = QByteArray::fromStdString(e.path());
        std::optional<QString> path = e.exactFilePath();
        // Moving the string out leaves the optional engaged, so has_value on the next line still
        // tells whether the text was exact.
        c.path = path ? std::move(*path) : e.filePath();
        c.textPath = path.has_value();
        c.size = size;
        // DuplicateRemoval compares this time to the millisecond with one it derives by the same
        // formula. Rounding differently here would make untouched files look changed.
        const qint64 ms = qint64(e.status->st_mtim.tv_sec) * 1000 + e.status->st_mtim.tv_nsec / 1'000'000;
        c.modified = QDateTime::fromMSecsSinceEpoch(ms);
        c.device = e.status->st_dev;
        c.inode = e.status->st_ino;
        candidates.append(std::move(c));
        // Every image tried uses a place, decoded or not.
        return qint64(candidates.size()) >= maxFiles ? Walker::Action::stop : Walker::Action::descend;
    });
    if (!walked)
        return {};

    // The list must not grow or be copied while the tasks run: they hold references into it.
    DuplicateSearch::runOnPool(candidates.size(), DuplicateSearch::threadCount(threads), [&](qsizetype i) {
        Candidate &c = candidates[i];
        const int fd = DuplicateSearch::openWalkedFile(c.native, c.device, c.inode);
        if (fd < 0)
            return;
        if (const auto hashed = hashOpenFile(fd)) {
            c.hash = hashed->hash;
            c.pixels = hashed->pixels;
        }
    });

    // Maps a position in hashes back to its candidate: when candidate 1 of 0 to 3 failed, hashed
    // is {0, 2, 3} and cluster member 1 means candidate 2.
    QList<qsizetype> hashed;
    QList<quint64> hashes;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (candidates[i].hash) {
            hashed.append(i);
            hashes.append(*candidates[i].hash);
        }
    }
    QList<Group> groups;
    for (const auto &members : cluster(hashes)) {
        if (members.size() < 2)
            continue;
        Group g;
        g.id = QUuid::createUuid();
        for (qsizetype m : members) {
            const Candidate &c = candidates[hashed[m]];
            DuplicateFile f;
            f.id = QUuid::createUuid();
            f.path = c.path;
            f.name = c.path.section(QLatin1Char('/'), -1);
            f.sizeBytes = c.size;
            f.modified = c.modified;
            f.device = quint64(c.device);
            f.inode = quint64(c.inode);
            // The removal takes these bytes as the path when the text does not name the file
            // exactly.
            if (!c.textPath)
                f.rawPath = c.native;
            // DuplicateKeeper prefers more pixels, so a picture of unknown size (0) loses to one
            // whose size is known.
            f.pixels = c.pixels;
            g.files.append(std::move(f));
        }
        groups.append(std::move(g));
    }
    sortByTotal(groups);
    return groups;
}

} // namespace SimilarFileFinder
