// The count of the malware databases' lines that the Protection screen shows.
//
//   build/bench/bench_database_count [folder] [--lines 1000000] [--container-lines 3000000]
//
// Generates (once; kept between runs) in the folder (default $TMPDIR/brinmoor-bench-count):
//  - db/bench.hsb: `lines` SHA-256 digest lines ("digest:size:name");
//  - db/bench.cvd: a container as the signature updater publishes it (a 512-byte header
//    naming the MD5 of the rest, then a gzip'd tar) holding `container-lines` lines in a
//    .hsb and a .hdb member, half and half.
// Both are dated an hour back. Then it times, with the counts' file removed first:
//  1. the first count (every database streamed, the .cvd unpacked),
//  2. a second count of the unchanged databases (their remembered counts),
//  3. a count after the .hsb changed (that one streamed again).
// The page cache is left as it is: the first count's time is that of warm files.
#include "BenchSupport.h"
#include "engine/FileDigest.h"
#include "modules/protection/SignatureDatabase.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lines(Random &random, qint64 first, qint64 count, bool sha256)
{
    QByteArray out;
    out.reserve(qsizetype(count) * (sha256 ? 100 : 68));
    for (qint64 i = first; i < first + count; ++i) {
        QByteArray digest;
        for (int w = 0; w < (sha256 ? 4 : 2); ++w) {
            const quint64 v = random.next();
            digest += QByteArray(reinterpret_cast<const char *>(&v), 8);
        }
        out += digest.toHex() + ':' + QByteArray::number(1 + qint64(random.next() % 8'000'000)) + ":Bench.Signature-"
            + QByteArray::number(i) + '\n';
    }
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A gzip'd tar of the members, written to `path` after a header naming its MD5.
bool writeContainer(const QString &path, Random &random, qint64 count)
{
    const QString body = path + ".body";
    struct archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_ustar(a);
    if (archive_write_open_filename(a, QFile::encodeName(body).constData()) != ARCHIVE_OK)
        return false;
    const qint64 half = count / 2;
    for (const bool sha256 : {true, false}) {
        const QByteArray member = lines(random, sha256 ? 0 : half, sha256 ? count - half : half, sha256);
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, sha256 ? "bench.hsb" : "bench.hdb");
        archive_entry_set_size(entry, member.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(a, entry);
        archive_write_data(a, member.constData(), size_t(member.size()));
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);

    const std::optional<QByteArray> md5 = FileDigest::ofFile(body, FileDigest::Algorithm::md5);
    if (!md5)
        return false;
    QByteArray header = "ClamAV-VDB:17 Dec 2026 10-00 +0000:27000:" + QByteArray::number(count) + ":90:" + md5->toHex()
        + ":bench:builder:1700000000";
    header.append(QByteArray(512 - header.size(), ' '));
    QFile in(body);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(header) != header.size())
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(4 * 1024 * 1024);
        if (out.write(chunk) != chunk.size())
            return false;
    }
    in.remove();
    return true;
}

// An hour back: long settled, so that its count is kept.
void dateBack(const QString &path)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

double timeCount(const QString &label, const QString &folder)
{
    QElapsedTimer timer;
    timer.start();
    const SignatureDatabase::Status status = SignatureDatabase::count(SignatureDatabase::databaseFiles(folder));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("%-40s %9.4f s   %lld lines in %lld databases, %lld unreadable\n", qPrintable(label), seconds,
                static_cast<long long>(status.linesRead), static_cast<long long>(status.files),
                static_cast<long long>(status.unreadable.size()));
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto option = [&](const QString &name, qint64 fallback) { return takeOption(args, name, fallback); };
    const qint64 plainLines = option(QStringLiteral("--lines"), 1'000'000);
    const qint64 containerLines = option(QStringLiteral("--container-lines"), 3'000'000);
    const QString root = args.value(0, QDir::tempPath() + "/brinmoor-bench-count");
    const QString databases = root + "/db";

    if (!QFile::exists(root + "/.generated")) {
        std::printf("generating %lld plain and %lld container lines in %s …\n", static_cast<long long>(plainLines),
                    static_cast<long long>(containerLines), qPrintable(databases));
        std::fflush(stdout);
        QDir().mkpath(databases);
        Random random{0x9e3779b97f4a7c15ull};
        if (!writeFile(databases + "/bench.hsb", lines(random, 0, plainLines, true))
            || !writeContainer(databases + "/bench.cvd", random, containerLines)) {
            std::printf("could not generate the databases\n");
            return 1;
        }
        writeFile(root + "/.generated", "1");
    }
    for (const QString &name : {QStringLiteral("bench.hsb"), QStringLiteral("bench.cvd")}) {
        dateBack(databases + '/' + name);
        std::printf("%-12s %8.1f MB\n", qPrintable(name), double(QFileInfo(databases + '/' + name).size()) / 1e6);
    }

    // The counts' file goes below this home, and starts out missing.
    Folders::setHomeOverride(root + "/home");
    QFile::remove(SignatureDatabase::countCacheFile());

    const double first = timeCount(QStringLiteral("first count (all streamed)"), databases);
    const double second = timeCount(QStringLiteral("second count (unchanged)"), databases);
    dateBack(databases + "/bench.hsb"); // a new time: the .hsb changed
    timeCount(QStringLiteral("after the .hsb changed"), databases);
    std::printf("second count %.0f times faster than the first\n", second > 0 ? first / second : 0.0);
    return 0;
}
