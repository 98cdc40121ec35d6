// The files the program keeps for itself under faults: a link planted in their place,
// bytes that are not text, figures out of range, files far larger than the program
// ever writes, and many writes in one turn of the event loop.
#include "FakeClock.h"
#include "TestMain.h"

#include "engine/HistoryLog.h"
#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>
#include <sys/stat.h>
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

    // The writes of one turn of the event loop reach the disk once, at its end.
    void writesOfOneTurnAreGathered()
    {
        UserDefaults &d = UserDefaults::standard();
        d.setBool("app.before", true);
        QVERIFY(d.synchronize());
        const QString path = UserDefaults::standardFilePath();
        const ino_t before = statOf(path).st_ino;
        QVERIFY(before != 0);

        FakeClock clock;
        ProgressTracker::shared().record(5000, 3); // several keys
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
