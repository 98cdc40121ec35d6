// One piece of a module's main work, done once in a process of its own, so that
// scripts/bench can measure it (wall time, CPU time, peak memory) beside its peer
// program with the same measure (/usr/bin/time):
//
//   bench_work walk FOLDER [THREADS]           the size walk (allocated bytes, links once)
//   bench_work darud-orod FOLDER               Darud Orod's top level of FOLDER (every child measured)
//   bench_work large-old FOLDER [MIN_BYTES]    Large & Old Files' search (largest first, 500)
//   bench_work similar FOLDER                  the similar-image search
//   bench_work malware HOME RULES [ROOT]       the full malware scan of HOME with the rule file;
//                                              the system folders it walks and reads (rule
//                                              folders, digest databases) lie below ROOT
//                                              (the real ones when it is not given)
//   bench_work shred FILE                      shreds FILE (three passes, then removed)
//   bench_work memory HOME [ROUNDS]            every module's scan of HOME through its view
//                                              model, ROUNDS times (2 by default), in one
//                                              process as the window holds them: per module
//                                              the peak of its scan, what is resident after
//                                              it (results kept) and after memory went back;
//                                              resident and proportional, in MiB
//   bench_work make-pictures FOLDER N          N distinct pictures (shapes and noise), and a
//                                              near copy (scaled, recompressed) of every fifth
//   bench_work make-corpus FOLDER              a rule file and files some rules match
//   bench_work make-rule-corpus FOLDER COPIES  the rule benchmark's corpus with its files
//                                              COPIES times over (20: about 1 GB)
//   bench_work rules RULES FOLDER [THREADS]    the rule matcher as a program: reads RULES,
//                                              then every file below FOLDER whole and
//                                              evaluates it, on THREADS threads (0: one a
//                                              core); prints "rule path" a match, as yara
//
// Each prints one line saying what it found, to compare with the peer's answer.
#include "BenchMemory.h"
#include "BenchPictures.h"
#include "RuleCorpus.h"
#include "engine/Shredder.h"
#include "engine/FileScanner.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "modules/diskspace/duplicates/DuplicateFinder.h"
#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/diskspace/largefiles/LargeFilesViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "platform/MemoryRelease.h"
#include "modules/diskspace/duplicates/SimilarFileFinder.h"
#include "modules/protection/MalwareScanner.h"
#include "modules/protection/XProtect.h"
#include "platform/Folders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace {

// Every module's scan of the home folder through its view model, as the window runs
// them one after another; the view models stay, holding their results, as the window's
// do once their screens were shown.
int memoryAfterScans(int rounds)
{
    SmartScanViewModel smart;
    LargeFilesViewModel large;
    DuplicateFinderViewModel duplicates;
    DarudOrodViewModel darud;
    struct Step
    {
        const char *name;
        std::function<void()> start;
        std::function<bool()> busy;
    };
    const QList<Step> steps{
        {"Smart Scan", [&] { smart.scan(); }, [&] { return smart.state() == SmartScanViewModel::State::scanning; }},
        {"Large & Old Files", [&] { large.scanHome(); }, [&] { return large.isScanning(); }},
        {"Duplicates", [&] { duplicates.scanHome(); }, [&] { return duplicates.isScanning(); }},
        {"similar images", [&] { duplicates.scanSimilarHome(); }, [&] { return duplicates.isScanningSimilar(); }},
        {"Darud Orod", [&] { darud.scanHome(); }, [&] { return darud.state() == DarudOrodViewModel::State::scanning; }},
    };
    auto mib = [](qint64 kib) { return kib / 1024.0; };
    const Memory start = memoryNow();
    std::printf("start: resident %.1f, proportional %.1f\n", mib(start.rss), mib(start.pss));
    for (int round = 1; round <= rounds; ++round) {
        for (const Step &step : steps) {
            resetPeak();
            QElapsedTimer t;
            t.start();
            step.start();
            QCoreApplication::processEvents();
            if (!QTest::qWaitFor([&] { return !step.busy(); }, 30 * 60 * 1000))
                std::printf("%s: did not end\n", step.name);
            const double seconds = t.elapsed() / 1000.0;
            const Memory kept = memoryNow();
            // What the program does once a scan ended: the allocator's free memory back.
            QTest::qWait(500);
            MemoryRelease::now();
            const Memory released = memoryNow();
            std::printf("round %d %s: %.1f s, peak %.1f, after %.1f (proportional %.1f), released %.1f (proportional %.1f)\n",
                        round, step.name, seconds, mib(kept.peak), mib(kept.rss), mib(kept.pss),
                        mib(released.rss), mib(released.pss));
        }
    }
    const Memory end = memoryNow();
    std::printf("after all: resident %.1f, proportional %.1f\n", mib(end.rss), mib(end.pss));
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: bench_work walk|darud-orod|large-old|similar|malware|memory|rules|shred|make-pictures|make-corpus|make-rule-corpus …\n");
    return 2;
}

