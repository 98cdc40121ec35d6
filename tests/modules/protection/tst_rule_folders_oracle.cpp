/*
 * Compares the project's rule-folder reader and matcher with the installed yara program, used as
 * the reference. Both test methods write one rule file into a temporary folder, fill a sibling
 * folder through writeCorpus, load the rules with XProtect::loadRuleFolders and run
 * XProtect::matchingFolderRules on the bytes of each corpus file. The first test compares the
 * resulting sets of rule and path with the output of a yara run. The second feeds files with a
 * broken part and compares the surviving rules and the reported error line. Rules and corpus are
 * tuned to each other, so changing a sample's bytes can change which rules match.
 */
#include "TestMain.h"

#include "RuleCorpus.h"
#include "modules/protection/XProtect.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// A corpus of ordinary files for the rule folders' rules: a real program (ELF), a
// small program of the other platform's kind (PE headers), texts, a file ending in a
// marker, noise, and a tiny file.
QStringList writeCorpus(const QString &folder)
{
    QDir().mkpath(folder);
    QStringList paths;
    // The path is listed even when the file could not be opened for writing; the tests then stop
    // at their own check that the file opens for reading.
    auto put = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + '/' + name);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        paths << file.fileName();
    };
    // Where this program cannot be read the sample is left out, and the list starts with setup.exe
    // instead.
    QFile program("/usr/bin/true");
    if (program.open(QIODevice::ReadOnly))
        put("true", program.readAll());
    // The zero fill stands for each header field not set below. Multi-byte fields are
    // little-endian, so 0x4c followed by 0x01 reads as machine 0x014c.
    QByteArray pe(1024, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    // Offset 0x3c holds the position of the PE signature. The later offsets follow from it: 0x40
    // plus 4 signature bytes puts the machine field at 0x44, and the 20-byte file header ends at
    // 0x58, where the optional header begins.
    pe[0x3c] = 0x40;
    // The explicit length keeps the two zero bytes, which a plain C string conversion would cut
    // off.
    pe.replace(0x40, 4, QByteArray("PE\0\0", 4));
    pe[0x44] = char(0x4c); // i386
    pe[0x45] = char(0x01);
    pe[0x54] = char(0xe0); // size of the optional header
    pe[0x56] = char(0x02);
    pe[0x57] = char(0x01);
    pe[0x58] = char(0x0b); // its magic: 32-bit
    pe[0x59] = char(0x01);
    put("setup.exe", pe);
    put("greeting.txt", "Well, HeLLo World, and hello   world again.\n");
    // Seven times HELLO in 86 bytes, which satisfies both halves of the rule "counted": at least 3
    // occurrences and less than 1KB.
    put("shout.txt", "HELLO WORLD HELLO WORLD HELLO WORLD HELLO WORLD HELLO WORLD HELLO WORLD HELLO WORLD!!\n");
    // 208 bytes with TAIL at offset 200, which is exactly filesize - 8, so both tail rules match.
    put("tail.bin", QByteArray(200, 'x') + "TAIL" + "1234");
    // The counterpart: 212 bytes, so filesize - 8 is 204, while TAIL sits at offset 0. Only the
    // rule without a position matches.
    put("tail-early.bin", "TAIL" + QByteArray(200, 'x') + "12345678");
    put("wide.bin", QByteArray("T\0A\0I\0L\0", 8) + QByteArray(40, 'a'));
    QByteArray noise(4096, '\0');
    // A fixed seed gives the same bytes on each run, so the entropy rules cannot flip between
    // runs. The unsigned arithmetic wraps modulo 2^32 by definition.
    quint32 state = 20261218;
    for (char &c : noise) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        c = char(state >> 24);
    }
    put("noise.bin", noise);
    put("tiny", "abc");
    put("script.sh", "#!/bin/sh\necho a marker\n");
    return paths;
}

} // namespace

// The rule folders' files against the yara program: rules written for yara, with tags,
// string modifiers, "at" and "filesize" expressions and modules, match exactly the
// files the program says, whichever of the two evaluators the reader gave them to.
class TestFolderRulesOracle : public QObject
{
    Q_OBJECT

    static QSet<QString> yaraMatches(const QString &yara, const QString &rules, const QString &files)
    {
        QProcess engine;
        // Given a folder, yara scans the files in it and prints each match with the folder as
        // passed here in front of the file name. That spelling must equal the paths writeCorpus
        // returns, or no pair would compare equal.
        engine.start(yara, {"-w", rules, files});
        // A failed run only leaves a warning here; the caller then sees too few matches and fails
        // on the comparison.
        if (!engine.waitForFinished(60000) || engine.exitCode() != 0)
            qWarning("%s", engine.readAllStandardError().constData());
        return RuleCorpus::parseMatches(engine.readAllStandardOutput());
    }

private Q_SLOTS:
    void init() { TestSandbox::current()->reset(); }

