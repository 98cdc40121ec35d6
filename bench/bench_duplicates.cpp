// The duplicate and similar-image finders over a generated tree.
//
//   build/bench/bench_duplicates [folder] [--files N] [--runs R] [--images N]
//
// Generates once (kept between runs) under $TMPDIR/brinmoor-bench-dups, or the folder
// given, a tree without hidden entries or packages of about N files (2000 by default)
// of at least 1 MB: groups of 2 to 4 copies, same-size files that differ in their first
// block or only in their last byte, hard links, and a few files of hundreds of MB. Then,
// warm (one untimed pass first), it times findDuplicates without a file cap beside
// jdupes, rdfind and fdupes on the same tree (medians of R runs; a tool that is missing
// prints "not installed"), prints the ratios (below 1: ours is faster) and checks that
// our groups, as sets of paths, equal jdupes's. It also prints the SHA-256 throughput on
// one 1 GB file beside sha256sum, and times the similar-image search of N JPEGs (2000
// by default) beside findimagedupes (time only: its fingerprint differs).
#include "engine/FileDigest.h"
#include "modules/diskspace/duplicates/DuplicateFinder.h"
#include "modules/diskspace/duplicates/SimilarFileFinder.h"

#include <QCoreApplication>
#include <QDir>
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
#include <functional>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes `size` bytes whose content is fixed by `seed`; `tail` (when set) replaces the
// last byte and `head` the first.
void writeFile(const QString &path, qint64 size, quint32 seed, char head = 0, char tail = 0)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return;
    std::vector<char> block(1 << 20);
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
        if (::write(fd, chunk.data(), size_t(n)) != n)
            break;
        written += n;
    }
    ::close(fd);
}

void generate(const QString &root, int files)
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
        } else if (kind == 4) { // same size, only the last byte differs
            writeFile(QStringLiteral("%1/g%2-a.bin").arg(dir).arg(group), size, quint32(group), 0, 'y');
            writeFile(QStringLiteral("%1/g%2-b.bin").arg(dir).arg(group), size, quint32(group), 0, 'z');
            made += 2;
        } else { // a file and a hard link to it, and one unique file
            const QString a = QStringLiteral("%1/g%2-a.bin").arg(dir).arg(group);
            writeFile(a, size, quint32(group));
            ::link(QFile::encodeName(a).constData(),
                   QFile::encodeName(QStringLiteral("%1/g%2-link.bin").arg(dir)).constData());
            writeFile(QStringLiteral("%1/g%2-u.bin").arg(dir).arg(group), size + 1, quint32(group) + 99999);
            made += 3;
        }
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
double timeTool(const QString &tool, const QStringList &args, const QString &cwd, QByteArray *output = nullptr)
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
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? s : -1;
}

double timeOurs(const std::function<void()> &fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e9;
}

using GroupSet = QSet<QStringList>;

GroupSet ourGroups(const QList<DuplicateGroup> &groups)
{
    GroupSet out;
    for (const auto &g : groups) {
        QStringList paths;
        for (const auto &f : g.files)
            paths << f.path;
        paths.sort();
        out.insert(paths);
    }
    return out;
}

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
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--files" && i + 1 < args.size())
            files = args[++i].toInt();
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == "--images" && i + 1 < args.size())
            images = args[++i].toInt();
        else if (!args[i].startsWith("--"))
            root = args[i];
    }
    const QString tree = root + "/tree";
    const QString pictures = root + "/pictures";
    if (!QFileInfo::exists(tree)) {
        std::printf("generating %d files under %s…\n", files, qPrintable(tree));
        generate(tree, files);
    }
    if (!QFileInfo::exists(pictures)) {
        std::printf("generating %d JPEGs under %s…\n", images, qPrintable(pictures));
        generateImages(pictures, images);
    }
    QTemporaryDir scratch;
    const qint64 noCap = std::numeric_limits<qint64>::max();

    // Warm the cache, and keep the groups to compare.
    const QList<DuplicateGroup> found = findDuplicates(tree, 1'000'000, noCap);
    std::vector<double> ours;
    for (int r = 0; r < runs; ++r)
        ours.push_back(timeOurs([&] { findDuplicates(tree, 1'000'000, noCap); }));
    const double mine = median(ours);
    std::printf("\nexact duplicates in %s (median of %d warm runs)\n", qPrintable(tree), runs);
    std::printf("  findDuplicates            %.3f s  %lld groups\n", mine, (long long)found.size());

    struct Tool
    {
        QString name;
        QStringList args;
        bool compare;
    };
    const QList<Tool> tools{
        {"jdupes", {"-r", "-q", "-H", "-A", "-X", "size+=:1000000", tree}, true},
        {"rdfind", {"-minsize", "1000000", "-removeidentinode", "false", "-checksum", "sha256", "-dryrun", "true", tree}, false},
        {"fdupes", {"-r", "-q", "-H", "-A", "-G", "1000000", tree}, false},
    };
    for (const Tool &tool : tools) {
        if (!installed(tool.name)) {
            std::printf("  %-24s  not installed\n", qPrintable(tool.name));
            continue;
        }
        QByteArray output;
        timeTool(tool.name, tool.args, scratch.path(), &output); // warm
        std::vector<double> times;
        for (int r = 0; r < runs; ++r)
            times.push_back(timeTool(tool.name, tool.args, scratch.path()));
        const double m = median(times);
        std::printf("  %-24s  %.3f s  ratio %.2f\n", qPrintable(tool.name), m, m > 0 ? mine / m : 0.0);
        if (tool.compare) {
            const GroupSet theirs = toolGroups(output);
            const GroupSet mineSet = ourGroups(found);
            std::printf("  groups equal to %s's: %s (%lld and %lld groups)\n", qPrintable(tool.name),
                        theirs == mineSet ? "yes" : "NO", (long long)mineSet.size(), (long long)theirs.size());
        }
    }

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
