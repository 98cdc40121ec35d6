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
