// The malware scan against a large digest database.
//
//   build/bench/bench_signature_database [folder] [--files 5000] [--megabytes 1024] [--lines 1000000]
//
// Generates (once; kept between runs) in the folder (default $TMPDIR/brinmoor-bench-signatures):
//  - home/Documents: a tree of `files` files of pseudo-random bytes, about `megabytes`
//    MB in all, 100 files a folder;
//  - db/bench.hsb and db/bench.hdb: `lines` digest signature lines in all ("digest:size:
//    name"), SHA-256 and MD5 half and half, with sizes drawn from the tree's range so
//    that many lines pass the size test; the digests of 10 files of the tree are among
//    them (5 by SHA-256, 5 by MD5).
// Then it times, each with its peak memory (VmHWM of /proc/self/status, reset before each
// part through /proc/self/clear_refs) above what the process held before:
//  1. the full malware scan of that home (its content-read limit bounds the files read),
//  2. the digests of every file of the tree and one pass over the databases,
// and, when clamscan is installed, `clamscan --no-summary -r -d db <tree>` over the same
// tree with the same databases (its peak from the child's resource usage). Prints the
// findings of each, which must name the 10 planted files.
#include "BenchSupport.h"
#include "modules/protection/MalwareScanner.h"
#include "modules/protection/SignatureDatabase.h"
#include "modules/protection/XProtect.h"
#include "engine/FileDigest.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int planted = 10;
constexpr qint64 maximumFileBytes = 8'000'000;

double seconds(QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

// kB of a line of /proc/self/status ("VmHWM", "VmRSS").
qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Starts a new peak: VmHWM falls back to the present resident size.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

QString hexOf(FileDigest::Algorithm algorithm, const QString &path)
{
    return QString::fromLatin1(FileDigest::ofFile(path, algorithm).value_or(QByteArray()).toHex());
}

void generate(const QString &root, int files, qint64 megabytes, qint64 lines)
{
    const QString tree = root + "/home/Documents";
    QDir().mkpath(tree);
    QDir().mkpath(root + "/db");
    Random random{0x9e3779b97f4a7c15ull};
    const qint64 averageBytes = megabytes * 1024 * 1024 / files;
    const qint64 largestBytes = std::min<qint64>(2 * averageBytes, maximumFileBytes);
    std::vector<quint64> block(64 * 1024 / 8);
    QStringList plantedFiles;
    for (int i = 0; i < files; ++i) {
        const QString folder = QStringLiteral("%1/d%2").arg(tree).arg(i / 100, 3, 10, QLatin1Char('0'));
        if (i % 100 == 0)
            QDir().mkpath(folder);
        const QString path = QStringLiteral("%1/file%2%3").arg(folder).arg(i).arg(i % 3 == 0 ? ".bin" : "");
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0)
            continue;
        qint64 left = 1 + qint64(random.next() % quint64(largestBytes));
        while (left > 0) {
            for (quint64 &word : block)
                word = random.next();
            const size_t n = size_t(std::min<qint64>(left, qint64(block.size() * 8)));
            if (!writeAll(fd, reinterpret_cast<const char *>(block.data()), n))
                break;
            left -= qint64(n);
        }
        ::close(fd);
        if (i % (files / planted) == 7 && plantedFiles.size() < planted)
            plantedFiles << path;
    }

    // The databases: random lines with the planted files' lines spread among them.
    for (const bool sha256 : {true, false}) {
        QFile db(root + (sha256 ? "/db/bench.hsb" : "/db/bench.hdb"));
        if (!db.open(QIODevice::WriteOnly))
            return;
        const qint64 count = sha256 ? lines - lines / 2 : lines / 2;
        const int own = planted / 2;
        QByteArray chunk;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 slot = count / own;
            if (i % slot == slot / 2 && i / slot < own) {
                const QString path = plantedFiles.value(int(i / slot) + (sha256 ? 0 : own));
                const auto algorithm = sha256 ? FileDigest::Algorithm::sha256 : FileDigest::Algorithm::md5;
                chunk += hexOf(algorithm, path).toLatin1() + ':' + QByteArray::number(QFileInfo(path).size())
                    + ":Bench.Planted-" + QByteArray::number(i) + '\n';
                continue;
            }
            QByteArray digest;
            for (int w = 0; w < (sha256 ? 4 : 2); ++w) {
                const quint64 v = random.next();
                digest += QByteArray(reinterpret_cast<const char *>(&v), 8);
            }
            chunk += digest.toHex() + ':' + QByteArray::number(1 + qint64(random.next() % quint64(largestBytes)))
                + ":Bench.Signature-" + QByteArray::number(i) + '\n';
            if (chunk.size() > 1024 * 1024) {
                db.write(chunk);
                chunk.clear();
            }
        }
        db.write(chunk);
    }
    QFile marker(root + "/.generated");
    if (marker.open(QIODevice::WriteOnly))
        marker.write("1");
}

