// Moves to the Trash and undos that are cut short: by a kill of the process doing them
// at seeded points, and by the states such a kill leaves behind. Whatever the point,
// every file is in its place or in the Trash with a valid record, nothing is lost and
// nothing is there twice; running the undo again finishes the job.
#include "HomeOnlyTrashBin.h"
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"
#include "settings/Localization.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString trashFolder() { return Folders::appSupport() + QStringLiteral("/Trash"); }

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Sets a file's modification time `seconds` into the past.
void age(const QString &path, int seconds)
{
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The original path a Trash record names; empty when it is no valid record.
QString recordedPath(const QString &infoPath)
{
    const QByteArray text = readAll(infoPath);
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != "[Trash Info]")
        return {};
    for (const QByteArray &line : lines) {
        if (line.startsWith("Path="))
            return QUrl::fromPercentEncoding(line.mid(5));
    }
    return {};
}

} // namespace

class TestTrashInterrupted : public QObject
{
    Q_OBJECT

    static constexpr int fileCount = 150; // above the undo's worker-thread threshold
    QMap<QString, QByteArray> m_files;    // original path -> content

    QString workFolder() const { return TestSandbox::current()->path("work"); }

    void makeFiles(int count)
    {
        m_files.clear();
        FixtureTree work(workFolder());
        for (int i = 0; i < count; ++i) {
            const QByteArray content = "file number " + QByteArray::number(i);
            m_files.insert(work.file(QStringLiteral("d%1/f%2.txt").arg(i % 6).arg(i), content), content);
        }
    }

