// The rule reader and evaluator against the yara program on one generated corpus:
// a few hundred rules of the evaluated subset and files of 64 KB to 8 MB (Mach-O, PE,
// script, plain). Prints both times and their ratio, checks that both find the same
// matches, then times many wide jumps over 8 MB of one repeated byte, and the reading of
// 100,000 rules in each layout of the rule file.
//
//   build/bench/bench_rules [folder] [--rules 400] [--runs 3]
//
// Everything is written to a folder of its own, "brinmoor-bench-rules", inside the folder
// given ($TMPDIR by default), and replaced on the next run; a folder of that name that
// the benchmark did not make is left alone (it refuses to run).

#include "RuleCorpus.h"
#include "modules/protection/XProtect.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The processor time of this thread: on a busy machine the elapsed time says less.
double threadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int rules = 400, runs = 3;
    QString parent = QDir::tempPath();
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--rules" && i + 1 < args.size())
            rules = args[++i].toInt();
        else if (args[i] == "--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else
            parent = args[i];
    }
    const QString yara = QStandardPaths::findExecutable("yara");
    if (yara.isEmpty()) {
        std::fprintf(stderr, "bench_rules: the yara program is not installed (scripts/setup installs it)\n");
        return 1;
    }

    // The benchmark's own folder: only one it made (its mark inside, or nothing but what
    // it writes) is replaced; the folder given is never removed.
    const QString folder = QDir(parent).absoluteFilePath(QStringLiteral("brinmoor-bench-rules"));
    const QString mark = QStringLiteral(".made-by-bench_rules");
    const QStringList own{mark, QStringLiteral("files"), QStringLiteral("rules.yara"), QStringLiteral("many")};
    const QStringList present = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const bool madeHere = QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()
                      && (present.contains(mark) || std::all_of(present.cbegin(), present.cend(), [&](const QString &n) {
                              return own.contains(n);
                          }));
    if (QFileInfo(folder).exists() || QFileInfo(folder).isSymLink()) {
        if (!madeHere) {
            std::fprintf(stderr, "bench_rules: %s exists and was not made by this benchmark; left alone\n",
                         qPrintable(folder));
            return 1;
        }
        QDir(folder).removeRecursively();
    }
    if (!QDir().mkpath(folder) || !QFile(folder + '/' + mark).open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "bench_rules: cannot write to %s\n", qPrintable(folder));
        return 1;
    }
    RuleCorpus::Options options;
    options.rules = rules;
    options.seed = 4242;
    options.plantedPercent = 3;
    const RuleCorpus::FileKind kinds[] = {RuleCorpus::FileKind::macho, RuleCorpus::FileKind::pe,
                                          RuleCorpus::FileKind::shebang, RuleCorpus::FileKind::plain};
    for (qint64 size : {qint64(64) << 10, qint64(256) << 10, qint64(1) << 20, qint64(4) << 20, qint64(8) << 20})
        for (auto kind : kinds)
            options.files.append({kind, size});
    const RuleCorpus::Corpus corpus = RuleCorpus::generate(folder, options);
    qint64 totalBytes = 0;
    for (const auto &f : options.files)
        totalBytes += f.size;
    std::printf("corpus: %d rules (%lld in the evaluated subset), %lld files, %.1f MB in %s\n", rules,
                qlonglong(corpus.supportedRules.size()), qlonglong(corpus.files.size()), totalBytes / 1048576.0,
                qPrintable(folder));

    // Ours: parse the rule file, then read and evaluate every file.
    QSet<QString> ours;
    int kept = 0;
    const double oursMs = bestOf(runs, [&] {
        ours.clear();
        const XProtect::RuleSet set(XProtect::parse(corpus.ruleText));
        kept = int(set.rules().size());
        for (const QString &path : corpus.files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const auto &r : set.evaluate(file.readAll()))
                ours.insert(r.name + '\t' + path);
        }
    });

    auto runYara = [&](const QStringList &extra) {
        QProcess process;
        process.start(yara, extra + QStringList{"-w", "-r", corpus.rulesPath, corpus.filesFolder});
        process.waitForFinished(600000);
        return process.readAllStandardOutput();
    };
    QByteArray output;
    const double yaraMs = bestOf(runs, [&] { output = runYara({}); });
    const double yaraOneMs = bestOf(runs, [&] { runYara({"-p", "1"}); });

    QSet<QString> theirs;
    for (const QString &m : RuleCorpus::parseMatches(output))
        if (corpus.supportedRules.contains(m.section('\t', 0, 0)))
            theirs.insert(m);
    const bool same = ours == theirs;
    std::printf("rules kept: %d\n", kept);
    std::printf("ours (parse + read + evaluate, one thread): %8.1f ms\n", oursMs);
    std::printf("yara -r (its default threads):              %8.1f ms   ratio ours/yara %.2f\n", yaraMs, oursMs / yaraMs);
    std::printf("yara -r -p 1 (one thread):                  %8.1f ms   ratio ours/yara %.2f\n", yaraOneMs, oursMs / yaraOneMs);
    std::printf("matches: ours %lld, yara %lld, %s\n", qlonglong(ours.size()), qlonglong(theirs.size()),
                same ? "the same" : "DIFFERENT");

    // Wide jumps over one repeated byte: every position is a partial match of every token,
    // and the pattern's plain bytes occur everywhere, so the whole buffer is evaluated.
    QByteArray repeated(8 << 20, '\x41');
    for (int jumps : {1, 4, 16}) {
        QString body = "41";
        for (int j = 0; j < jumps; ++j)
            body += " [0-1000] 41";
        body += " [0-1000] 42";
        const XProtect::BytePattern pattern = *XProtect::parseHexPattern(body);
        repeated[repeated.size() - 1] = '\x41';
        bool absent = true, present = false;
        const double noMatch = bestOf(runs, [&] { absent = !pattern.occursIn(repeated); });
        repeated[repeated.size() - 1] = '\x42';
        const double match = bestOf(runs, [&] { present = pattern.occursIn(repeated); });
        std::printf("%2d jumps of 0-1000 over 8 MB of 0x41: %7.1f ms without a match%s, %7.1f ms with one at the end%s\n",
                    jumps + 1, noMatch, absent ? "" : " (WRONG)", match, present ? "" : " (WRONG)");
    }

    // Reading a large rule file: the time grows with the text, whatever its layout.
    constexpr int manyRules = 100000;
    for (const auto &[layout, name] : {std::pair{RuleCorpus::Layout::multiLine, "multi-line"},
                                       std::pair{RuleCorpus::Layout::oneLine, "one line a rule"},
                                       std::pair{RuleCorpus::Layout::scattered, "comments anywhere"}}) {
        const QString bigFolder = folder + "/many";
        QDir(bigFolder).removeRecursively();
        RuleCorpus::Options big;
        big.rules = manyRules;
        big.seed = 99;
        big.layout = layout;
        big.files = {{RuleCorpus::FileKind::plain, 64}}; // for the digest clauses
        const RuleCorpus::Corpus many = RuleCorpus::generate(bigFolder, big);
        // Best of the runs; the list is let go outside the measured time.
        qsizetype read = 0;
        double parseMs = 1e300, cpuMs = 1e300;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const double before = threadCpuMs();
            const QList<XProtect::Rule> list = XProtect::parse(many.ruleText);
            cpuMs = std::min(cpuMs, threadCpuMs() - before);
            parseMs = std::min(parseMs, timer.nsecsElapsed() / 1e6);
            read = list.size();
        }
        std::printf("%d rules, %-17s (%5.1f MB): read in %7.1f ms (%7.1f ms of processor time), %lld kept of %lld in "
                    "the subset%s\n", manyRules, name, many.ruleText.toUtf8().size() / 1048576.0, parseMs, cpuMs, qlonglong(read),
                    qlonglong(many.supportedRules.size()), read == many.supportedRules.size() ? "" : " (WRONG)");
    }
    return same ? 0 : 2;
}
