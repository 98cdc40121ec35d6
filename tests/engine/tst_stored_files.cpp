// The files the program keeps for itself under faults: a link planted in their place,
// bytes that are not text, figures out of range, files far larger than the program
// ever writes, and many writes in one turn of the event loop.
#include "FakeClock.h"
#include "TestMain.h"

#include "engine/HistoryLog.h"
#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUndoFormat.h"
#include "engine/TrashUndoJournal.h"
#include "platform/FileLock.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_ino = 0;
    return st;
}

QByteArray historyLine(const char *date, const QByteArray &freed, const QByteArray &items = "1")
{
    return QByteArray("{\"date\":\"") + date + "\",\"event\":\"cleanup\",\"freed\":" + freed + ",\"items\":" + items
           + "}\n";
}

constexpr qint64 largest = std::numeric_limits<qint64>::max();

// Another process that holds an flock on a file (as another copy of the program would)
// until it is let go or destroyed.
class LockHolder
{
public:
    LockHolder(const QString &path, int operation)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        const QByteArray encoded = QFile::encodeName(path);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT, 0600);
            const char answer = fd >= 0 && ::flock(fd, operation) == 0 ? 'L' : 'F';
            (void)!::write(ready[1], &answer, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char answer = 0;
        m_locked = ::read(ready[0], &answer, 1) == 1 && answer == 'L';
        ::close(ready[0]);
    }
    ~LockHolder() { letGo(); }
    bool locked() const { return m_locked; }
    void letGo()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

QByteArray journalLine(const QString &session, qint64 move, const QString &name)
{
    TrashUndoFormat::JournalLine line;
    line.session = session;
    line.move = move;
    line.batch = QUuid::createUuid();
    line.label = QStringLiteral("Smart Scan");
    line.date = QDateTime::currentDateTimeUtc();
    line.original = Folders::home() + "/" + name;
    line.trashed = Folders::home() + "/.local/share/Trash/files/" + name;
    line.bytes = 10;
    return TrashUndoFormat::encodeLine(line);
}

} // namespace

class TestStoredFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
    }
    void cleanup()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
    }

    // A link planted where the program keeps a file is replaced by the file; what it
    // pointed to keeps its content and its mode.
    void linkInPlaceIsReplacedNeverFollowed_data()
    {
        QTest::addColumn<QString>("which");
        QTest::newRow("undo log") << "undo";
        QTest::newRow("undo journal") << "journal";
        QTest::newRow("defaults") << "defaults";
        QTest::newRow("history") << "history";
    }
    void linkInPlaceIsReplacedNeverFollowed()
    {
        QFETCH(QString, which);
        const QString target = TestSandbox::current()->path("precious.txt");
        QByteArray precious = "precious\n";
        QString path;
        if (which == "undo") {
            path = Folders::programFile("trash-undo.json");
        } else if (which == "journal") {
            path = TrashUndo::journalPath();
        } else if (which == "defaults") {
            path = UserDefaults::standardFilePath();
        } else {
            path = HistoryLog::filePath();
            // Large enough to be cut, were it read through the link.
            for (int i = 0; precious.size() <= HistoryLog::trimThreshold; ++i)
                precious += historyLine("2026-12-01T10:00:00Z", QByteArray::number(i));
            AppSettings::shared().setSaveHistory(true);
        }
        writeFile(target, precious);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0644) == 0);
        QVERIFY(Folders::makePrivateFolder(QFileInfo(path).absolutePath()));
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);

        if (which == "undo" || which == "journal") {
            TrashUndo::shared().record("/tmp/original", Folders::appSupport() + "/Trash/files/original", "Clean");
            if (which == "undo")
                TrashUndo::shared().commitPending();
        } else if (which == "defaults") {
            UserDefaults::standard().setBool("app.planted", true);
            QVERIFY(UserDefaults::standard().synchronize());
        } else {
            QCOMPARE(HistoryLog::fileSize(), qint64(0)); // the link is not the log
            HistoryLog::append("cleanup", 7, 1);
        }

        QCOMPARE(readAll(target), precious);
        QCOMPARE(statOf(target).st_mode & 07777, mode_t(0644));
        QVERIFY(S_ISREG(statOf(path).st_mode));
        QCOMPARE(statOf(path).st_mode & 07777, mode_t(0600));
        if (which == "undo" || which == "journal") {
            QVERIFY(readAll(path).contains("/tmp/original"));
        } else if (which == "history") {
            QCOMPARE(HistoryLog::read().size(), 1);
            QCOMPARE(HistoryLog::read().first().freed, qint64(7));
            QCOMPARE(HistoryLog::fileSize(), qint64(readAll(path).size()));
        } else {
            UserDefaults::resetStandard();
            QCOMPARE(UserDefaults::standard().boolValue("app.planted"), std::optional<bool>(true));
        }
    }

    // The program's folder made private on the folder itself: a link in its place does
    // not hand the target's mode over.
    void privateFolderModeNeverFollowsALink()
    {
        const QString target = TestSandbox::current()->path("shared");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0755) == 0);
        QVERIFY(QDir().mkpath(Folders::appSupport()));
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(Folders::programFolder()).constData()),
                 0);
        Folders::ensureProgramFolder();
        QCOMPARE(statOf(target).st_mode & 07777, mode_t(0755));
    }

    // One bad line costs that line only.
    void historyIsDecodedLineByLine_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::newRow("invalid byte") << historyLine("2026-12-02T10:00:00Z", "9").replace("cleanup", "clean\xffup");
        QTest::newRow("cut multi-byte sequence") << QByteArray("\xc3\n");
        QTest::newRow("negative freed") << historyLine("2026-12-02T10:00:00Z", "-5000000000");
        QTest::newRow("negative items") << historyLine("2026-12-02T10:00:00Z", "5", "-1");
        QTest::newRow("fractional freed") << historyLine("2026-12-02T10:00:00Z", "1.5");
        QTest::newRow("beyond 64 bits") << historyLine("2026-12-02T10:00:00Z", "1e19");
    }
    void historyIsDecodedLineByLine()
    {
        QFETCH(QByteArray, bad);
        writeFile(HistoryLog::filePath(), historyLine("2026-12-01T10:00:00Z", "100") + bad
                                              + historyLine("2026-12-03T10:00:00Z", "200"));
        const QList<HistoryLog::Entry> entries = HistoryLog::read();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).freed, qint64(100));
        QCOMPARE(entries.at(1).freed, qint64(200));
        QCOMPARE(HistoryLog::cleanupTotals(), std::make_pair(qint64(300), qint64(2)));
    }

    void historyTotalsSaturate()
    {
        writeFile(HistoryLog::filePath(), historyLine("2026-12-01T10:00:00Z", "9000000000000000000")
                                              + historyLine("2026-12-02T10:00:00Z", "9000000000000000000")
                                              + historyLine("2026-12-03T10:00:00Z", "5"));
        QCOMPARE(HistoryLog::cleanupTotals().first, largest);
    }

    // Stored statistics: sums stop at the largest count, negative figures are refused.
    void statisticsNeverWrapOrGoNegative_data()
    {
        QTest::addColumn<QByteArray>("days");
        QTest::addColumn<qint64>("month");
        QTest::newRow("two huge days") << QByteArray("{\"2026-12-01\":9e18,\"2026-12-02\":9e18}") << largest;
        QTest::newRow("a negative day") << QByteArray("{\"2026-12-01\":500,\"2026-12-02\":-400}") << qint64(0);
        QTest::newRow("ordinary days") << QByteArray("{\"2026-12-01\":500,\"2026-11-30\":400}") << qint64(500);
    }
    void statisticsNeverWrapOrGoNegative()
    {
        QFETCH(QByteArray, days);
        QFETCH(qint64, month);
        FakeClock clock;
        UserDefaults &d = UserDefaults::standard();
        d.setData("stats.dailyFreed", days);
        d.setDouble("stats.totalFreed", -3e9);
        d.setInteger("stats.items", -7);
        ProgressTracker &t = ProgressTracker::shared();
        QCOMPARE(t.monthFreed(), month);
        QCOMPARE(t.totalFreed(), qint64(0));
        QCOMPARE(t.itemsRemoved(), qint64(0));
        t.record(largest, 1);
        t.record(largest, 1);
        QCOMPARE(t.totalFreed(), largest);
        QCOMPARE(t.monthFreed(), largest);
        // A saturated count reads back as itself.
        ProgressTracker::resetShared();
        QCOMPARE(ProgressTracker::shared().totalFreed(), largest);
        QCOMPARE(ProgressTracker::shared().monthFreed(), largest);
    }

    // A defaults file far larger than the program writes is not read: it is kept aside
    // like a damaged one and the domain starts empty.
    void oversizedDefaultsAreKeptAside()
    {
        const QString path = UserDefaults::standardFilePath();
        QByteArray big = "{\"app.first\":true,\"app.padding\":\"";
        big += QByteArray(UserDefaults::maximumFileBytes, 'p');
        big += "\"}";
        writeFile(path, big);
        UserDefaults::resetStandard();
        QVERIFY(UserDefaults::standard().keys().isEmpty());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(QFileInfo(path + ".bad").size(), big.size());
        QFile::remove(path + ".bad");
    }

    // Only the newest part of a huge history is read, from a whole line on.
    void hugeHistoryReadsItsNewestLines()
    {
        QByteArray text;
        const QByteArray filler = historyLine("2026-01-01T10:00:00Z", "1");
        while (text.size() < HistoryLog::readCap + 1024 * 1024)
            text += filler;
        text += historyLine("2026-12-03T10:00:00Z", "777");
        writeFile(HistoryLog::filePath(), text);
        const QList<HistoryLog::Entry> entries = HistoryLog::read();
        QVERIFY(!entries.isEmpty());
        QVERIFY(entries.size() * filler.size() <= HistoryLog::readCap);
        QCOMPARE(entries.last().freed, qint64(777));
        // The cut keeps the newest thousand whole lines.
        HistoryLog::trimIfNeeded(HistoryLog::filePath());
        const QList<QByteArray> kept = readAll(HistoryLog::filePath()).split('\n');
        QCOMPARE(kept.size(), HistoryLog::keptLines + 1);
        QCOMPARE(kept.at(HistoryLog::keptLines - 1) + '\n', historyLine("2026-12-03T10:00:00Z", "777"));
        QCOMPARE(kept.first() + '\n', filler);
    }

    // The writes of one turn of the event loop reach the disk once, at its end. (A
    // clean's statistics are written at once, under the file's lock: see below.)
    void writesOfOneTurnAreGathered()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setBool("app.before", true);
        FakeClock clock;
        ProgressTracker::shared().record(5000, 3);
        QVERIFY(d.synchronize());
        const QString path = UserDefaults::standardFilePath();
        const ino_t before = statOf(path).st_ino;
        QVERIFY(before != 0);

        for (int i = 0; i < 5; ++i)
            d.setInteger(QStringLiteral("app.n%1").arg(i), i);
        QCOMPARE(statOf(path).st_ino, before); // nothing written yet
        QCoreApplication::sendPostedEvents();
        QVERIFY(statOf(path).st_ino != before);
        const QJsonObject stored = QJsonDocument::fromJson(readAll(path)).object();
        QCOMPARE(stored.value("app.n4").toInteger(), 4);
        QCOMPARE(stored.value("stats.items").toInteger(), 3);
        QVERIFY(stored.contains("stats.dailyFreed"));
    }

    // --- two copies of the program on one home ---------------------------------------

    // A lock another process holds keeps an exclusive taker out until it is let go; two
    // shared takers stand side by side.
    void fileLockKeepsOtherCopiesOut_data()
    {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<bool>("waits");
        QTest::newRow("exclusive against exclusive") << LOCK_EX << int(FileLock::exclusive) << true;
        QTest::newRow("exclusive against shared") << LOCK_SH << int(FileLock::exclusive) << true;
        QTest::newRow("shared against exclusive") << LOCK_EX << int(FileLock::shared) << true;
        QTest::newRow("shared beside shared") << LOCK_SH << int(FileLock::shared) << false;
    }
    void fileLockKeepsOtherCopiesOut()
    {
        QFETCH(int, held);
        QFETCH(int, wanted);
        QFETCH(bool, waits);
        QVERIFY(Folders::ensureProgramFolder());
        const QString guarded = Folders::programFile("guarded.json");
        LockHolder other(FileLock::lockPathFor(guarded), held);
        QVERIFY(other.locked());
        {
            const FileLock lock(guarded, FileLock::Mode(wanted), 100);
            QCOMPARE(lock.held(), !waits);
        }
        other.letGo();
        const FileLock lock(guarded, FileLock::Mode(wanted), 100);
        QVERIFY(lock.held());
    }

    // Each copy writes only the keys it changed: what the other wrote in between stays,
    // a key the other removed stays removed, and a running total adds up.
    void defaultsOfTwoCopiesAreMerged()
    {
        const QString path = Folders::configHome() + "/Brinmoor/shared.json";
        UserDefaults one(path);
        UserDefaults two(path);
        one.setString("one.name", "first");
        one.setBool("both.flag", true);
        QVERIFY(one.synchronize());
        two.setString("two.name", "second"); // two never read one.name
        QVERIFY(two.synchronize());
        QJsonObject stored = QJsonDocument::fromJson(readAll(path)).object();
        QCOMPARE(stored.value("one.name").toString(), QStringLiteral("first"));
        QCOMPARE(stored.value("two.name").toString(), QStringLiteral("second"));
        QCOMPARE(two.stringValue("one.name"), QStringLiteral("first")); // taken in

        two.remove("both.flag");
        QVERIFY(two.synchronize());
        one.setString("one.name", "again"); // one still holds both.flag
        QVERIFY(one.synchronize());
        stored = QJsonDocument::fromJson(readAll(path)).object();
        QVERIFY(!stored.contains("both.flag"));
        QCOMPARE(stored.value("one.name").toString(), QStringLiteral("again"));
        QCOMPARE(stored.value("two.name").toString(), QStringLiteral("second"));

        for (UserDefaults *copy : {&one, &two, &one}) {
            copy->update([copy] { copy->setInteger("count", copy->integerValue("count").value_or(0) + 5); });
        }
        QCOMPARE(QJsonDocument::fromJson(readAll(path)).object().value("count").toInteger(), 15);
    }

    // A clean counted by another copy since this one read the statistics is added to,
    // not written over.
    void statisticsAddUpAcrossCopies()
    {
        FakeClock clock;
        ProgressTracker &tracker = ProgressTracker::shared();
        tracker.record(5000, 3);
        UserDefaults other(UserDefaults::standardFilePath());
        other.update([&other] {
            other.setDouble("stats.totalFreed", other.doubleValue("stats.totalFreed").value_or(0) + 1000);
            other.setInteger("stats.items", other.integerValue("stats.items").value_or(0) + 2);
        });
        tracker.record(500, 1);
        const QJsonObject stored = QJsonDocument::fromJson(readAll(UserDefaults::standardFilePath())).object();
        QCOMPARE(stored.value("stats.totalFreed").toInteger(), 6500);
        QCOMPARE(stored.value("stats.items").toInteger(), 6);
        QCOMPARE(tracker.totalFreed(), 6500);
    }

    // The undo log: an operation another copy saved joins this copy's list, and one it
    // removed (undone there) is not written back.
    void undoLogKeepsTheOtherCopysChanges()
    {
        TrashUndo &undo = TrashUndo::shared();
        const QString home = Folders::home();
        const QString trash = home + "/.local/share/Trash/files/";
        undo.record(home + "/a.log", trash + "a.log", "Smart Scan", 10);
        undo.commitPending();
        const QString log = Folders::programFile("trash-undo.json");
        std::optional<QList<TrashUndoOperation>> stored = TrashUndo::decode(readAll(log));
        QVERIFY(stored && stored->size() == 1);

        // Saved by the other copy after this copy's first operation, before its next one.
        TrashUndoOperation theirs{QUuid::createUuid(), "Duplicates", stored->first().date.addMSecs(1),
                                  {TrashUndoEntry{home + "/b.iso", trash + "b.iso", 20}}};
        writeFile(log, TrashUndo::encode(*stored + QList<TrashUndoOperation>{theirs}));
        undo.record(home + "/c.log", trash + "c.log", "Large & Old Files", 30);
        undo.commitPending();
        stored = TrashUndo::decode(readAll(log));
        QVERIFY(stored);
        QStringList labels;
        for (const TrashUndoOperation &op : *stored)
            labels << op.label;
        QCOMPARE(labels, (QStringList{"Smart Scan", "Duplicates", "Large & Old Files"}));
        QCOMPARE(undo.operationsForView().size(), 3);

        stored->removeAt(1); // undone by the other copy
        writeFile(log, TrashUndo::encode(*stored));
        undo.record(home + "/d.log", trash + "d.log", "Smart Scan", 40);
        undo.commitPending();
        stored = TrashUndo::decode(readAll(log));
        QVERIFY(stored);
        labels.clear();
        for (const TrashUndoOperation &op : *stored)
            labels << op.label;
        QCOMPARE(labels, (QStringList{"Smart Scan", "Large & Old Files", "Smart Scan"}));
    }

    // The journal: the lines of another copy that still runs survive this copy's
    // rewrite and are not taken for a run that ended; those of a run that ended go.
    void journalKeepsTheLinesOfACopyThatRuns()
    {
        TrashUndoJournal &journal = TrashUndoJournal::instance();
        journal.reset();
        QVERIFY(Folders::makePrivateFolder(Folders::programFile("sessions")));
        LockHolder running(Folders::programFile("sessions/abc123-4242"), LOCK_EX);
        QVERIFY(running.locked());
        const QByteArray theirs = journalLine("abc123-4242", 1, "theirs.log");
        const QByteArray ended = journalLine("zzz999-77", 1, "ended.log");
        writeFile(TrashUndo::journalPath(), theirs + ended);

        QCOMPARE(journal.contents().first, ended);
        journal.compact([](const TrashUndoFormat::JournalLine &) { return false; });
        QCOMPARE(readAll(TrashUndo::journalPath()), theirs);

        running.letGo();
        QCOMPARE(journal.contents().first, theirs); // now a run that ended
        journal.compact([](const TrashUndoFormat::JournalLine &) { return false; });
        QCOMPARE(readAll(TrashUndo::journalPath()), QByteArray());
        QVERIFY(!QFile::exists(Folders::programFile("sessions/abc123-4242")));
    }

    // The reader's cap holds whatever the file claims.
    void privateReadsAreCapped_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<int>("status");
        QTest::newRow("below") << qint64(10) << qint64(11) << int(PrivateFile::ReadStatus::ok);
        QTest::newRow("at the cap") << qint64(11) << qint64(11) << int(PrivateFile::ReadStatus::ok);
        QTest::newRow("above") << qint64(12) << qint64(11) << int(PrivateFile::ReadStatus::tooLarge);
    }
    void privateReadsAreCapped()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, cap);
        QFETCH(int, status);
        const QString path = TestSandbox::current()->path("f");
        writeFile(path, QByteArray(size, 'a'));
        const PrivateFile::ReadResult whole = PrivateFile::read(path, cap);
        QCOMPARE(int(whole.status), status);
        if (whole.ok())
            QCOMPARE(whole.data.size(), size);
        const PrivateFile::ReadResult tail = PrivateFile::readTail(path, cap);
        QVERIFY(tail.ok());
        QCOMPARE(tail.data.size(), std::min(size, cap));
        QCOMPARE(tail.size, size);
    }
};

BRINMOOR_TEST_MAIN(TestStoredFiles)
#include "tst_stored_files.moc"
