/*
 * Checks the append-only history log as bytes on disk: its folder and file modes, the exact lines,
 * the trimming and the reading back. Tests prepare the log file directly, call HistoryLog and then
 * look at the file with plain file calls, so that writing and reading do not vouch for each other.
 * Where a date matters, a fake clock makes the written line predictable, and cleanupLine is that
 * line. All the tests use one log path inside the sandbox, which init resets before each of them.
 */
#include "FakeClock.h"
#include "TestMain.h"

#include "engine/HistoryLog.h"
#include "platform/Folders.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so the tests compare
// with content that is not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Replaces the whole content and creates missing parent folders. A failed QVERIFY in here marks
// the test as failed but returns only from this helper, not from its caller.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Keeps the permission bits and drops the file type. The structure starts zeroed, so a missing
// path gives mode 0 and fails the comparisons.
unsigned modeOf(const QString &path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Numbered lines "{"n":1}" ... that the reader would skip; only their count matters.
QByteArray numberedLines(int from, int to, int width)
{
    // For example, from 1 to 3 with width 4 gives 0001, 0002 and 0003, each with a line feed.
    QByteArray out;
    for (int i = from; i <= to; ++i)
        out += QByteArray::number(i).rightJustified(width, '0') + '\n';
    return out;
}

} // namespace

class TestHistoryLog : public QObject
{
    Q_OBJECT

    QString logPath() const { return HistoryLog::filePath(); }
    // The line the append writes at the fake clock's start.
    static QByteArray cleanupLine() { return R"({"date":"2026-12-16T10:00:00Z","event":"cleanup","freed":1,"items":1})" "\n"; }

private Q_SLOTS:
    void init() { TestSandbox::current()->reset(); }

    // With the setting off, append must have no side effects at all: it does not even create the
    // program folder.
    void historyOffTouchesNothing()
    {
        AppSettings::shared().setSaveHistory(false);
        HistoryLog::append("cleanup", 10, 1);
        QVERIFY(!QFileInfo::exists(Folders::programFolder()));

        // An existing log is left as it is.
        writeFile(logPath(), "kept\n");
        HistoryLog::append("cleanup", 10, 1);
        QCOMPARE(readFile(logPath()), QByteArray("kept\n"));
    }

