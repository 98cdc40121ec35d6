// The size walk and the junk scan over a large generated tree.
//
//   build/bench/bench_scan_walk [folder] [--files N] [--runs R]
//
// Generates (once; kept between runs) a home-folder-like tree of about 200,000 files in
// nested folders, with a few large sparse files, hidden files and folders, and symbolic
// links. Then, with a warm cache:
//  - times FileScanner::allocatedSize of the root (single-threaded) against
//    `du -sB1` (allocated size, du's default) and `find … -printf '%b'` on the same tree and prints the ratios, and
//    checks that its byte total equals find's total of the non-hidden regular files;
//  - times the junk-category scan of the tree (as the home folder) with 1, 2, 4 and 8
//    measuring threads and prints the speed-up over one thread.
#include "engine/FileScanner.h"
#include "engine/ScanActivity.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

void writeFile(const QString &path, int size)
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

void generate(const QString &root, int files)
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

double seconds(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString root = QDir::tempPath() + "/brinmoor-bench-tree";
    int files = 200000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--files" && i + 1 < args.size())
            files = args[++i].toInt();
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else
            root = QDir(args[i]).absolutePath();
    }
    if (!QFile::exists(root + "/.generated")) {
        std::printf("generating %d files under %s …\n", files, qPrintable(root));
        std::fflush(stdout);
        QElapsedTimer t;
        t.start();
        generate(root, files);
        std::printf("generated in %.1f s\n", seconds(t));
    }

    // Warm the cache once with each tool.
    FileScanner::allocatedSize(root, true);
    run("du", {"-sB1", root});
    const QByteArray findOut = run("find", {root, "-name", ".*", "-prune", "-o", "-type", "f", "-printf", "%b\\n"});
    qint64 findBytes = 0;
    for (const QByteArray &line : findOut.split('\n'))
        findBytes += line.toLongLong() * 512;

    std::vector<double> ours, du, find;
    qint64 total = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        total = FileScanner::allocatedSize(root, true);
        ours.push_back(seconds(t));
        t.restart();
        run("du", {"-sB1", root});
        du.push_back(seconds(t));
        t.restart();
        run("find", {root, "-name", ".*", "-prune", "-o", "-type", "f", "-printf", "%b\\n"});
        find.push_back(seconds(t));
    }
    std::vector<double> guarded;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        FileScanner::allocatedSize(root, false);
        guarded.push_back(seconds(t));
    }
    std::printf("\nsize walk of %s (median of %d warm runs)\n", qPrintable(root), runs);
    std::printf("  allocatedSize            %.3f s  total %lld bytes\n", median(ours), (long long)total);
    std::printf("  allocatedSize (guarded)  %.3f s\n", median(guarded));
    std::printf("  du -sB1                  %.3f s   ratio %.2f\n", median(du), median(ours) / median(du));
    std::printf("  find -printf %%b          %.3f s   ratio %.2f  total %lld bytes  %s\n", median(find),
                median(ours) / median(find), (long long)findBytes, total == findBytes ? "same total" : "TOTALS DIFFER");

    // The junk scan of the tree as the home folder.
    Folders::setHomeOverride(root);
    std::printf("\njunk scan of the tree as the home folder\n");
    double single = 0;
    for (int threads : {1, 2, 4, 8}) {
        std::vector<double> times;
        qsizetype items = 0;
        for (int r = 0; r < std::max(1, runs / 2); ++r) {
            QElapsedTimer t;
            t.start();
            items = FileScanner::scanBlocking(std::nullopt, threads).size();
            times.push_back(seconds(t));
        }
        const double m = median(times);
        if (threads == 1)
            single = m;
        std::printf("  %d thread%s  %.3f s  %lld items  speed-up %.2f\n", threads, threads == 1 ? " " : "s", m,
                    (long long)items, single / m);
    }
    Folders::setHomeOverride({});
    return total == findBytes ? 0 : 1;
}