    // Every file is in its place or in the Trash with a record naming its place, never
    // both and never twice; the Trash holds nothing else. Returns how many records
    // are left without their item.
    int checkEverythingAccountedFor()
    {
        QSet<QString> inTrash;
        const QString files = trashFolder() + "/files";
        for (const QString &name : namesIn(files)) {
            const QString original = recordedPath(trashFolder() + "/info/" + name + ".trashinfo");
            if (!m_files.contains(original)) {
                qWarning() << "Trash entry without a valid record:" << name;
                return -1;
            }
            if (inTrash.contains(original) || existsNoFollow(original)) {
                qWarning() << "Twice:" << original;
                return -1;
            }
            if (readAll(files + '/' + name) != m_files.value(original)) {
                qWarning() << "Wrong content in the Trash for" << original;
                return -1;
            }
            inTrash.insert(original);
        }
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            if (!inTrash.contains(it.key()) && readAll(it.key()) != it.value()) {
                qWarning() << "Lost:" << it.key();
                return -1;
            }
        }
        int orphans = 0;
        for (const QString &info : namesIn(trashFolder() + "/info")) {
            if (!existsNoFollow(files + '/' + info.chopped(int(qstrlen(".trashinfo")))))
                ++orphans;
        }
        return orphans;
    }

    // Records left without their item are dropped by the next listing once old enough.
    void checkOrphansGoWhenOld()
    {
        const QString info = trashFolder() + "/info";
        for (const QString &name : namesIn(info))
            age(info + '/' + name, 2 * int(orphanRecordAgeSeconds));
        const TrashUsage usage = trashUsage();
        QCOMPARE(checkEverythingAccountedFor(), 0);
        QCOMPARE(usage.items, int(namesIn(trashFolder() + "/files").size()));
        QCOMPARE(namesIn(info).size(), namesIn(trashFolder() + "/files").size());
    }

    // Runs the mover; with killAfterLines >= 0 it is killed `delayNs` after printing
    // that many lines past "ready". Returns whether it ran to its end.
    bool runMover(const QString &mode, int killAfterLines, qint64 delayNs)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(TRASH_MOVER), {mode, workFolder()});
        if (!child.waitForStarted(10000))
            return false;
        int lines = -1; // "ready" makes it 0
        bool done = false;
        while (!done && child.state() != QProcess::NotRunning) {
            if (!child.canReadLine() && !child.waitForReadyRead(20000))
                break;
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                ++lines;
                if (line == "done")
                    done = true;
            }
            if (!done && killAfterLines >= 0 && lines >= killAfterLines) {
                // Not a wait for anything: the kill lands wherever the child is by then.
                QElapsedTimer spin;
                spin.start();
                while (spin.nsecsElapsed() < delayNs) {
                }
                child.kill();
                break;
            }
        }
        child.waitForFinished(20000);
        return done && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

    TrashUndo &freshStore()
    {
        TrashUndo::resetShared();
        return TrashUndo::shared();
    }

    // Runs the undo and waits for its result when it went to a worker thread.
    QString undoAndWait(TrashUndo &store)
    {
        QSignalSpy finished(&store, &TrashUndo::undoFinished);
        QString text = store.undoLast();
        if (text.isEmpty() && store.isUndoing()) {
            if (!finished.wait(20000))
                return QStringLiteral("(no result)");
            text = finished.first().first().toString();
        }
        return text;
    }

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        TrashUndo::resetShared();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
    }
    void cleanup()
    {
        TrashUndo::resetShared();
        Service<TrashBin>::set(nullptr);
    }

    // --- the states a kill leaves, made by hand ---------------------------------------

    // Killed during an undo after some items went back: running it again says what it
    // moved itself and names apart those that were back already (their original is
    // back, their Trash copy gone), dropping their leftover records.
    void undoAgainAfterAnInterruptedUndo()
    {
        makeFiles(3);
        TrashUndo &store = freshStore();
        for (const QString &file : m_files.keys())
            QVERIFY(TrashUndo::moveToTrash(file, "Clean"));
        QCoreApplication::sendPostedEvents();
        store.commitPending();
        QCOMPARE(store.operations().size(), 1);
        // The newest entry went back but its record stayed, as if killed in between.
        const TrashUndoEntry back = store.operations().last().entries.last();
        QVERIFY(QFile::rename(back.trashed, back.original));
        const QString record = trashFolder() + "/info/" + QFileInfo(back.trashed).fileName() + ".trashinfo";
        QVERIFY(existsNoFollow(record));

        QCOMPARE(undoAndWait(freshStore()), localized(QStringLiteral("undo.result.resumed"), {2, "Clean", 1, 0}));
        QVERIFY(!existsNoFollow(record));
        QVERIFY(namesIn(trashFolder() + "/info").isEmpty());
        QCOMPARE(checkEverythingAccountedFor(), 0);
        QVERIFY(namesIn(trashFolder() + "/files").isEmpty());
    }

    // An entry whose Trash copy is gone and whose place is empty is still a failure.
    void vanishedEntryStillFails()
    {
        makeFiles(2);
        TrashUndo &store = freshStore();
        for (const QString &file : m_files.keys())
            QVERIFY(TrashUndo::moveToTrash(file, "Clean"));
        QCoreApplication::sendPostedEvents();
        store.commitPending();
        QVERIFY(QFile::remove(store.operations().last().entries.first().trashed));
        QCOMPARE(undoAndWait(store), localized(QStringLiteral("undo.result"), {1, "Clean", 1}));
    }

    // A record left without its item goes when the Trash is listed or emptied, once it
    // is older than a minute; a younger one may belong to a move in progress.
    void orphanedRecords_data()
    {
        QTest::addColumn<bool>("emptying");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("removed");
        QTest::newRow("listing, fresh") << false << 0 << false;
        QTest::newRow("listing, just under a minute") << false << 50 << false;
        QTest::newRow("listing, two minutes") << false << 120 << true;
        QTest::newRow("emptying, fresh") << true << 0 << false;
        QTest::newRow("emptying, two minutes") << true << 120 << true;
    }
    void orphanedRecords()
    {
        QFETCH(bool, emptying);
        QFETCH(int, ageSeconds);
        QFETCH(bool, removed);
        FixtureTree home(Folders::home());
        const QString trash = trashFolder().mid(Folders::home().size() + 1);
        home.file(trash + "/files/kept.txt", "kept");
        home.file(trash + "/info/kept.txt.trashinfo", "[Trash Info]\nPath=/x/kept.txt\n");
        home.file(trash + "/info/orphan.txt.trashinfo", "[Trash Info]\nPath=/x/orphan.txt\n");
        home.file(trash + "/info/unrelated.txt", "not a record");
        age(home.path(trash + "/info/kept.txt.trashinfo"), 600);
        age(home.path(trash + "/info/unrelated.txt"), 600);
        age(home.path(trash + "/info/orphan.txt.trashinfo"), ageSeconds);

        if (emptying)
            QVERIFY(emptyTrash().success);
        else
            QCOMPARE(trashUsage().items, 1);
        QCOMPARE(existsNoFollow(home.path(trash + "/info/orphan.txt.trashinfo")), !removed);
        QVERIFY(existsNoFollow(home.path(trash + "/info/unrelated.txt")));
        QCOMPARE(existsNoFollow(home.path(trash + "/info/kept.txt.trashinfo")), !emptying);
    }

    // A large batch goes back on a worker thread: the call returns at once, a second
    // call meanwhile does nothing, and the result is published when done.
    void largeUndoLeavesTheCallerFree()
    {
        makeFiles(TrashUndo::maximumEntriesOnCallingThread + 36);
        TrashUndo &store = freshStore();
        for (const QString &file : m_files.keys())
            QVERIFY(TrashUndo::moveToTrash(file, "Clean"));
        QCoreApplication::sendPostedEvents();
        store.commitPending();
        QSignalSpy finished(&store, &TrashUndo::undoFinished);
        QSignalSpy undoing(&store, &TrashUndo::undoingChanged);
        QCOMPARE(store.undoLast(), QString());
        QVERIFY(store.isUndoing());
        QVERIFY(!store.canUndo());
        QCOMPARE(store.undoLast(), QString()); // ignored while the first one runs
        QCOMPARE(store.operations().size(), 1); // kept until done, for a rerun after a crash
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.size(), 1);
        const QString expected = localized(QStringLiteral("undo.result"), {int(m_files.size()), "Clean", 0});
        QCOMPARE(finished.first().first().toString(), expected);
        QCOMPARE(store.message(), expected);
        QCOMPARE(undoing.size(), 2);
        QVERIFY(!store.isUndoing());
        QVERIFY(store.operations().isEmpty());
        QVERIFY(namesIn(trashFolder() + "/files").isEmpty());
        QCOMPARE(checkEverythingAccountedFor(), 0);
    }

    // --- a real child, killed -------------------------------------------------------

    // Killed while a clean moves items on a worker thread: at the next start the undo
    // log holds every item that went to the Trash, in one operation, and one undo puts
    // them all back.
    void killedWhileMovingToTheTrash_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {11u, 23u, 37u, 41u, 59u, 67u, 71u, 83u, 97u, 101u, 113u, 127u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void killedWhileMovingToTheTrash()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        makeFiles(fileCount);
        const int killAfter = 1 + int(random.bounded(fileCount - 2));
        const qint64 delayNs = qint64(random.bounded(400)) * 1000;
        runMover("trash", killAfter, delayNs);
        QVERIFY(checkEverythingAccountedFor() >= 0);
        const qsizetype inTrash = namesIn(trashFolder() + "/files").size();
        QVERIFY(inTrash >= killAfter);

        // The next start: nothing hidden, nothing lost.
        TrashUndo &store = freshStore();
        QCOMPARE(store.operations().size(), 1);
        QCOMPARE(store.operations().first().label, QStringLiteral("Interrupted"));
        QCOMPARE(store.operations().first().entries.size(), inTrash);
        const QString expected = inTrash == 1
                                     ? localized(QStringLiteral("undo.result.one"), {"Interrupted"})
                                     : localized(QStringLiteral("undo.result"), {int(inTrash), "Interrupted", 0});
        QCOMPARE(undoAndWait(store), expected);
        QVERIFY(namesIn(trashFolder() + "/files").isEmpty());
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
            QCOMPARE(readAll(it.key()), it.value());
        checkOrphansGoWhenOld();
        // …and the start after that has nothing left to add.
        QVERIFY(freshStore().operations().isEmpty());
    }

    void killedWhileUndoing_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {5u, 17u, 29u, 43u, 61u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void killedWhileUndoing()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        makeFiles(fileCount);
        QVERIFY(runMover("trash", -1, 0));
        QCOMPARE(namesIn(trashFolder() + "/files").size(), qsizetype(fileCount));
        QCOMPARE(checkEverythingAccountedFor(), 0);

        const qint64 delayNs = qint64(random.bounded(8000)) * 1000;
        const bool finished = runMover("undo", 0, delayNs);
        QVERIFY(checkEverythingAccountedFor() >= 0);

        // Running the undo again puts back the rest and counts what it moved itself;
        // those the first one put back are named apart.
        int back = 0;
        for (const QString &original : m_files.keys())
            back += existsNoFollow(original) ? 1 : 0;
        TrashUndo &store = freshStore();
        const bool logged = !store.operations().isEmpty();
        QVERIFY(logged || finished);
        const QString text = undoAndWait(store);
        if (logged && back == 0)
            QCOMPARE(text, localized(QStringLiteral("undo.result"), {fileCount, "Interrupted", 0}));
        else if (logged)
            QCOMPARE(text, localized(QStringLiteral("undo.result.resumed"), {fileCount - back, "Interrupted", back, 0}));
        else
            QCOMPARE(text, localized(QStringLiteral("undo.none")));
        QVERIFY(namesIn(trashFolder() + "/files").isEmpty());
        QCOMPARE(checkEverythingAccountedFor(), 0);
        checkOrphansGoWhenOld();
    }
};

BRINMOOR_TEST_MAIN(TestTrashInterrupted)
#include "tst_trash_interrupted.moc"
