/*
 * Generates a corpus of rules and files, runs the yara program over it and compares its matches
 * with those of XProtect. Each layout row uses the same seed, and its parsed rules must also equal
 * those of a corpus generated in the default layout. Matches on both sides become a set of rule
 * name, tab and path, so the two set differences show exactly where the engines disagree.
 */
#include "TestMain.h"

#include "RuleCorpus.h"
#include "modules/protection/XProtect.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Turns rules into text, so that two lists can be compared with QCOMPARE and a difference is
// readable in the output.
QStringList described(const QList<XProtect::Rule> &rules)
{
    QStringList out;
    for (const XProtect::Rule &r : rules)
        out << RuleCorpus::describe(r);
    return out;
}

} // namespace

// The reader and evaluator against an independent rule engine (the yara program) on a
// generated corpus, in every layout: every rule the reader keeps must match exactly the
// files the engine says, and each layout must read as the plain multi-line one does.
class TestXProtectOracle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameMatchesAsAnIndependentEngine_data()
    {
        QTest::addColumn<RuleCorpus::Layout>("layout");
        QTest::newRow("multi-line") << RuleCorpus::Layout::multiLine;
        QTest::newRow("one line a rule") << RuleCorpus::Layout::oneLine;
        QTest::newRow("comments and breaks anywhere") << RuleCorpus::Layout::scattered;
    }
    void sameMatchesAsAnIndependentEngine()
    {
        QFETCH(RuleCorpus::Layout, layout);
        const QString yara = QStandardPaths::findExecutable("yara");
        // A missing engine is a failure and not a skip, so the comparison cannot drop out
        // unnoticed.
        if (yara.isEmpty())
            QFAIL("the yara program is not installed (scripts/setup installs it)");

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        RuleCorpus::Options options;
        options.rules = 200;
        options.seed = 20261217;
        static const RuleCorpus::FileKind kinds[] = {RuleCorpus::FileKind::macho, RuleCorpus::FileKind::dylib,
                                                     RuleCorpus::FileKind::pe, RuleCorpus::FileKind::shebang,
                                                     RuleCorpus::FileKind::jxa, RuleCorpus::FileKind::plain};
        // Cycles through the six kinds, twelve files each, with sizes spread from 16 bytes to just
        // over 48 KiB: file 1 gets 7935 bytes and file 7 gets 6297.
        for (int i = 0; i < 72; ++i)
            options.files.append({kinds[i % 6], qint64(16 + (i * 7919) % (48 * 1024))});
        // Sizes at the edge: nothing at all, three bytes, and a Mach-O one byte too short to hold
        // its file type.
        options.files.append({RuleCorpus::FileKind::plain, 0});
        options.files.append({RuleCorpus::FileKind::pe, 3});
        options.files.append({RuleCorpus::FileKind::macho, 15});
        QTemporaryDir plainDir;
        QVERIFY(plainDir.isValid());
        // Generated before options.layout is set, so it has the default layout. Moving this below
        // the assignment would compare the layout with itself.
        const RuleCorpus::Corpus plain = RuleCorpus::generate(plainDir.path(), options);
        options.layout = layout;
        const RuleCorpus::Corpus corpus = RuleCorpus::generate(dir.path(), options);

        QProcess engine;
        // The -w switch turns warnings off and -r makes yara search the folder recursively.
        engine.start(yara, {"-w", "-r", corpus.rulesPath, corpus.filesFolder});
        QVERIFY(engine.waitForFinished(60000));
        QVERIFY2(engine.exitStatus() == QProcess::NormalExit && engine.exitCode() == 0,
                 engine.readAllStandardError().constData());
        const QSet<QString> theirs = RuleCorpus::parseMatches(engine.readAllStandardOutput());

        // The reader keeps exactly the rules written inside the subset.
        const QList<XProtect::Rule> rules = XProtect::parse(corpus.ruleText);
        QStringList kept;
        for (const auto &r : rules)
            kept << r.name;
        // Compares names in order, so a rule wrongly kept fails the test just as a rule wrongly
        // dropped does.
        QCOMPARE(kept, corpus.supportedRules);
        QCOMPARE(described(rules), described(XProtect::parse(plain.ruleText)));

        QSet<QString> ours;
        const XProtect::RuleSet set(rules);
        for (const QString &path : corpus.files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const auto &r : set.evaluate(file.readAll()))
                ours.insert(r.name + '\t' + path);
        }
        // The engine also reports rules that the reader leaves out. Those matches are removed
        // first, or each would count as one that we missed.
        QSet<QString> theirsKept;
        const QSet<QString> keptNames(kept.cbegin(), kept.cend());
        for (const QString &m : theirs)
            if (keptNames.contains(m.section('\t', 0, 0)))
                theirsKept.insert(m);

        const QSet<QString> onlyOurs = ours - theirsKept, onlyTheirs = theirsKept - ours;
        QVERIFY2(onlyOurs.isEmpty() && onlyTheirs.isEmpty(),
                 qPrintable("only ours: " + QStringList(onlyOurs.cbegin(), onlyOurs.cend()).join(", ").left(2000)
                            + "\nonly theirs: " + QStringList(onlyTheirs.cbegin(), onlyTheirs.cend()).join(", ").left(2000)));
        qInfo("%lld of %d rules kept, %lld matches over %lld files", qlonglong(rules.size()), options.rules,
              qlonglong(ours.size()), qlonglong(corpus.files.size()));
        // A corpus where nothing or everything matches would prove little.
        QVERIFY2(ours.size() > 40, qPrintable(QString::number(ours.size())));
        // At most a quarter of all pairs of rule and file may match.
        QVERIFY(ours.size() < rules.size() * corpus.files.size() / 4);
    }
};

BRINMOOR_TEST_MAIN(TestXProtectOracle)
#include "tst_xprotect_oracle.moc"
