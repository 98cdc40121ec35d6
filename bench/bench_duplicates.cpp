// The duplicate and similar-image finders over a generated tree.
//
//   build/bench/bench_duplicates [folder] [--files N] [--runs R] [--images N] [--exact-only] [--cold]
//                                [--tree large|mixed|small]
//
// --tree mixed and --tree small search trees like a home's instead (BenchTree.h, no
// size floor: every file of at least one byte is a candidate, as jdupes takes them):
// mixed sizes, ~110 KB on average (--files 20000 makes ~2.2 GB), or files of 1 byte to
// 8 KB; both with copies, same-size decoys that differ in the middle or the last byte
// and hard links. The rest of this text is about the default, --tree large.
//
// Generates once (kept between runs) under $TMPDIR/brinmoor-bench-dups, or the folder
// given, a tree without hidden entries or packages of about N files (2000 by default)
// of at least 1 MB: groups of 2 to 4 copies, same-size files that differ in their first
// block, only in their last byte or only in the middle, hard links, and a few files of
// hundreds of MB; beside them about 9 N small files below the 1 MB floor. Then, warm
// (one untimed pass first), it runs findDuplicates without a file cap on one thread and
// on its default threads, each in a process of its own, beside jdupes, rdfind and
// fdupes on the same tree, and prints for each the medians of R runs of the wall time,
// the CPU time (user + system) and the peak memory (the largest resident set) of the
// whole process, and our ratios to each (below 1: ours is less). Ours is
// bench_duplicates_child beside this program: the finder with Qt Core alone. Every
// tool runs under /usr/bin/time, which reports the tool's own peak (a process forked
// from this large one and then replaced by the tool would keep this one's resident set
// as its high-water mark); wall and CPU time are those of /usr/bin/time with the tool
// (it adds about a millisecond). Ours also shows the finder's own memory: its peak
// less the resident set the process had when main() began (libraries and static data).
// A tool that is missing prints "not installed". It checks that our groups, as sets of
// paths, equal jdupes's. With --cold, every run of the duplicate search starts with the tree's files
// dropped from the page cache (theirs only). Unless --exact-only, it also prints the SHA-256 throughput on one 1 GB file
// beside sha256sum, and times the similar-image search of N JPEGs (2000 by default)
// beside findimagedupes (time only: its fingerprint differs).
#include "BenchTree.h"
#include "engine/FileDigest.h"
#include "modules/diskspace/duplicates/DuplicateFinder.h"
#include "modules/diskspace/duplicates/SimilarFileFinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Writes `size` bytes whose content is fixed by `seed`; `tail` (when set) replaces the
// last byte, `head` the first and `middle` the one halfway.
void writeFile(const QString &path, qint64 size, quint32 seed, char head = 0, char tail = 0, char middle = 0)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return;
    std::vector<char> block(size_t(std::min<qint64>(size, 1 << 20)));
    quint32 x = seed * 2654435761u + 1;
    for (auto &c : block) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    qint64 written = 0;
    while (written < size) {
        const qint64 n = std::min<qint64>(qint64(block.size()), size - written);
        std::vector<char> chunk(block.begin(), block.begin() + n);
        if (written == 0 && head)
            chunk[0] = head;
        if (written + n == size && tail)
            chunk[size_t(n - 1)] = tail;
        // Each chunk differs from the last, so a file is not one block repeated.
        chunk[size_t(n / 2)] = char(written >> 20);
        if (middle && written <= size / 2 && size / 2 < written + n)
            chunk[size_t(size / 2 - written)] = middle;
        if (::write(fd, chunk.data(), size_t(n)) != n)
            break;
        written += n;
    }
    ::close(fd);
}

