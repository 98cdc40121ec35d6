// The size walk and the junk scan over a large generated tree.
//
//   build/bench/bench_scan_walk [folder] [--files N] [--runs R] [--cold IMAGE]
//
// Generates (once; kept between runs) a home-folder-like tree of about 200,000 files in
// nested folders, with a few large sparse files, hidden files and folders, and symbolic
// links. Then:
//  - times FileScanner::allocatedSize of the root, on every core and on one thread,
//    against `du -sB1`, `find … -printf '%b'`, gdu and ncdu on the same tree (hidden
//    entries left out wherever the tool can leave them out) and prints the ratios (below
//    1: ours is faster); checks that its byte total equals find's total of the
//    non-hidden regular files. A tool that is not installed prints "not installed";
//  - times the junk-category scan of the tree (as the home folder) with 1, 2, 4 and 8
//    measuring threads and prints the speed-up over one thread (medians of at least
//    five runs each).
// By default every run is warm (the tree in the page cache). With --cold IMAGE the
// folder must be the mount point of the file-system image IMAGE (a loop mount, made by
// root); before every timed run of every tool it is unmounted and mounted again, so
// that each starts with nothing of the tree cached.
#include "BenchTree.h"
#include "engine/FileScanner.h"
#include "engine/ScanActivity.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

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

// Unmounts and mounts the image again: nothing of the tree stays cached.
bool remount(const QString &image, const QString &mountPoint)
{
    if (image.isEmpty())
        return true;
    QProcess::execute("sync", {});
    if (QProcess::execute("umount", {mountPoint}) != 0)
        return false;
    return QProcess::execute("mount", {"-o", "loop", image, mountPoint}) == 0;
}

bool installed(const QString &program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

struct Tool
{
    QString label;
    QString program;
    QStringList arguments;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString root = QDir::tempPath() + "/brinmoor-bench-tree";
    QString coldImage;
    int files = 200000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--files" && i + 1 < args.size())
            files = args[++i].toInt();
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--cold" && i + 1 < args.size())
            coldImage = QFileInfo(args[++i]).absoluteFilePath();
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
    if (!coldImage.isEmpty() && !remount(coldImage, root)) {
        std::printf("cannot mount %s on %s again (root, and a loop image mounted there, are needed)\n",
                    qPrintable(coldImage), qPrintable(root));
        return 2;
    }

    const QStringList findArgs = {root, "-name", ".*", "-prune", "-o", "-type", "f", "-printf", "%b\\n"};
    const QList<Tool> tools = {
        {"du -sB1", "du", {"-sB1", root}},
        {"find -printf %b", "find", findArgs},
        // gdu leaves out hidden folders (-H), not hidden files: a few more stats on its side.
        {"gdu -npsH", "gdu", {"-n", "-p", "-s", "-H", "--no-prefix", root}},
        {"ncdu --exclude .*", "ncdu", {"-0", "-x", "--exclude", ".*", "-o", "/dev/null", root}},
    };

    // Warm the cache once with each tool (a cold run starts afresh anyway).
    FileScanner::allocatedSize(root, true);
    const QByteArray findOut = run("find", findArgs);
    qint64 findBytes = 0;
    for (const QByteArray &line : findOut.split('\n'))
        findBytes += line.toLongLong() * 512;
    for (const Tool &tool : tools) {
        if (installed(tool.program))
            run(tool.program, tool.arguments);
    }

    std::vector<double> ours, single, guarded;
    std::vector<std::vector<double>> theirs(tools.size());
    qint64 total = 0;
    qint64 singleTotal = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        remount(coldImage, root);
        t.start();
        total = FileScanner::allocatedSize(root, true);
        ours.push_back(seconds(t));
        remount(coldImage, root);
        t.restart();
        singleTotal = FileScanner::allocatedSize(root, true, nullptr, 1);
        single.push_back(seconds(t));
        remount(coldImage, root);
        t.restart();
        FileScanner::allocatedSize(root, false);
        guarded.push_back(seconds(t));
        for (qsizetype i = 0; i < tools.size(); ++i) {
            if (!installed(tools[i].program))
                continue;
            remount(coldImage, root);
            t.restart();
            run(tools[i].program, tools[i].arguments);
            theirs[size_t(i)].push_back(seconds(t));
        }
    }
    const double mine = median(ours);
    std::printf("\nsize walk of %s (median of %d %s runs, %d threads)\n", qPrintable(root), runs,
                coldImage.isEmpty() ? "warm" : "cold", std::min(QThread::idealThreadCount(), DirectoryWalker::maximumWalkThreads));
    std::printf("  allocatedSize            %.3f s  total %lld bytes\n", mine, (long long)total);
    std::printf("  allocatedSize, 1 thread  %.3f s  total %lld bytes\n", median(single), (long long)singleTotal);
    std::printf("  allocatedSize (guarded)  %.3f s\n", median(guarded));
    for (qsizetype i = 0; i < tools.size(); ++i) {
        if (theirs[size_t(i)].empty()) {
            std::printf("  %-24s not installed\n", qPrintable(tools[i].label));
            continue;
        }
        const double m = median(theirs[size_t(i)]);
        std::printf("  %-24s %.3f s   ratio %.2f (1 thread: %.2f)\n", qPrintable(tools[i].label), m, mine / m,
                    median(single) / m);
    }
    std::printf("  find's total             %lld bytes  %s\n", (long long)findBytes,
                total == findBytes && singleTotal == findBytes ? "same total" : "TOTALS DIFFER");

    // The junk scan of the tree as the home folder.
    Folders::setHomeOverride(root);
    const int scanRuns = std::max(5, runs) | 1; // odd, so that the median is one real run
    std::printf("\njunk scan of the tree as the home folder (median of %d runs)\n", scanRuns);
    double one = 0;
    for (int threads : {1, 2, 4, 8}) {
        std::vector<double> times;
        qsizetype items = 0;
        for (int r = 0; r < scanRuns; ++r) {
            remount(coldImage, root);
            QElapsedTimer t;
            t.start();
            items = FileScanner::scanBlocking(std::nullopt, threads).size();
            times.push_back(seconds(t));
        }
        const double m = median(times);
        if (threads == 1)
            one = m;
        std::printf("  %d thread%s  %.3f s  %lld items  speed-up %.2f\n", threads, threads == 1 ? " " : "s", m,
                    (long long)items, one / m);
    }
    Folders::setHomeOverride({});
    return total == findBytes && singleTotal == findBytes ? 0 : 1;
}