// A rule corpus of 400 rules and files of every kind at each of `sizes`, `copies` times
// over; prints the rules' path, the files' folder and the file count.
int writeRuleCorpus(const QString &folder, const QList<qint64> &sizes, int copies)
{
    RuleCorpus::Options options;
    options.rules = 400;
    options.seed = 4242;
    options.plantedPercent = 3;
    for (int copy = 0; copy < copies; ++copy)
        for (qint64 size : sizes)
            for (auto kind : {RuleCorpus::FileKind::macho, RuleCorpus::FileKind::pe, RuleCorpus::FileKind::shebang,
                              RuleCorpus::FileKind::plain})
                options.files.append({kind, size});
    const RuleCorpus::Corpus corpus = RuleCorpus::generate(folder, options);
    std::printf("%s %s %lld\n", qPrintable(corpus.rulesPath), qPrintable(corpus.filesFolder),
                qlonglong(corpus.files.size()));
    return 0;
}

int makeCorpus(const QString &folder)
{
    return writeRuleCorpus(folder, {qint64(64) << 10, qint64(256) << 10, qint64(1) << 20, qint64(4) << 20}, 1);
}

int makeRuleCorpus(const QString &folder, int copies)
{
    return writeRuleCorpus(folder,
                           {qint64(64) << 10, qint64(256) << 10, qint64(1) << 20, qint64(4) << 20, qint64(8) << 20},
                           copies);
}

int matchRules(const QString &ruleFile, const QString &folder, int threads)
{
    QFile rules(ruleFile);
    if (!rules.open(QIODevice::ReadOnly))
        return 1;
    const XProtect::RuleSet set(XProtect::parse(QString::fromUtf8(rules.readAll())));
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    std::vector<QStringList> found(size_t(files.size()));
    DuplicateSearch::runOnPool(files.size(), DuplicateSearch::threadCount(threads), [&](qsizetype i) {
        QFile file(files[i]);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const qint64 size = file.size();
        uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
        const QByteArray read = bytes ? QByteArray() : file.readAll();
        const QByteArrayView view = bytes ? QByteArrayView(bytes, size) : QByteArrayView(read);
        for (const XProtect::Rule &r : set.evaluate(view))
            found[size_t(i)] << r.name;
    });
    for (qsizetype i = 0; i < files.size(); ++i)
        for (const QString &name : found[size_t(i)])
            std::printf("%s %s\n", qPrintable(name), qPrintable(files[i]));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3)
        return usage();
    const QByteArray task = argv[1];
    if (task == "malware" || task == "memory") {
        // The scan reads the home folder's usual places and the settings: a home of its own.
        qputenv("HOME", argv[2]);
        qputenv("XDG_CONFIG_HOME", QByteArray(argv[2]) + "/.config");
        qputenv("XDG_DATA_HOME", QByteArray(argv[2]) + "/.local/share");
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString path = QFile::decodeName(argv[2]);
    if (task == "walk") {
        const int threads = argc > 3 ? std::atoi(argv[3]) : 0;
        const qint64 total = FileScanner::allocatedSize(path, true, nullptr, threads);
        std::printf("%lld bytes\n", qlonglong(total));
        return 0;
    }
    if (task == "darud-orod") {
        qint64 level = 0;
        const QList<DiskEntry> entries = DarudOrodViewModel::children(path);
        for (const DiskEntry &e : entries)
            level += e.sizeBytes;
        std::printf("%lld entries, %lld bytes\n", qlonglong(entries.size()), qlonglong(level));
        return 0;
    }
    if (task == "large-old") {
        const qint64 minimum = argc > 3 ? QByteArray(argv[3]).toLongLong() : 100LL * 1024 * 1024;
        const QList<FoundFile> files = FileScanner::largeFiles(path, minimum, std::nullopt, 500);
        std::printf("%lld files\n", qlonglong(files.size()));
        return 0;
    }
    if (task == "similar") {
        const auto groups = SimilarFileFinder::find(path, 1, std::numeric_limits<qint64>::max());
        std::printf("%lld groups\n", qlonglong(groups.size()));
        return 0;
    }
    if (task == "malware" && argc > 3) {
        Folders::setHomeOverride(path);
        XProtect::setRulePaths({QFile::decodeName(argv[3])});
        if (argc > 4)
            MalwareScanner::setSystemRoot(QFile::decodeName(argv[4]));
        const MalwareScanReport report = MalwareScanner::scan(MalwareScanScope::full);
        std::printf("%lld files examined, %lld read, %lld findings\n", qlonglong(report.filesExamined),
                    qlonglong(report.contentScanned), qlonglong(report.findings.size()));
        return 0;
    }
    if (task == "memory") {
        Folders::setHomeOverride(path);
        return memoryAfterScans(argc > 3 ? std::max(1, std::atoi(argv[3])) : 2);
    }
    if (task == "shred") {
        const ShredResult result = secureShred(path);
        std::printf("%lld bytes written%s\n", qlonglong(result.written), result.ok() ? "" : ", FAILED");
        return result.ok() ? 0 : 1;
    }
    if (task == "make-pictures" && argc > 3)
        return makePictures(path, std::atoi(argv[3]));
    if (task == "make-corpus")
        return makeCorpus(path);
    if (task == "make-rule-corpus" && argc > 3)
        return makeRuleCorpus(path, std::max(1, std::atoi(argv[3])));
    if (task == "rules" && argc > 3)
        return matchRules(path, QFile::decodeName(argv[3]), argc > 4 ? std::atoi(argv[4]) : 0);
    return usage();
}
