// Darud Orod's top-level measurement against du on the walk benchmarks' tree.
//
//   build/bench/bench_darud_orod [folder] [--files N] [--runs R]
//
// Uses (or generates once) the tree of bench_scan_walk, then times the listing and
// measuring of the tree's root as Darud Orod does it (every child of the root, hidden
// ones included, each measured as du counts it) beside `du -sB1` on the same path, in
// the same run, and prints the median times and their ratio (below 1: ours is faster).
// It checks that the level's total equals du's less what du counts and the level does
// not: the root folder's own blocks, and the blocks of the symbolic links among the
// root's children (the level lists no links; a link with a long target takes a block)
// (the tree holds no protected location).
#include "BenchTree.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray output(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
}

// The bytes du counts below `root` that the level does not: the root folder's own
// blocks and those of the symbolic links directly inside it.
qint64 leftOutOfTheLevel(const QString &root)
{
    const QByteArray path = QFile::encodeName(root);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return 0;
    qint64 bytes = qint64(st.st_blocks) * 512;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return bytes;
    while (const dirent *d = ::readdir(dir)) {
        struct stat child;
        if (::fstatat(::dirfd(dir), d->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(child.st_mode))
            bytes += qint64(child.st_blocks) * 512;
    }
    ::closedir(dir);
    return bytes;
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
        generate(root, files);
    }

    const QStringList duArgs = {"-sB1", root};
    // Warm both once.
    DarudOrodViewModel::children(root);
    const qint64 duBytes = output("du", duArgs).split('\t').value(0).trimmed().toLongLong();

    std::vector<double> ours, du;
    qint64 level = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        const QList<DiskEntry> entries = DarudOrodViewModel::children(root);
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        level = 0;
        for (const DiskEntry &e : entries)
            level += e.sizeBytes;
        t.restart();
        output("du", duArgs);
        du.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // What du adds and the level leaves out: the root's own blocks and its links'.
    const qint64 folderBytes = leftOutOfTheLevel(root);

    const double oursMs = medianOf(ours), duMs = medianOf(du);
    std::printf("level of %s: %lld bytes\n", qPrintable(root), static_cast<long long>(level));
    std::printf("Darud Orod top level   %9.1f ms\n", oursMs);
    std::printf("du -sB1                %9.1f ms   ratio %.2f\n", duMs, oursMs / duMs);
    const qint64 duFiles = duBytes - folderBytes;
    std::printf("du total %lld, less the root and its links %lld: %lld — %s\n", static_cast<long long>(duBytes),
                static_cast<long long>(folderBytes), static_cast<long long>(duFiles),
                duFiles == level ? "equal" : "DIFFERENT");
    return duFiles == level ? 0 : 1;
}