    void firstAppendCreatesPrivateFolderAndFile()
    {
        FakeClock clock;
        QCOMPARE(logPath(), TestSandbox::current()->path(".local/share/Brinmoor/history.log"));
        HistoryLog::append("cleanup", 1, 1);
        QCOMPARE(modeOf(Folders::programFolder()), 0700u);
        QCOMPARE(modeOf(logPath()), 0600u);
        QCOMPARE(readFile(logPath()), cleanupLine());

        // 65 seconds after 10:00:00 is 10:01:05, the time expected in the second entry.
        clock.advance(65);
        HistoryLog::append("onboarding", 0, 0);
        const QList<HistoryLog::Entry> entries = HistoryLog::read();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1].event, QStringLiteral("onboarding"));
        QCOMPARE(entries[1].date, QDateTime(QDate(2026, 12, 16), QTime(10, 1, 5), Qt::UTC));
        // The reported size is compared with the bytes actually in the file, after two appends.
        QCOMPARE(HistoryLog::fileSize(), qint64(readFile(logPath()).size()));
    }

    // Whatever has the log's name and is not a log of its own is replaced by one, never
    // written through; what it points at keeps its content, and the size reported is the
    // log's. A folder cannot be replaced: it stays, and the line is lost.
    void appendReplacesWhatIsNotItsOwnLog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("FIFO without reader") << "fifo";
        QTest::newRow("second name of another file") << "hardlink";
        QTest::newRow("folder") << "folder";
    }
    void appendReplacesWhatIsNotItsOwnLog()
    {
        QFETCH(QString, kind);
        FakeClock clock;
        // The folder has to exist before something else can be put in the log's place.
        Folders::ensureProgramFolder();
        const QString target = TestSandbox::current()->path("elsewhere.txt");
        // 9 bytes repeated 50 times make 450, so a size taken from the target by mistake would not
        // be 0.
        const QByteArray precious = QByteArray("precious\n").repeated(50);
        writeFile(target, precious);
        const QByteArray encoded = QFile::encodeName(logPath());
        if (kind == "link")
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), encoded.constData()), 0);
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        else if (kind == "hardlink")
            QCOMPARE(::link(QFile::encodeName(target).constData(), encoded.constData()), 0);
        else
            QVERIFY(QDir().mkpath(logPath()));
        // The hard link is left out because its size really is that of the shared content.
        if (kind != "hardlink")
            QCOMPARE(HistoryLog::fileSize(), qint64(0)); // not the target's size

        HistoryLog::append("cleanup", 1, 1);
        // The second append meets the file that the first one put there and must add to it, not
        // replace it again.
        HistoryLog::append("cleanup", 1, 1);
        QCOMPARE(readFile(target), precious);
        struct stat st {};
        // lstat does not follow links, so a symbolic link still in place would fail the
        // regular-file check below.
        QCOMPARE(::lstat(encoded.constData(), &st), 0);
        if (kind == "folder") {
            QVERIFY(S_ISDIR(st.st_mode));
            QVERIFY(HistoryLog::read().isEmpty());
            return;
        }
        QVERIFY(S_ISREG(st.st_mode));
        // A link count of 1 proves that the log was separated from the other file and did not
        // merely keep its content.
        QCOMPARE(st.st_nlink, nlink_t(1));
        QCOMPARE(modeOf(logPath()), 0600u);
        // A second name held the log's own lines: they are kept; nothing else is.
        const QByteArray expected = (kind == "hardlink" ? precious : QByteArray()) + cleanupLine() + cleanupLine();
        QCOMPARE(readFile(logPath()), expected);
        QCOMPARE(HistoryLog::fileSize(), qint64(expected.size()));
        // The precious lines remain in the file but do not parse, so only the two appended entries
        // are read.
        QCOMPARE(HistoryLog::read().size(), 2);
    }

    void existingLogIsAppendedTo()
    {
        FakeClock clock;
        writeFile(logPath(), "first\n");
        ::chmod(QFile::encodeName(logPath()).constData(), 0644);
        // Appending also tightens the mode: the file starts at 0644 and ends at 0600, with its
        // first line kept.
        HistoryLog::append("cleanup", 1, 1);
        QCOMPARE(readFile(logPath()), "first\n" + cleanupLine());
        QCOMPARE(modeOf(logPath()), 0600u);
    }

    // The cut happens only above 200,000 bytes; a blank line shows whether the file
    // was rewritten.
    void trimBoundary_data()
    {
        QTest::addColumn<int>("sizeAfterAppend");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("exactly 200000 bytes stays whole") << 200000 << false;
        QTest::newRow("200001 bytes is rewritten") << 200001 << true;
    }
    void trimBoundary()
    {
        QFETCH(int, sizeAfterAppend);
        QFETCH(bool, rewritten);
        FakeClock clock;
        // The appended line has 70 bytes, so for 200,000 fill is 199,929: 199,928 letters and two
        // line feeds, plus those 70 bytes, hit the limit exactly.
        const int fill = sizeAfterAppend - int(cleanupLine().size()) - 1; // one blank line
        QByteArray before = QByteArray(fill - 1, 'x') + "\n\n";
        writeFile(logPath(), before);
        HistoryLog::append("cleanup", 1, 1);
        const QByteArray after = readFile(logPath());
        // Rewriting drops the blank line, so its absence tells the two outcomes apart even though
        // no real line is lost.
        if (rewritten)
            QCOMPARE(after, QByteArray(fill - 1, 'x') + "\n" + cleanupLine());
        else
            QCOMPARE(after, before + cleanupLine());
        QCOMPARE(modeOf(logPath()), 0600u);
    }

    void trimKeepsTheNewestThousandLines()
    {
        FakeClock clock;
        // 1,499 lines of 150 bytes, then the append's line: 1,500 lines over 200,000 bytes.
        QByteArray lines;
        // 1,499 lines of 150 bytes are 224,850 bytes, already above the limit before the append.
        for (int i = 1; i <= 1499; ++i)
            lines += QByteArray::number(i).rightJustified(149, '0') + '\n';
        writeFile(logPath(), lines);
        HistoryLog::append("cleanup", 1, 1);
        const QList<QByteArray> kept = readFile(logPath()).split('\n');
        QCOMPARE(kept.size(), 1001); // 1,000 lines and the empty rest after the last line feed
        QCOMPARE(kept.first(), QByteArray::number(501).rightJustified(149, '0'));
        QCOMPARE(kept.at(998), QByteArray::number(1499).rightJustified(149, '0'));
        QCOMPARE(kept.at(999) + '\n', cleanupLine());
        QVERIFY(kept.last().isEmpty());
        QCOMPARE(HistoryLog::read().size(), 1);
    }

    void trimOfFewLongLinesKeepsThemAll()
    {
        // 210,003 bytes in only two real lines. Trimming counts lines, not bytes, so both stay and
        // the result is still 210,002 bytes: the blank lines go and a final line feed is added.
        writeFile(logPath(), QByteArray(150000, 'a') + "\n\n\n" + QByteArray(60000, 'b'));
        HistoryLog::trimIfNeeded(logPath());
        QCOMPARE(readFile(logPath()), QByteArray(150000, 'a') + "\n" + QByteArray(60000, 'b') + "\n");
        // Below the limit nothing changes, not even a missing final line feed.
        writeFile(logPath(), numberedLines(1, 3, 4).chopped(1));
        HistoryLog::trimIfNeeded(logPath());
        QCOMPARE(readFile(logPath()), numberedLines(1, 3, 4).chopped(1));
    }

    void readerSkipsWhatDoesNotParse()
    {
        // Six of these thirteen lines are entries. The date must be in ISO form with a T and
        // without fractions of a second; a zone offset is accepted, and missing fields other than
        // the date are allowed.
        writeFile(logPath(),
                  R"({"date":"2025-03-07T14:05:09Z","event":"cleanup","freed":100,"items":1})" "\n"
                  "\n"
                  "not json\n"
                  R"({"date":"yesterday","event":"cleanup","freed":5,"items":5})" "\n"
                  R"({"date":"2025-03-07 14:05:09","event":"cleanup","freed":5,"items":5})" "\n"
                  R"({"date":"2025-03-07T14:05:09.250Z","event":"cleanup","freed":5,"items":5})" "\n"
                  R"({"event":"cleanup","freed":5,"items":5})" "\n"
                  R"(["date"])" "\n"
                  R"({"date":"2025-03-08T01:00:00+02:00","event":"cleanup"})" "\n"
                  R"({"date":"2025-03-09T00:00:00Z","freed":70,"items":7})" "\n"
                  R"({"date":"2025-03-10T00:00:00Z","event":"onboarding","freed":0,"items":0})" "\n"
                  R"({"date":"2025-03-11T00:00:00Z","event":"cleanup","freed":50,"items":2})" "\n"
                  R"({"date":"2025-03-12T00:00:00Z","event":"undo","freed":30,"items":1})" "\n");
        const QList<HistoryLog::Entry> entries = HistoryLog::read();
        QCOMPARE(entries.size(), 6);
        QCOMPARE(entries[0].date, QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::UTC));
        QCOMPARE(entries[0].freed, qint64(100));
        // 01:00 at two hours ahead of UTC is 23:00 on the day before, so the date is converted and
        // not just cut off.
        QCOMPARE(entries[1].date, QDateTime(QDate(2025, 3, 7), QTime(23, 0), Qt::UTC));
        QCOMPARE(entries[1].freed, qint64(0));
        QCOMPARE(entries[1].items, qint64(0));
        // The entry without an event is kept with an empty name, which leaves it out of the totals
        // below: 100 + 0 + 50 - 30 = 120 bytes and 1 + 0 + 2 - 1 = 2 items.
        QCOMPARE(entries[2].event, QString());
        QCOMPARE(entries[3].event, QStringLiteral("onboarding"));
        // Cleanup lines only, not the nameless one, not onboarding; less what an undo
        // took back.
        QCOMPARE(HistoryLog::cleanupTotals(), std::make_pair(qint64(120), qint64(2)));
    }

    void missingLogReadsEmpty()
    {
        QVERIFY(HistoryLog::read().isEmpty());
        QCOMPARE(HistoryLog::cleanupTotals(), std::make_pair(qint64(0), qint64(0)));
        QCOMPARE(HistoryLog::fileSize(), qint64(0));
        HistoryLog::append("cleanup", 1, 1);
        QVERIFY(HistoryLog::fileSize() > 0);
        QFile::remove(logPath());
        // Asked again after the removal, the size is 0, so the earlier positive value must not be
        // remembered.
        QCOMPARE(HistoryLog::fileSize(), qint64(0));
    }
};

BRINMOOR_TEST_MAIN(TestHistoryLog)
#include "tst_history_log.moc"
