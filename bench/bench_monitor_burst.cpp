// One burst of the malware monitor over large digest databases: the checks of five new
// downloads and the quick check after them, made one by one (each with its own pass over
// the databases) and made as the monitor makes them (one pass for all, whose answers the
// checks take), then the next burst with the same files.
//
//   build/bench/bench_monitor_burst [folder]
//
// The databases are those bench_database_count generates (default folder
// $TMPDIR/brinmoor-bench-count; run that first), with a small one beside them for the run
// that names a new download and an older file. The files go below folder/burst-home.
#include "engine/FileDigest.h"
#include "modules/protection/MalwareScanner.h"
#include "modules/protection/SignatureDatabase.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void measure(const char *label, const std::function<int()> &burst)
{
    const qint64 passes = SignatureDatabase::passes();
    QElapsedTimer timer;
    timer.start();
    const int findings = burst();
    std::printf("%-40s %9.3f s   %lld passes, %d findings\n", label, double(timer.nsecsElapsed()) / 1e9,
                static_cast<long long>(SignatureDatabase::passes() - passes), findings);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString root = app.arguments().value(1, QDir::tempPath() + "/brinmoor-bench-count");
    const QString databases = root + "/db";
    if (!QFile::exists(root + "/.generated")) {
        std::printf("no databases in %s: run bench_database_count first\n", qPrintable(databases));
        return 1;
    }
    SignatureDatabase::setFolder(databases);
    const QString home = root + "/burst-home";
    QDir(home).removeRecursively();
    Folders::setHomeOverride(home);
    MalwareScanner::setSystemRoot(root + "/burst-system");
    QDir().mkpath(home + "/Downloads");

    // Five new downloads and a few older files in Downloads; the first and the last are
    // named by the small database.
    QStringList downloads;
    QByteArray named;
    for (int i = 0; i < 8; ++i) {
        const QString path = home + QStringLiteral("/Downloads/file-%1.bin").arg(i);
        const QByteArray bytes(64 * 1024 + i, char('a' + i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(bytes);
        if (i < 5)
            downloads << path;
        if (i == 0 || i == 7)
            named += FileDigest::hexOfBytes(FileDigest::Algorithm::md5, bytes).toLatin1() + ':'
                + QByteArray::number(bytes.size()) + ":Bench.Burst-" + QByteArray::number(i) + '\n';
    }
    const QString small = databases + "/zz-burst.hdb";
    {
        QFile file(small);
        if (!file.open(QIODevice::WriteOnly) || file.write(named) != named.size())
            return 1;
    }
    // An hour back: settled, so that a pass's answers are kept.
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(small).constData(), times, 0);
    std::printf("%lld databases in %s; %lld new downloads, 8 files in Downloads\n",
                static_cast<long long>(SignatureDatabase::databaseFiles().size()), qPrintable(databases),
                static_cast<long long>(downloads.size()));

    measure("one by one (a pass per check)", [&] {
        int found = 0;
        for (const QString &path : downloads)
            found += MalwareScanner::checkFile(path) ? 1 : 0;
        return found + int(MalwareScanner::quickCheck().size());
    });
    std::shared_ptr<const SignatureDatabase::Answers> answers;
    measure("one pass for the burst", [&] {
        answers = MalwareScanner::lookUpDatabases(downloads);
        int found = 0;
        for (const QString &path : downloads)
            found += MalwareScanner::checkFile(path, answers.get()) ? 1 : 0;
        return found + int(MalwareScanner::quickCheck(answers.get()).size());
    });
    measure("next burst, same files", [&] {
        answers = MalwareScanner::lookUpDatabases({}, answers);
        return int(MalwareScanner::quickCheck(answers.get()).size());
    });
    QFile::remove(small);
    return 0;
}