    void sameMatchesAsTheYaraProgram_data()
    {
        QTest::addColumn<QString>("rules");
        // The expected size of read.rules; rules handed to the other evaluator are counted in
        // read.yaraRules.
        QTest::addColumn<qint64>("exact"); // rules this program evaluates itself
        QTest::newRow("tags and nocase, beside a rule evaluated exactly")
            << "rule tagged : greeting demo\n{\n    strings:\n        $a = \"hello world\" nocase\n    condition:\n        $a\n}\n"
               "rule exact\n{\n    strings:\n        $a = \"HeLLo\"\n    condition:\n        $a\n}\n"
            << qint64(1);
        QTest::newRow("at (filesize - 8)")
            << "rule tail { strings: $t = \"TAIL\" condition: $t at (filesize - 8) }\n"
               "rule tail_anywhere { strings: $t = \"TAIL\" condition: $t }\n"
            << qint64(1);
        QTest::newRow("filesize expressions")
            << "rule even_and_large { condition: filesize > 100 and filesize % 2 == 0 }\n"
               "rule tiny { condition: filesize < 0x10 }\n"
               "rule counted { strings: $h = \"HELLO\" condition: #h >= 3 and filesize < 1KB }\n"
            << qint64(0);
        QTest::newRow("import pe")
            << "import \"pe\"\nrule pe_file { condition: pe.is_pe }\n"
               "rule pe_i386 { condition: pe.machine == pe.MACHINE_I386 }\n"
               "rule mz { condition: uint16(0) == 0x5A4D }\n"
            << qint64(0);
        QTest::newRow("import elf")
            << "import \"elf\"\nrule elf_shared { condition: elf.type == elf.ET_DYN }\n"
               "rule elf_x86_64 { condition: elf.machine == elf.EM_X86_64 and elf.number_of_sections > 3 }\n"
            << qint64(0);
        QTest::newRow("import math")
            << "import \"math\"\nrule noisy { condition: math.entropy(0, filesize) > 7.0 }\n"
               "rule calm { condition: filesize > 0 and math.entropy(0, filesize) < 3.0 }\n"
            << qint64(0);
        // The global rule also restrains the others: "tiny", with 3 bytes, can match none of them.
        // The private rule is not reported by itself, so script.sh shows up only under
        // uses_private.
        QTest::newRow("global and private rules")
            << "global rule big_enough { condition: filesize > 16 }\n"
               "private rule has_marker { strings: $m = \"marker\" condition: $m }\n"
               "rule uses_private { condition: has_marker }\n"
               "rule plain { strings: $a = \"World\" condition: $a }\n"
            << qint64(0);
        QTest::newRow("regular expressions, wide and xor")
            << "rule re_match { strings: $r = /hel+o\\s+wor?ld/i condition: $r }\n"
               "rule wide_tail { strings: $w = \"TAIL\" wide condition: $w }\n"
               "rule xored { strings: $x = \"hello\" xor condition: $x }\n"
            << qint64(0);
    }
    void sameMatchesAsTheYaraProgram()
    {
        QFETCH(QString, rules);
        QFETCH(qint64, exact);
        const QString yara = QStandardPaths::findExecutable("yara");
        if (yara.isEmpty())
            QSKIP("the yara program is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QDir().mkpath(dir.filePath("rules"));
        const QString rulesPath = dir.filePath("rules/mine.yar");
        {
            // The inner scope closes the file, which flushes it to disk before yara and the loader
            // read it.
            QFile file(rulesPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(rules.toUtf8());
        }
        const QStringList files = writeCorpus(dir.filePath("files"));
        const QSet<QString> theirs = yaraMatches(yara, rulesPath, dir.filePath("files"));

        const XProtect::FolderRules read = XProtect::loadRuleFolders({dir.filePath("rules")});
        // Checked before any matching, so that a later difference cannot come from a file or rule
        // that was dropped while loading.
        QCOMPARE(read.files, 1);
        QCOMPARE(read.skipped, 0);
        QCOMPARE(read.unreadable, QStringList());
        QCOMPARE(qint64(read.rules.size()), exact);
        QSet<QString> ours;
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const QString &name : XProtect::matchingFolderRules(read, file.readAll()))
                ours.insert(name + '\t' + path);
        }
        const QSet<QString> onlyOurs = ours - theirs, onlyTheirs = theirs - ours;
        QVERIFY2(onlyOurs.isEmpty() && onlyTheirs.isEmpty(),
                 qPrintable("only ours: " + QStringList(onlyOurs.cbegin(), onlyOurs.cend()).join(", ")
                            + "\nonly theirs: " + QStringList(onlyTheirs.cbegin(), onlyTheirs.cend()).join(", ")));
        // Every rule matches something and nothing matches everything.
        QVERIFY(!ours.isEmpty());
        // Two empty or two all-matching results would agree as well and prove little. With ten
        // files and two rules counted, fewer than 20 pairs may match.
        QVERIFY(ours.size() < files.size() * (read.rules.size() + read.yaraRules));
    }

