#pragma once

// The generated home-folder-like tree the walk benchmarks share: about `files` files in
// nested folders, a few large sparse files, hidden files and folders, and symbolic
// links. generate() writes ".generated" last; a tree holding it is reused.
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

inline void writeFile(const QString &path, int size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return;
    static const std::vector<char> data(64 * 1024, 'b');
    for (int left = size; left > 0;) {
        const int n = std::min(left, int(data.size()));
        if (::write(fd, data.data(), size_t(n)) != n)
            break;
        left -= n;
    }
    ::close(fd);
}

inline void generate(const QString &root, int files)
{
    QDir().mkpath(root);
    int made = 0;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    const QStringList tops = {"Library/Caches", "Library/Logs", "Library/Developer", ".cache", "Projects", "Downloads"};
    for (int app = 0; made < files; ++app) {
        const QString top = tops.at(app % tops.size());
        const QString appDir = QStringLiteral("%1/%2/app%3").arg(root, top).arg(app);
        // Nested folders three levels deep, ~40 files per leaf folder.
        for (int a = 0; a < 5 && made < files; ++a) {
            for (int b = 0; b < 5 && made < files; ++b) {
                const QString dir = QStringLiteral("%1/a%2/b%3").arg(appDir).arg(a).arg(b);
                QDir().mkpath(dir);
                for (int f = 0; f < 40 && made < files; ++f, ++made)
                    writeFile(QStringLiteral("%1/f%2.dat").arg(dir).arg(f), int(next() % 6000));
                if (b == 0) {
                    QDir().mkpath(dir + "/.git/objects");
                    writeFile(dir + "/.git/objects/pack", 20000);
                    writeFile(dir + "/.DS_Store", 6000);
                    ::symlink("../b1", QFile::encodeName(dir + "/link-to-sibling").constData());
                    ::symlink("f0.dat", QFile::encodeName(dir + "/link-to-file").constData());
                }
            }
        }
        if (app % 97 == 0) {
            // A large sparse file: 2 GB logical, a few blocks written.
            const QString sparse = appDir + "/disk.img";
            const int fd = ::open(QFile::encodeName(sparse).constData(), O_CREAT | O_WRONLY, 0644);
            if (fd >= 0) {
                if (::ftruncate(fd, 2LL * 1024 * 1024 * 1024) == 0 && ::pwrite(fd, "x", 1, 1024 * 1024) == 1) {
                }
                ::close(fd);
            }
        }
    }
    writeFile(root + "/.generated", 1);
}

} // namespace

// Trees for the duplicate search that look like a home's files rather than a few large
// ones. Both are made of files whose bytes follow from a seed, so copies are written
// with the same seed; generateMixed()/generateSmall() write ".generated" last and a tree
// holding it is reused.
namespace {

// Writes `size` bytes of the stream of `seed`; `middle` (when set) replaces the byte
// halfway, `last` the last one: same-size files alike everywhere else.
inline void writeSeeded(const QString &path, qint64 size, quint64 seed, char middle = 0, char last = 0)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return;
    static thread_local std::vector<quint64> block(8192); // 64 KiB
    quint64 x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (qint64 written = 0; written < size;) {
        for (auto &w : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        char *bytes = reinterpret_cast<char *>(block.data());
        const qint64 n = std::min<qint64>(qint64(block.size() * sizeof(quint64)), size - written);
        if (middle && written <= size / 2 && size / 2 < written + n)
            bytes[size / 2 - written] = middle;
        if (last && written + n == size)
            bytes[n - 1] = last;
        if (::write(fd, bytes, size_t(n)) != n)
            break;
        written += n;
    }
    ::close(fd);
}

// The folder for the index-th file of a home-like tree: ~40 files a folder, three levels.
inline QString homeLikeFolder(const QString &root, int index)
{
    static const char *const tops[] = {"Documents", "Pictures", "Downloads", "Projects", "Music", "Desktop"};
    const int folder = index / 40;
    return QStringLiteral("%1/%2/p%3/q%4").arg(root, QLatin1String(tops[folder % 6])).arg(folder / 6 % 25).arg(folder / 150);
}

// Writes about `files` files below `root` whose sizes come from `sizeOf`: one in ten
// slots a set of 2 to 4 copies, one in twenty a same-size decoy pair that differs in
// the middle only, one in fifty a pair that differs in its last byte only, one in fifty
// a file with a second name (hard link); the rest unique content (many sharing sizes).
template<typename SizeOf>
void generateDuplicateTree(const QString &root, int files, SizeOf sizeOf)
{
    quint64 state = 0x2545F4914F6CDD1Dull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    QString madeFolder;
    auto pathFor = [&](int index, const char *suffix) {
        const QString dir = homeLikeFolder(root, index);
        if (dir != madeFolder) {
            QDir().mkpath(dir);
            madeFolder = dir;
        }
        return QStringLiteral("%1/f%2%3").arg(dir).arg(index).arg(QLatin1String(suffix));
    };
    for (int made = 0; made < files;) {
        const quint64 pick = next() % 100;
        const qint64 size = sizeOf(next());
        const quint64 seed = next();
        if (pick < 10) {
            const int copies = 2 + int(next() % 3);
            for (int c = 0; c < copies; ++c, ++made)
                writeSeeded(pathFor(made, ".copy"), size, seed);
        } else if (pick < 15) {
            writeSeeded(pathFor(made++, ".mid"), size, seed);
            writeSeeded(pathFor(made++, ".mid"), size, seed, size > 1 ? 'M' : 0);
        } else if (pick < 17) {
            writeSeeded(pathFor(made++, ".end"), size, seed, 0, 'E');
            writeSeeded(pathFor(made++, ".end"), size, seed, 0, 'F');
        } else if (pick < 19) {
            const QString first = pathFor(made++, ".linked");
            writeSeeded(first, size, seed);
            ::link(QFile::encodeName(first).constData(), QFile::encodeName(pathFor(made++, ".link")).constData());
        } else {
            writeSeeded(pathFor(made++, ".dat"), size, seed);
        }
    }
    writeFile(root + "/.generated", 1);
}

// About `files` files of mixed sizes, ~110 KB on average (20,000 files: ~2.2 GB): most
// below 16 KB, a quarter up to 256 KB, a few of megabytes.
inline void generateMixed(const QString &root, int files)
{
    generateDuplicateTree(root, files, [](quint64 r) -> qint64 {
        const quint64 band = r % 1000;
        r /= 1000;
        if (band < 700)
            return 1 + qint64(r % (16 * 1024));
        if (band < 950)
            return 16 * 1024 + qint64(r % (240 * 1024));
        if (band < 995)
            return 256 * 1024 + qint64(r % (1792 * 1024));
        return 2 * 1024 * 1024 + qint64(r % (4 * 1024 * 1024));
    });
}

// About `files` small files, 1 byte to 8 KB (200,000 files: ~800 MB).
inline void generateSmall(const QString &root, int files)
{
    generateDuplicateTree(root, files, [](quint64 r) -> qint64 { return 1 + qint64(r % 8192); });
}

} // namespace