QStringList treeFiles(const QString &tree)
{
    QStringList files;
    for (const QString &folder : QDir(tree).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        for (const QString &name : QDir(tree + '/' + folder).entryList(QDir::Files, QDir::Name))
            files << tree + '/' + folder + '/' + name;
    }
    return files;
}

// What a scan may add to the program's memory.
constexpr qint64 addedLimitKilobytes = 50 * 1024;

void report(const char *label, double time, qint64 peakKilobytes, qint64 baseKilobytes, qsizetype findings)
{
    std::printf("%-44s %8.2f s   peak %7.1f MB (added %6.1f MB)   %lld findings\n", label, time,
                double(peakKilobytes) / 1024.0, double(peakKilobytes - baseKilobytes) / 1024.0,
                static_cast<long long>(findings));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto option = [&](const QString &name, qint64 fallback) { return takeOption(args, name, fallback); };
    const int files = int(option(QStringLiteral("--files"), 5000));
    const qint64 megabytes = option(QStringLiteral("--megabytes"), 1024);
    const qint64 lines = option(QStringLiteral("--lines"), 1'000'000);
    const QString root = args.value(0, QDir::tempPath() + "/brinmoor-bench-signatures");

    if (!QFile::exists(root + "/.generated")) {
        std::printf("generating %d files (%lld MB) and %lld database lines in %s …\n", files,
                    static_cast<long long>(megabytes), static_cast<long long>(lines), qPrintable(root));
        std::fflush(stdout);
        generate(root, files, megabytes, lines);
    }
    const QString home = root + "/home";
    const QString tree = home + "/Documents";
    const QString databases = root + "/db";
    QDir().mkpath(root + "/system");

    // Only the generated home, no rule files, no system folders: the databases alone.
    Folders::setHomeOverride(home);
    MalwareScanner::setSystemRoot(root + "/system");
    XProtect::setRulePaths({});
    XProtect::setRuleFolders({});
    SignatureDatabase::setFolder(databases);
    (void)XProtect::rules();

    // 1. The full scan, as the Protection screen runs it.
    resetPeak();
    qint64 base = statusKilobytes("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const MalwareScanReport scan = MalwareScanner::scan(MalwareScanScope::full);
    const double scanTime = seconds(timer);
    const qint64 scanAdded = statusKilobytes("VmHWM") - base;
    report("full scan (content-read limit applies)", scanTime, statusKilobytes("VmHWM"), base, scan.findings.size());
    std::printf("    %lld files examined, %lld read, %lld database lines\n",
                static_cast<long long>(scan.filesExamined), static_cast<long long>(scan.contentScanned),
                static_cast<long long>(scan.databaseLines));

    // 2. Every file of the tree against the databases.
    const QStringList all = treeFiles(tree);
    resetPeak();
    base = statusKilobytes("VmRSS");
    timer.restart();
    SignatureDatabase::Lookup lookup;
    for (const QString &path : all)
        lookup.addFile(path, maximumFileBytes);
    const double digestTime = seconds(timer);
    const QList<SignatureDatabase::Match> matches = lookup.run(SignatureDatabase::databaseFiles(databases));
    const double lookupTime = seconds(timer);
    const qint64 lookupAdded = statusKilobytes("VmHWM") - base;
    report("every file: digests + one database pass", lookupTime, statusKilobytes("VmHWM"), base, matches.size());
    std::printf("    %lld files, digests %.2f s, database pass %.2f s, %lld lines read\n",
                static_cast<long long>(lookup.size()), digestTime, lookupTime - digestTime,
                static_cast<long long>(lookup.status().linesRead));
    std::printf("    added memory %s the 50 MB limit\n",
                std::max(scanAdded, lookupAdded) < addedLimitKilobytes ? "within" : "ABOVE");

    // The peer, over the same tree with the same databases.
    const QString clamscan = QStandardPaths::findExecutable(QStringLiteral("clamscan"));
    if (clamscan.isEmpty()) {
        std::printf("%-44s not installed\n", "clamscan --no-summary -r -d db tree");
        return 0;
    }
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    timer.restart();
    peer.start(clamscan, {QStringLiteral("--no-summary"), QStringLiteral("-r"), QStringLiteral("-d"), databases, tree});
    peer.waitForFinished(-1);
    const double peerTime = seconds(timer);
    struct rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    const qsizetype peerFindings = peer.readAll().count(" FOUND\n");
    report("clamscan --no-summary -r -d db tree", peerTime, usage.ru_maxrss, 0, peerFindings);
    return 0;
}