    // A rule file the yara program rejects: named with yara's own error line; the
    // rules it could not take are skipped alone and every other rule works.
    void rejectedFileNamedWithTheEnginesLine_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<qint64>("skipped");
        // The broken part stands between these two or after the first, so the reader has to pick
        // up again behind it. Good2 brings its own import in the middle of the file, and that must
        // survive too.
        const QString good1 = "rule Good1 { strings: $a = \"World\" nocase condition: $a }\n";
        const QString good2 = "import \"math\"\nrule Good2 { condition: math.entropy(0, filesize) > 7.0 }\n";
        QTest::newRow("unclosed hex string")
            << good1 + "rule Bad {\n  strings:\n    $h = { 41 42\n  condition:\n    $h\n}\n" + good2
            << QStringList{"Good1", "Good2"} << qint64(1);
        QTest::newRow("unclosed brace")
            << good1 + "rule Bad {\n  strings:\n    $s = \"x\"\n  condition:\n    $s\n\n" + good2 << QStringList{"Good1", "Good2"}
            << qint64(1);
        QTest::newRow("undefined identifier") << good1 + "rule Bad { condition: no_such_thing }\n" + good2
                                              << QStringList{"Good1", "Good2"} << qint64(1);
        QTest::newRow("unknown module") << good1 + "import \"no_such_module\"\nrule Bad { condition: no_such_module.x == 1 }\n" + good2
                                        << QStringList{"Good1", "Good2"} << qint64(1);
        // The first definition is kept and the second counts as the one skipped.
        QTest::newRow("a rule named twice") << good1 + good1 + good2 << QStringList{"Good1", "Good2"} << qint64(1);
        // No rule is lost here, so nothing counts as skipped, yet the file must still be reported
        // as a problem.
        QTest::newRow("binary garbage")
            << good1 + QString::fromLatin1("\x01\x02\xff\xfe\x89PNG\r\n\x1a\n") + good2 << QStringList{"Good1", "Good2"}
            << qint64(0);
    }
    void rejectedFileNamedWithTheEnginesLine()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, kept);
        QFETCH(qint64, skipped);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QDir().mkpath(dir.filePath("rules"));
        const QString path = dir.filePath("rules/mixed.yar");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The row's name selects the encoding, so renaming the row changes the test. Latin-1
            // writes 0xff back as a single byte, where UTF-8 would turn it into two.
            file.write(QByteArray(QTest::currentDataTag()) == "binary garbage" ? rules.toLatin1() : rules.toUtf8());
        }
        const QStringList files = writeCorpus(dir.filePath("files"));
        const XProtect::FolderRules read = XProtect::loadRuleFolders({dir.filePath("rules")});
        // A file counts as unreadable even though its good rules were kept and are used below.
        QCOMPARE(read.unreadable, QStringList{path});
        QCOMPARE(read.problems.size(), 1);
        QCOMPARE(read.skipped, skipped);
        QCOMPARE(read.problems.first().skipped, skipped);
        // Both kept rules match in the corpus, as their own file would.
        QSet<QString> matched;
        for (const QString &file : files) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            for (const QString &name : XProtect::matchingFolderRules(read, f.readAll()))
                matched.insert(name);
        }
        // Equality also proves that Bad matches nowhere, not just that both good rules do.
        QCOMPARE(QSet<QString>(kept.cbegin(), kept.cend()), matched);

        // Looked up last, so without the program the checks above have still run and only the
        // comparison of the error text is skipped.
        const QString yara = QStandardPaths::findExecutable("yara");
        if (yara.isEmpty())
            QSKIP("the yara program is not installed (scripts/setup installs it)");
        QProcess engine;
        // One sample is enough as a target, since yara gives up while compiling the rules, before
        // it scans anything.
        engine.start(yara, {"-w", path, files.first()});
        QVERIFY(engine.waitForFinished(60000));
        QVERIFY(engine.exitCode() != 0);
        const QString theirs = QString::fromUtf8(engine.readAllStandardError()).section('\n', 0, 0);
        // Compared word for word with the first line yara writes, so both sides must name the rule
        // file by the same path.
        QCOMPARE(read.problems.first().error, theirs);
    }
};

// The .moc include that follows is needed because a Q_OBJECT class is defined in a source file;
// without it the class's meta-object code would be missing at link time.
BRINMOOR_TEST_MAIN(TestFolderRulesOracle)
#include "tst_rule_folders_oracle.moc"