void generateLarge(const QString &root, int files)
{
    QDir().mkpath(root);
    quint32 seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    int made = 0;
    int group = 0;
    while (made < files) {
        const QString dir = QStringLiteral("%1/d%2/e%3").arg(root).arg(group % 20).arg(group % 7);
        QDir().mkpath(dir);
        const qint64 size = 1'000'000 + qint64(next() % 1'000'000);
        const int kind = group % 6;
        if (kind <= 2) { // 2 to 4 copies
            const int copies = 2 + kind;
            for (int c = 0; c < copies; ++c)
                writeFile(QStringLiteral("%1/g%2-c%3.bin").arg(dir).arg(group).arg(c), size, quint32(group));
            made += copies;
        } else if (kind == 3) { // same size, another first block
            writeFile(QStringLiteral("%1/g%2-a.bin").arg(dir).arg(group), size, quint32(group), 'A');
            writeFile(QStringLiteral("%1/g%2-b.bin").arg(dir).arg(group), size, quint32(group), 'B');
            made += 2;
        } else if (kind == 4) { // same size, only the last byte or only a middle one differs
            const char middle = group % 12 == 4 ? 'm' : 0;
            writeFile(QStringLiteral("%1/g%2-a.bin").arg(dir).arg(group), size, quint32(group), 0, middle ? 0 : 'y',
                      middle);
            writeFile(QStringLiteral("%1/g%2-b.bin").arg(dir).arg(group), size, quint32(group), 0, middle ? 0 : 'z');
            made += 2;
        } else { // a file and a hard link to it, and one unique file
            const QString a = QStringLiteral("%1/g%2-a.bin").arg(dir).arg(group);
            writeFile(a, size, quint32(group));
            ::link(QFile::encodeName(a).constData(),
                   QFile::encodeName(QStringLiteral("%1/g%2-link.bin").arg(dir)).constData());
            writeFile(QStringLiteral("%1/g%2-u.bin").arg(dir).arg(group), size + 1, quint32(group) + 99999);
            made += 3;
        }
        // Small files below the floor: walked over, never read.
        for (int small = 0; small < 24; ++small)
            writeFile(QStringLiteral("%1/g%2-s%3.txt").arg(dir).arg(group).arg(small), 1000 + qint64(next() % 60'000),
                      next());
        ++group;
    }
    QDir().mkpath(root + "/big");
    writeFile(root + "/big/video-a.mov", 400'000'000, 1);
    writeFile(root + "/big/video-b.mov", 400'000'000, 1);
    writeFile(root + "/big/disk.img", 300'000'000, 2);
    writeFile(root + "/big/disk-other.img", 300'000'000, 3);
}

void generateImages(const QString &root, int count)
{
    QDir().mkpath(root);
    for (int i = 0; i < count; ++i) {
        QImage image(1600, 1200, QImage::Format_RGB32);
        QPainter p(&image);
        const int base = i / 3; // every three images share one picture, in other sizes
        QLinearGradient g(0, 0, 1600, 1200);
        g.setColorAt(0, QColor::fromHsv((base * 37) % 360, 200, 230));
        g.setColorAt(1, QColor::fromHsv((base * 91) % 360, 120, 60));
        p.fillRect(image.rect(), g);
        p.setBrush(QColor::fromHsv((base * 53) % 360, 255, 255));
        p.drawEllipse(QPoint(200 + (base * 97) % 1200, 200 + (base * 61) % 800), 180, 140);
        p.end();
        const QImage out = i % 3 == 0 ? image : image.scaled(1600 - (i % 3) * 300, 1200 - (i % 3) * 225);
        out.save(QStringLiteral("%1/img%2.jpg").arg(root).arg(i), "JPEG", 85);
    }
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool installed(const QString &tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

// Runs a tool to its end; the seconds it took, or a negative number when it failed.
double timeTool(const QString &tool, const QStringList &args, const QString &cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(tool, args);
    if (!p.waitForFinished(-1))
        return -1;
    const double s = t.nsecsElapsed() / 1e9;
    return p.exitStatus() == QProcess::NormalExit ? s : -1;
}

double timeOurs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e9;
}

// What one process took: wall seconds, CPU seconds (user + system) and its peak
// resident set in KiB (the kernel's high-water mark, as /usr/bin/time reports it).
struct Usage
{
    double wall = -1;
    double cpu = 0;
    double peakKiB = 0;
    double startKiB = 0; // ours: the resident set when main() began (libraries, static data)
};

double seconds(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

const char timeProgram[] = "/usr/bin/time";

// Runs `program` in `cwd` under /usr/bin/time with its output to `outputPath` (none:
// thrown away) and waits for it; a negative wall time when it could not run or failed.
// The peak is the one /usr/bin/time reports for the program alone.
Usage runMeasured(const QString &program, const QStringList &args, const QString &cwd,
                  const QString &outputPath = {})
{
    const QString timeFile = QDir(cwd).filePath(QStringLiteral("time.txt"));
    QFile::remove(timeFile);
    std::vector<QByteArray> bytes{timeProgram, "-o", QFile::encodeName(timeFile), "-f", "%M",
                                  QFile::encodeName(program)};
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = QFile::encodeName(cwd);
    const QByteArray out = outputPath.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputPath);

    timespec start{}, end{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (fd < 0 || null < 0 || ::chdir(dir.constData()) != 0 || ::dup2(fd, 1) < 0 || ::dup2(null, 2) < 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage ru{};
    if (::wait4(pid, &status, 0, &ru) != pid)
        return {};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    Usage u;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        u.wall = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    // /usr/bin/time has waited for the program, so its figures hold the program's.
    u.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    QFile report(timeFile);
    const QList<QByteArray> lines =
        report.open(QIODevice::ReadOnly) ? report.readAll().trimmed().split('\n') : QList<QByteArray>();
    bool ok = false;
    u.peakKiB = lines.isEmpty() ? 0 : lines.last().trimmed().toDouble(&ok);
    if (!ok)
        u.wall = -1;
    return u;
}

// With --cold: the folder whose files are dropped from the page cache before each run.
QString coldTree;

// Drops the files below `root` from the page cache (their pages only: the rest of the
// machine keeps its cache), so that the next run reads them from the disk.
void dropFromCache(const QString &root)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The medians of `runs` measured runs after one untimed one (warm), or of `runs` runs
// each after dropping the tree from the cache (--cold); the first run's output goes to
// outputPath.
// `ours`: the program is our child, which writes its starting resident set to a file
// named after its last argument.
Usage measure(int runs, const QString &program, const QStringList &args, const QString &cwd,
              const QString &outputPath = {}, bool ours = false)
{
    if (!coldTree.isEmpty())
        dropFromCache(coldTree);
    if (runMeasured(program, args, cwd, outputPath).wall < 0)
        return {};
    std::vector<double> wall, cpu, peak, start;
    for (int r = 0; r < runs; ++r) {
        const QString startFile = QDir(cwd).filePath(QStringLiteral("start-rss"));
        if (!coldTree.isEmpty())
            dropFromCache(coldTree);
        const Usage u = runMeasured(program, ours ? args + QStringList{startFile} : args, cwd);
        if (u.wall < 0)
            return {};
        wall.push_back(u.wall);
        cpu.push_back(u.cpu);
        peak.push_back(u.peakKiB);
        QFile f(startFile);
        if (ours && f.open(QIODevice::ReadOnly))
            start.push_back(f.readAll().trimmed().toDouble());
    }
    return Usage{median(wall), median(cpu), median(peak), median(start)};
}

void printUsage(const char *name, const Usage &u)
{
    if (u.wall < 0)
        std::printf("  %-22s  failed\n", name);
    else if (u.startKiB > 0)
        std::printf("  %-22s  %8.3f  %8.3f  %9.1f  %9.1f\n", name, u.wall, u.cpu, u.peakKiB / 1024.0,
                    (u.peakKiB - u.startKiB) / 1024.0);
    else
        std::printf("  %-22s  %8.3f  %8.3f  %9.1f\n", name, u.wall, u.cpu, u.peakKiB / 1024.0);
}

using GroupSet = QSet<QStringList>;

// jdupes and fdupes print each group's paths one a line, groups apart by an empty line.
GroupSet toolGroups(const QByteArray &output)
{
    GroupSet out;
    QStringList current;
    for (const QByteArray &line : output.split('\n')) {
        if (line.isEmpty()) {
            if (current.size() > 1) {
                current.sort();
                out.insert(current);
            }
            current.clear();
        } else {
            current << QFile::decodeName(line);
        }
    }
    if (current.size() > 1) {
        current.sort();
        out.insert(current);
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    // Images are drawn and decoded without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString root = QDir::tempPath() + "/brinmoor-bench-dups";
    int files = 2000;
    int runs = 3;
    int images = 2000;
    bool exactOnly = false;
    bool cold = false;
    QString treeKind = QStringLiteral("large");
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--files" && i + 1 < args.size())
            files = args[++i].toInt();
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--images" && i + 1 < args.size())
            images = args[++i].toInt();
        else if (args[i] == "--exact-only")
            exactOnly = true;
        else if (args[i] == "--cold")
            cold = true;
        else if (args[i] == "--tree" && i + 1 < args.size())
            treeKind = args[++i];
        else if (!args[i].startsWith("--"))
            root = args[i];
    }
    const QString tree = treeKind == "large" ? root + "/tree" : QStringLiteral("%1/%2-%3").arg(root, treeKind).arg(files);
    const QString pictures = root + "/pictures";
    if (treeKind != "large" && treeKind != "mixed" && treeKind != "small") {
        std::printf("--tree takes large, mixed or small\n");
        return 2;
    }
    // The large tree has a floor of 1 MB; the home-like ones take every non-empty file.
    const qint64 minSize = treeKind == "large" ? 1'000'000 : 1;
    if (!QFileInfo::exists(tree + (treeKind == "large" ? QString() : QStringLiteral("/.generated")))) {
        std::printf("generating %d files under %s…\n", files, qPrintable(tree));
        if (treeKind == "mixed")
            generateMixed(tree, files);
        else if (treeKind == "small")
            generateSmall(tree, files);
        else
            generateLarge(tree, files);
    }
    if (!exactOnly && !QFileInfo::exists(pictures)) {
        std::printf("generating %d JPEGs under %s…\n", images, qPrintable(pictures));
        generateImages(pictures, images);
    }
    QTemporaryDir scratch;
    const qint64 noCap = std::numeric_limits<qint64>::max();

    // Every tool in a process of its own, warm (one untimed run first) or cold.
    if (cold)
        coldTree = tree;
    if (!QFileInfo(QString::fromLatin1(timeProgram)).isExecutable()) {
        std::printf("%s is needed to measure each tool's own peak memory\n", timeProgram);
        return 1;
    }
    const QString child = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_duplicates_child");
    const QString ourOutput = scratch.filePath("ours.txt");
    const Usage one = measure(runs, child, {tree, "1", QString::number(minSize)}, scratch.path(), ourOutput, true);
    const Usage many = measure(runs, child, {tree, "0", QString::number(minSize)}, scratch.path(), {}, true);
    QFile ourFile(ourOutput);
    const GroupSet mine = ourFile.open(QIODevice::ReadOnly) ? toolGroups(ourFile.readAll()) : GroupSet();
    std::printf("\nexact duplicates in %s: %lld groups (medians of %d %s runs, whole process)\n",
                qPrintable(tree), (long long)mine.size(), runs, cold ? "cold" : "warm");
    std::printf("  %-22s  %8s  %8s  %9s  %9s\n", "", "wall s", "CPU s", "peak MiB", "finder's");
    printUsage("ours, one thread", one);
    printUsage(qPrintable(QStringLiteral("ours, %1 threads").arg(DuplicateSearch::threadCount(0))), many);

    struct Tool
    {
        QString name;
        QStringList args;
        bool compare;
    };
    const QString floor = QString::number(minSize);
    QStringList jdupes{"-r", "-q", "-H", "-A"};
    if (minSize > 1)
        jdupes << "-X" << "size+=:" + floor;
    const QList<Tool> tools{
        {"jdupes", jdupes << tree, true},
        {"rdfind", {"-minsize", floor, "-removeidentinode", "false", "-dryrun", "true", tree}, false},
        {"fdupes", {"-r", "-q", "-H", "-A", "-G", floor, tree}, false},
    };
    QStringList ratios;
    for (const Tool &tool : tools) {
        if (!installed(tool.name)) {
            std::printf("  %-22s  not installed\n", qPrintable(tool.name));
            continue;
        }
        const QString output = scratch.filePath(tool.name + ".txt");
        const Usage theirs = measure(runs, QStandardPaths::findExecutable(tool.name), tool.args, scratch.path(), output);
        printUsage(qPrintable(tool.name), theirs);
        if (theirs.wall <= 0)
            continue;
        auto ratio = [&](const char *label, const Usage &ours) {
            ratios << QStringLiteral("  ours (%1) / %2:  wall %3  CPU %4  memory %5, the finder's own %6")
                          .arg(QLatin1String(label), tool.name)
                          .arg(ours.wall / theirs.wall, 0, 'f', 2)
                          .arg(theirs.cpu > 0 ? ours.cpu / theirs.cpu : 0.0, 0, 'f', 2)
                          .arg(ours.peakKiB / theirs.peakKiB, 0, 'f', 2)
                          .arg((ours.peakKiB - ours.startKiB) / theirs.peakKiB, 0, 'f', 2);
        };
        ratio("one thread", one);
        ratio("threads", many);
        if (tool.compare) {
            QFile file(output);
            const GroupSet groups = file.open(QIODevice::ReadOnly) ? toolGroups(file.readAll()) : GroupSet();
            ratios << QStringLiteral("  groups equal to %1's: %2 (%3 and %4 groups)")
                          .arg(tool.name, groups == mine ? "yes" : "NO")
                          .arg(mine.size())
                          .arg(groups.size());
        }
    }
    for (const QString &line : std::as_const(ratios))
        std::printf("%s\n", qPrintable(line));
    coldTree.clear();
    if (exactOnly)
        return 0;

    // SHA-256 over one 1 GB file.
    const QString gig = root + "/one-gigabyte.bin";
    if (!QFileInfo::exists(gig))
        writeFile(gig, 1'000'000'000, 5);
    FileDigest::ofFile(gig, FileDigest::Algorithm::sha256);
    std::vector<double> digests;
    for (int r = 0; r < runs; ++r)
        digests.push_back(timeOurs([&] { FileDigest::ofFile(gig, FileDigest::Algorithm::sha256); }));
    std::printf("\nSHA-256 of 1 GB\n  ours                      %.3f s  %.0f MB/s\n", median(digests),
                1000.0 / median(digests));
    if (installed("sha256sum")) {
        std::vector<double> theirs;
        for (int r = 0; r < runs; ++r)
            theirs.push_back(timeTool("sha256sum", {gig}, scratch.path()));
        std::printf("  sha256sum                 %.3f s  %.0f MB/s\n", median(theirs), 1000.0 / median(theirs));
    }

    // Similar images.
    SimilarFileFinder::find(pictures, 20'000, noCap);
    std::vector<double> similar;
    qsizetype similarGroups = 0;
    for (int r = 0; r < runs; ++r)
        similar.push_back(timeOurs([&] { similarGroups = SimilarFileFinder::find(pictures, 20'000, noCap).size(); }));
    std::printf("\nsimilar images among %d JPEGs\n  SimilarFileFinder::find   %.3f s  %lld groups\n", images,
                median(similar), (long long)similarGroups);
    if (installed("findimagedupes")) {
        const double t = timeTool("findimagedupes", {"-q", "-R", pictures}, scratch.path());
        std::printf("  findimagedupes            %.3f s  ratio %.2f (one run)\n", t, t > 0 ? median(similar) / t : 0.0);
    } else {
        std::printf("  findimagedupes            not installed\n");
    }
    return 0;
}
