/*
 * Drives the undo store for Trash moves from a move to its undo and checks memory and disk after
 * each stage. A move goes to the platform's Trash at once, its record reaches the store as a
 * queued call, records gather in a pending batch, and a commit turns the batch into an operation
 * in the JSON log. A journal on disk covers the time between a move and its commit. The tests
 * share one store and one progress tracker, which init() resets, so a log or journal has to be
 * written before the store is next asked for.
 */
#include "FakeClock.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "RemovalFakes.h"
#include "TestMain.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUrl>

// Qt Test runs the private slots as tests and calls init() before each one, and before each row of
// a test that has a `_data` slot. The store is a shared object, so state passes between the steps
// of a test through it and the sandbox folder, and m_bin is set anew by init().
class TestTrashUndo : public QObject
{
    Q_OBJECT

    FakeTrashBin *m_bin = nullptr;

    // Asks for the shared store on each call instead of keeping a reference, because several tests
    // call resetShared() halfway through to act out a restart. The next call then gives a store
    // that has read what lies on disk.
    TrashUndo &store() { return TrashUndo::shared(); }
    QString logPath() const { return Folders::programFile(QStringLiteral("trash-undo.json")); }

    // moveToTrash() leaves its record as a queued call to the main thread. Delivering the posted
    // events here makes the record arrive without running an event loop, so a test decides exactly
    // when the pending batch grows.
    static void runQueued() { QCoreApplication::sendPostedEvents(); }

    // Moves a file of the work tree to the sandbox's Trash through the store.
    QString trash(const QString &path, const QString &label = QStringLiteral("Smart Scan"))
    {
        // The size before the move shows whether an entry was added, since a move can succeed
        // without leaving a record. It holds as long as the label is that of the pending batch: a
        // new label starts a batch of one, and 1 is not more than a previous 1 or 2, so the result
        // would be empty. Commit first when changing labels.
        const int before = store().pending() ? int(store().pending()->entries.size()) : 0;
        if (!TrashUndo::moveToTrash(path, label))
            return {};
        runQueued();
        if (!store().pending() || store().pending()->entries.size() <= before)
            return {};
        return store().pending()->entries.last().trashed;
    }

    QList<TrashUndoOperation> logOnDisk() const
    {
        // A log that cannot be decoded reads as an empty list. A comparison with an expected empty
        // list therefore does not show that the file is well formed; one with a size of 1 or more
        // does.
        return TrashUndo::decode(readAll(logPath())).value_or(QList<TrashUndoOperation>{});
    }

    void record(int n, const QString &label = QStringLiteral("Smart Scan"))
    {
        // Hands the store a record directly: no file is created and the platform is not asked. The
        // number in the path lets a test check which moves are in a batch and in what order, but
        // an undo of such entries finds nothing to put back.
        store().record(QStringLiteral("/work/item-%1").arg(n), sandboxTrash() + QStringLiteral("/files/item-%1").arg(n),
                       label);
    }

    static TrashUndoOperation operation(const QString &label, int entries)
    {
        // The id is new on each call, while the date is fixed, in UTC and on a whole second, so an
        // operation compares equal after it was encoded and decoded again. The clean's figures are
        // not given, which makes it an uncounted one.
        TrashUndoOperation op{QUuid::createUuid(), label, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC), {}};
        for (int i = 0; i < entries; ++i)
            op.entries.append({QStringLiteral("/a/%1").arg(i), QStringLiteral("/t/files/%1").arg(i)});
        return op;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // In a helper, a failed QVERIFY or QCOMPARE marks the test as failed but returns from the
        // helper alone; the caller runs on. The file is closed when `f` goes out of scope, so the
        // bytes can be read as soon as the call returns.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

    void writeLog(const QByteArray &bytes)
    {
        // init() has just reset the sandbox, so the program folder does not exist yet and opening
        // the log would fail without this. Call writeLog() before the test's first store(), or the
        // store will have started without these bytes.
        QVERIFY(Folders::ensureProgramFolder());
        QFile f(logPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void init()
    {
        // The shared objects of the previous test go before the sandbox is cleared, so no store
        // holds entries for files that are gone. The new fake bin is put in place after that, and
        // m_bin must not be used with a pointer from an earlier test.
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
        m_bin = &installFakeTrashBin();
        sandboxTrash();
    }

    void cleanupTestCase()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
    }

    // --- batching, on a fake clock ---------------------------------------------------

    void threeMovesOneSecondApartMakeOneOperation()
    {
        FakeClock clock;
        const QDateTime first = clock.now();
        record(1);
        clock.advance(1);
        record(2);
        clock.advance(1);
        record(3);
        QVERIFY(store().isCommitScheduled());
        // The delay runs from the last move, not the first. The moves are at 0, 1 and 2 s, so at
        // 4.499 s the batch is still open and at 4.5 s, 2500 ms after the third move, it is due.
        clock.advanceMs(2499);
        store().commitIfDue();
        QVERIFY(store().operations().isEmpty());
        clock.advanceMs(1);
        store().commitIfDue();
        QCOMPARE(store().operations().size(), 1);
        const TrashUndoOperation op = store().operations().first();
        QCOMPARE(op.label, QStringLiteral("Smart Scan"));
        // An operation carries the time of its first move, here 0 s, although it was committed at
        // 4.5 s.
        QCOMPARE(op.date, first);
        QCOMPARE(op.entries.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(op.entries[i].original, QStringLiteral("/work/item-%1").arg(i + 1));
        QVERIFY(!store().pending());
        QVERIFY(!store().isCommitScheduled());
        // Comparing whole operations covers ids, labels, dates and entries, so this shows that the
        // commit wrote what it holds in memory.
        QCOMPARE(logOnDisk(), store().operations());
    }

    // A screen finds its removal's batch by one moved item, also when an older batch moved
    // the same path; it is the last batch until another removal comes, and it is held
    // until it is undone.
    void aRemovalFindsItsOwnBatch()
    {
        FakeClock clock;
        record(1, QStringLiteral("Privacy")); // an older removal of the same path
        store().commitPending();
        // batchMoving() answers with the id of the batch as text, and an empty string when no
        // batch moved the path.
        const QString older = store().batchMoving(QStringLiteral("/work/item-1"));
        QVERIFY(!older.isEmpty());
        clock.advance(10);
        record(1, QStringLiteral("Privacy"));
        // The new batch is still pending here and is found all the same, ahead of the committed
        // one with the same path. The id has to stay the same through the commit below, since a
        // caller keeps it and asks about it later.
        const QString mine = store().batchMoving(QStringLiteral("/work/item-1"));
        QVERIFY(!mine.isEmpty() && mine != older);
        QVERIFY(store().isLastBatch(mine)); // pending: the batch undo takes back first
        store().commitPending();
        QVERIFY(store().isLastBatch(mine) && !store().isLastBatch(older));
        clock.advance(10);
        record(2, QStringLiteral("Duplicates"));
        store().commitPending();
        QVERIFY(!store().isLastBatch(mine));
        QVERIFY(store().holdsBatch(mine) && store().holdsBatch(older));
        // Text that is no id is answered with false, so a caller may pass on whatever string it
        // kept.
        QVERIFY(!store().holdsBatch(QStringLiteral("not an id")));
        QVERIFY(store().batchMoving(QStringLiteral("/work/elsewhere")).isEmpty());
    }

    // Once the Trash was emptied, what left it is no longer offered for undo; an item
    // still in the Trash keeps its batch.
    void emptiedItemsAreForgotten()
    {
        const QString work = TestSandbox::current()->path(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(work));
        for (const char *name : {"a", "b", "c"})
            writeFile(work + '/' + QLatin1String(name), "x");
        const QString a = trash(work + QStringLiteral("/a"), QStringLiteral("Privacy"));
        const QString b = trash(work + QStringLiteral("/b"), QStringLiteral("Privacy"));
        // The commit has to come before the change of label: otherwise the pending batch would go
        // from two entries to one, and trash() would take that for a move without a record and
        // return an empty string for c.
        store().commitPending();
        const QString c = trash(work + QStringLiteral("/c"), QStringLiteral("Duplicates"));
        store().commitPending();
        QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
        QCOMPARE(store().operations().size(), 2);
        QSignalSpy changed(&store(), &TrashUndo::operationsChanged);
        QVERIFY(QFile::remove(a) && QFile::remove(c)); // emptied, but for b
        // What was emptied is told by the files themselves. The first operation loses a and keeps
        // b, the second loses c, its one entry, and goes as a whole. Both changes are announced by
        // a single signal and written to the log.
        store().forgetEmptied();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store().operations().size(), 1);
        QCOMPARE(store().operations().first().entries.size(), 1);
        QCOMPARE(store().operations().first().entries.first().trashed, b);
        QVERIFY(store().canUndo());
        QCOMPARE(logOnDisk(), store().operations());
        QVERIFY(QFile::remove(b));
        store().forgetEmptied();
        QVERIFY(store().operations().isEmpty());
        QVERIFY(!store().canUndo());
    }

    // A long clean is one operation however long it runs, as long as its moves keep
    // coming; a pause of the commit delay between two moves starts a new batch, also
    // when the main thread had no turn to commit in between.
    void aSteadyCleanIsOneOperationHoweverLong()
    {
        FakeClock clock;
        // Thirty moves at gaps of 1.5 s span 43.5 s, far more than the commit delay of 2.5 s, but
        // no single gap reaches it. A delay counted from the first move would have split the batch
        // after two moves.
        for (int i = 1; i <= 30; ++i) {
            record(i);
            clock.advanceMs(1500);
            store().commitIfDue(); // a gap of 1.5 s never commits
        }
        QVERIFY(store().operations().isEmpty());
        QCOMPARE(store().pending()->entries.size(), 30);
        // With the 1.5 s from the end of the loop the pause is now 4 s. record() has to look at
        // the gap itself: it commits the 30 entries first and then opens a batch with entry 31,
        // dated now.
        clock.advanceMs(TrashUndo::commitDelayMs);
        record(31); // no commit ran during the pause
        QCOMPARE(store().operations().size(), 1);
        QCOMPARE(store().operations().first().entries.size(), 30);
        QCOMPARE(store().pending()->entries.size(), 1);
        QCOMPARE(store().pending()->date, clock.now());
    }

    void aNewLabelCommitsAtOnce()
    {
        FakeClock clock;
        record(1, QStringLiteral("Smart Scan"));
        // Only 100 ms pass, well inside the commit delay, so it is the new label alone that closes
        // the first batch. The second move is then the first entry of a batch of its own.
        clock.advanceMs(100);
        record(2, QStringLiteral("Duplicates"));
        QCOMPARE(store().operations().size(), 1);
        QCOMPARE(store().operations().first().label, QStringLiteral("Smart Scan"));
        QCOMPARE(store().pending()->label, QStringLiteral("Duplicates"));
        QCOMPARE(logOnDisk().size(), 1);
    }

    // One clean is one operation whatever its size, and is stored whole; older ones are
    // dropped while the kept entries exceed the cap.
    // The pause that starts a new batch counts from the end of a move: moves that each
    // take longer than the commit delay (large items copied to another volume) stay one
    // clean.
    void slowMovesStayOneOperation()
    {
        FakeClock clock;
        FixtureTree work(TestSandbox::current()->path("work"));
        // Each move takes 7.5 s on the fake clock, three times the delay, while the time from the
        // end of one to the start of the next is zero. Measured from start to start, each move
        // would have become an operation. The hook refers to the local clock, so it must not be
        // run after this test; the next init() installs another bin.
        m_bin->duringMove = [&clock] { clock.advanceMs(3 * TrashUndo::commitDelayMs); };
        for (int i = 0; i < 3; ++i) {
            QVERIFY(TrashUndo::moveToTrash(work.file(QStringLiteral("big%1.iso").arg(i), "iso"), "Large & Old Files"));
            runQueued();
            store().commitIfDue();
        }
        store().commitPending();
        QCOMPARE(store().operations().size(), 1);
        QCOMPARE(store().operations().first().entries.size(), 3);
    }

    void aCleanOfAnySizeIsOneOperation()
    {
        FakeClock clock;
        // The sizes are chosen so that dropping one old operation is not enough. With a cap of M
        // the log holds 3 + (M - 5000) entries, and 6000 more make M + 1003. Without the first
        // operation it is M + 1000, still too many, so the second goes as well and 6000 remain.
        QList<TrashUndoOperation> older{operation(QStringLiteral("Privacy"), 3),
                                        operation(QStringLiteral("Duplicates"), TrashUndo::maximumStoredEntries - 5000)};
        writeLog(TrashUndo::encode(older));
        QCOMPARE(store().operations(), older);
        for (int i = 0; i < 6000; ++i)
            record(i);
        // A pending batch does not count against the cap, however large it grows: the older
        // operations stay until the commit.
        QVERIFY(store().operations() == older);
        store().commitPending();
        QCOMPARE(store().operations().size(), 1);
        QCOMPARE(store().operations().first().label, QStringLiteral("Smart Scan"));
        QCOMPARE(store().operations().first().entries.size(), 6000);
        QCOMPARE(logOnDisk(), store().operations());
    }

    void theEleventhOperationDropsTheOldest()
    {
        FakeClock clock;
        // Eleven commits under labels 0 to 10 exceed the limit of ten operations by one, so label
        // 0 goes. The list runs from oldest to newest, which is why first() is label 1 and last()
        // label 10.
        for (int i = 0; i < 11; ++i) {
            record(i, QStringLiteral("label %1").arg(i));
            store().commitPending();
        }
        QCOMPARE(store().operations().size(), 10);
        QCOMPARE(store().operations().first().label, QStringLiteral("label 1"));
        QCOMPARE(store().operations().last().label, QStringLiteral("label 10"));
        QCOMPARE(logOnDisk(), store().operations());
    }

    void aFifteenOperationLogLoadsWhole()
    {
        QList<TrashUndoOperation> ops;
        for (int i = 0; i < 15; ++i)
            ops.append(operation(QStringLiteral("op %1").arg(i), 2));
        // The limit of ten is applied by a commit and not by loading, so a longer log is taken in
        // as it is. The commit below makes 15 + 1 = 16 operations, and dropping six, op 0 to op 5,
        // leaves op 6 as the oldest.
        writeLog(TrashUndo::encode(ops));
        QCOMPARE(store().operations(), ops);
        FakeClock clock;
        record(1, QStringLiteral("new"));
        store().commitPending();
        QCOMPARE(store().operations().size(), 10);
        QCOMPARE(store().operations().first().label, QStringLiteral("op 6"));
        QCOMPARE(logOnDisk().size(), 10);
    }

    void theLogAndItsFolderArePrivate()
    {
        // The folder must be missing at this point, so that the modes checked below are those the
        // store gives when it creates the folder and the file, not ones left by the test.
        QVERIFY(!QFile::exists(Folders::programFolder()));
        record(1);
        store().commitPending();
        QCOMPARE(modeOf(logPath()), 0600u);
        QCOMPARE(modeOf(Folders::programFolder()), 0700u);
    }

    void aPendingBatchIsCommittedWhenTheProgramQuits()
    {
        record(1);
        QVERIFY(store().operations().isEmpty());
        // aboutToQuit is a private signal that other classes cannot emit, so it is invoked by
        // name. With a direct connection type its emission takes place inside this call, and the
        // commit can be checked on the next line without the program quitting.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(store().operations().size(), 1);
        QCOMPARE(logOnDisk().size(), 1);
    }

    // --- the journal: moves that the program's end cut short ---------------------------

    // Whatever point the program ended at, the next start holds every moved item in one
    // operation, and one undo puts them all back.
    void aCleanCutShortIsRecoveredAtTheNextStart_data()
    {
        QTest::addColumn<QString>("cut");
        // The number of items the next start is expected to hold. It is 2 in the one row where the
        // third file is still in its place, since an entry for it would offer an undo of a move
        // that never took place.
        QTest::addColumn<int>("recovered");
        QTest::newRow("moved, not yet recorded") << "queued" << 3;
        QTest::newRow("recorded, not yet committed") << "recorded" << 3;
        QTest::newRow("the last move made, its second line not written") << "moving" << 3;
        QTest::newRow("the last move about to be made") << "before" << 2;
        QTest::newRow("committed, journal not yet cleared") << "committed" << 3;
        QTest::newRow("damaged and foreign lines around") << "damaged" << 3;
    }
    void aCleanCutShortIsRecoveredAtTheNextStart()
    {
        QFETCH(QString, cut);
        QFETCH(int, recovered);
        FixtureTree work(TestSandbox::current()->path("work"));
        QStringList files;
        for (int i = 0; i < 3; ++i)
            files.append(work.file(QStringLiteral("d/f%1.txt").arg(i), QByteArray::number(i)));
        for (const QString &file : files)
            QVERIFY(TrashUndo::moveToTrash(file, "Smart Scan"));
        const QString journal = TrashUndo::journalPath();
        QByteArray lines = readAll(journal);
        // Nothing queued has been delivered yet, so these six lines were written by moveToTrash()
        // itself. That is what makes recovery possible when the program ends before the records
        // arrive.
        QCOMPARE(lines.count('\n'), 6); // before and after each move
        // The row "queued" matches none of the branches: the state right after the moves is
        // already the one it needs.
        if (cut == "recorded") {
            runQueued();
            QCOMPARE(store().pending()->entries.size(), 3);
        } else if (cut == "committed") {
            // The commit empties the journal, and putting the saved lines back gives the state
            // between the two writes: log and journal both hold the same three moves. The next
            // start must see that they are the same, or the checks below would find them twice.
            runQueued();
            store().commitPending();
            QCOMPARE(readAll(journal), QByteArray());
            writeFile(journal, lines);
        } else if (cut == "moving" || cut == "before") {
            // Removing the final line break first makes lastIndexOf() find the one that ends the
            // fifth line; truncating just after it keeps five whole lines. Without the chop it
            // would find the last byte and cut nothing.
            lines.chop(1);
            lines.truncate(lines.lastIndexOf('\n') + 1); // without the last "moved" line
            if (cut == "before") {
                // The move had not happened: the item is still in its place.
                const QString trashed = sandboxTrash() + "/files/f2.txt";
                // With the file back in place and its Trash record removed, nothing in the Trash
                // answers to the first line of the third move, so recovery has to leave it out.
                QVERIFY(QFile::rename(trashed, files.last()));
                QVERIFY(QFile::remove(sandboxTrash() + "/info/f2.txt.trashinfo"));
            }
            writeFile(journal, lines);
        } else if (cut == "damaged") {
            // The first "original" key is misspelt at the same length of 10 bytes, so its line no
            // longer has that field. The lines added after it are broken JSON, an array, plain
            // text and a well-formed object whose original path is relative. None of them may add
            // an entry or stop the others from being read.
            lines.replace(lines.indexOf("\"original\""), 10, "\"0riginal\"");
            lines += "{\"not\":\"a line\n[]\nnot json\n";
            lines += R"({"session":"x","move":1,"batch":"6F9619FF-8B86-D011-B42D-00C04FC964FF","label":"y",)"
                     R"("date":1,"original":"relative/path","trashed":"/t/files/a"})" "\n";
            writeFile(journal, lines);
        }
        // The program ends: queued records never run.
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        // From here on, nothing of the first run is left but the files on disk; the next store()
        // has to build its operations from the log, the journal and the Trash.
        TrashUndo::resetShared();

        QCOMPARE(store().operations().size(), 1);
        const TrashUndoOperation op = store().operations().first();
        QCOMPARE(op.label, QStringLiteral("Smart Scan"));
        QCOMPARE(op.entries.size(), recovered);
        for (int i = 0; i < recovered; ++i)
            QCOMPARE(op.entries.at(i).original, files.at(i));
        QCOMPARE(logOnDisk(), store().operations());
        QCOMPARE(readAll(journal), QByteArray()); // what the log holds left the journal
        QCOMPARE(modeOf(journal), 0600u);
        const QString expected = QStringLiteral("Restored %1 items of “Smart Scan”. 0 could not be restored.").arg(recovered);
        QCOMPARE(store().undoLast(), expected);
        // All three files are checked, also the one that was never moved in the "before" row, so
        // an undo that touched it would show.
        for (int i = 0; i < files.size(); ++i)
            QCOMPARE(readAll(files.at(i)), QByteArray::number(i));
        QVERIFY(QDir(sandboxTrash() + "/files").isEmpty());
    }

    // A move whose second line is missing takes the newest Trash record of its place
    // that no entry holds, never one that an entry holds.
    void aCutMoveTakesOnlyAnUnheldRecordOfItsPlace()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.file("report.txt", "old");
        QVERIFY(!trash(file, "Duplicates").isEmpty());
        store().commitPending();
        work.file("report.txt", "new");
        QVERIFY(TrashUndo::moveToTrash(file, "Smart Scan"));
        // The commit above emptied the journal, so it now holds the two lines of the second move.
        // Cutting the last one leaves a move that names its original place but not where it went.
        QByteArray lines = readAll(TrashUndo::journalPath());
        lines.chop(1);
        lines.truncate(lines.lastIndexOf('\n') + 1);
        writeFile(TrashUndo::journalPath(), lines);
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        TrashUndo::resetShared();

        // Two Trash records name the same place by now. The older one belongs to the entry of the
        // committed operation, so the cut move must take the other; the contents "old" and "new"
        // tell them apart.
        QCOMPARE(store().operations().size(), 2);
        QCOMPARE(store().operations().last().entries.size(), 1);
        QCOMPARE(readAll(store().operations().last().entries.first().trashed), QByteArray("new"));
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 1 item of “Smart Scan”."));
        QCOMPARE(readAll(file), QByteArray("new"));
    }

    // --- the statistics: what a clean counted, an undo takes back -----------------------

    // A counted clean keeps its figures (in the log too); an undo takes back out what it
    // restored, by the restored items' own sizes and never more than the clean counted.
    // A clean that was not counted (or a log from before the figures) takes nothing out.
    void anUndoTakesBackWhatItRestored_data()
    {
        QTest::addColumn<bool>("counted");
        QTest::addColumn<bool>("oneLeft"); // one item left the Trash before the undo
        QTest::newRow("all restored") << true << false;
        QTest::newRow("one item no longer in the Trash") << true << true;
        QTest::newRow("not counted") << false << false;
    }
    void anUndoTakesBackWhatItRestored()
    {
        QFETCH(bool, counted);
        QFETCH(bool, oneLeft);
        FixtureTree work(TestSandbox::current()->path("work"));
        ProgressTracker &stats = ProgressTracker::shared();
        stats.record(777, 1); // an earlier clean, not undone
        QList<qint64> sizes;
        for (int i = 0; i < 3; ++i) {
            const QString file = work.sizedFile(QStringLiteral("f%1.bin").arg(i), 5000 * (i + 1));
            // The space a file takes on disk can be more than its length, as it is counted in
            // blocks, so the expected figures are taken from the file before it moves and not from
            // the 5000, 10000 and 15000 bytes asked for.
            sizes.append(FixtureTree::allocated(file));
            QVERIFY(TrashUndo::moveToTrash(file, "Smart Scan"));
        }
        const qint64 freed = sizes[0] + sizes[1] + sizes[2];
        // The label is what ties the figures to the batch. Here they arrive before the queued move
        // records do, and the two must still end up in the same operation. Without a label the
        // statistics grow just the same, but the operation stays uncounted, with -1 for both
        // figures.
        if (counted)
            stats.record(freed, 3, "Smart Scan");
        else
            stats.record(freed, 3);
        runQueued();
        store().commitPending();
        QCOMPARE(store().operations().size(), 1);
        const TrashUndoOperation op = store().operations().first();
        QCOMPARE(op.freed, counted ? freed : -1);
        QCOMPARE(op.items, counted ? 3 : -1);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(op.entries.at(i).bytes, sizes.at(i));
        QCOMPARE(logOnDisk(), store().operations());
        QCOMPARE(stats.totalFreed(), 777 + freed);
        if (oneLeft)
            QVERIFY(QFile::remove(op.entries.at(1).trashed));

        store().undoLast();
        // For example, with blocks of 4096 bytes the files take 8192, 12288 and 16384, together
        // 36864. If the second one has left the Trash, the undo takes back 24576 and 2 items,
        // which leaves 777 + 12288 = 13065 bytes and 1 + 3 - 2 = 2 items.
        const qint64 back = !counted ? 0 : oneLeft ? sizes[0] + sizes[2] : freed;
        const qint64 itemsBack = !counted ? 0 : oneLeft ? 2 : 3;
        QCOMPARE(stats.totalFreed(), 777 + freed - back);
        QCOMPARE(stats.itemsRemoved(), 1 + 3 - itemsBack);
        // The bytes come off the day of the clean, found by the operation's date, so the daily
        // figures and the total stay in step. The number of sessions stays at 2: an undo takes
        // back bytes and items, not the clean itself.
        QCOMPARE(stats.dailyFreed().value(ProgressTracker::dayKey(op.date)), 777 + freed - back);
        QCOMPARE(stats.sessions(), 2);
    }

    // The program ends after a clean was counted but before its batch was committed:
    // the next start finds the figures in the journal, and the undo takes them back.
    void aCountCutShortIsRecovered()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.sizedFile("big.bin", 9000);
        const qint64 bytes = FixtureTree::allocated(file);
        QVERIFY(TrashUndo::moveToTrash(file, "Duplicates"));
        ProgressTracker::shared().record(bytes, 1, "Duplicates"); // the move is still queued
        QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        TrashUndo::resetShared();

        QCOMPARE(store().operations().size(), 1);
        // The queued record was thrown away, so both the size of the entry and the figures of the
        // clean can have come from the journal alone.
        QCOMPARE(store().operations().first().freed, bytes);
        QCOMPARE(store().operations().first().items, 1);
        QCOMPARE(store().operations().first().entries.first().bytes, bytes);
        // While the operation stands, the place of its item in the Trash is listed as counted
        // already. Once the undo has put the item back the list is empty again, as the last check
        // shows.
        QVERIFY(TrashUndo::countedTrashItems().contains(store().operations().first().entries.first().trashed));
        QCOMPARE(readAll(TrashUndo::journalPath()), QByteArray()); // the log holds it all now
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 1 item of “Duplicates”."));
        QCOMPARE(ProgressTracker::shared().totalFreed(), 0);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 0);
        QVERIFY(TrashUndo::countedTrashItems().isEmpty());
    }

    // Figures read from the log are outside input: one that is no count leaves the batch
    // uncounted, an entry size that is no count is unknown; the rest of the log stands.
    void storedFiguresAreChecked_data()
    {
        // Both columns are pieces of JSON text that are set into a log below. The first ends with
        // a comma and the second begins with one, so that an empty piece leaves the log well
        // formed.
        QTest::addColumn<QByteArray>("figures");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("freed");
        QTest::addColumn<qint64>("entryBytes");
        QTest::newRow("none (an older log)") << QByteArray() << QByteArray() << qint64(-1) << qint64(-1);
        QTest::newRow("counted") << QByteArray(R"("freed":8192,"items":2,)") << QByteArray(R"(,"bytes":4096)")
                                 << qint64(8192) << qint64(4096);
        QTest::newRow("negative") << QByteArray(R"("freed":-5,"items":2,)") << QByteArray(R"(,"bytes":-1)")
                                  << qint64(-1) << qint64(-1);
        QTest::newRow("fractions and text") << QByteArray(R"("freed":1.5,"items":"2",)")
                                            << QByteArray(R"(,"bytes":"4096")") << qint64(-1) << qint64(-1);
        // One figure without the other is not enough: freed is a sound 100 here, yet the batch
        // counts as uncounted because items is missing. The size 1e300 is a valid JSON number but
        // far outside the range of qint64.
        QTest::newRow("items missing") << QByteArray(R"("freed":100,)") << QByteArray(R"(,"bytes":1e300)")
                                       << qint64(-1) << qint64(-1);
    }
    void storedFiguresAreChecked()
    {
        QFETCH(QByteArray, figures);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, freed);
        QFETCH(qint64, entryBytes);
        const QByteArray log = R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","label":"Smart Scan","date":1,)" + figures
                               + R"("entries":[{"original":"/a/b","trashed":"/t/files/b")" + bytes + "}]}]";
        const auto decoded = TrashUndo::decode(log);
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->size(), 1);
        QCOMPARE(decoded->first().freed, freed);
        QCOMPARE(decoded->first().entries.first().bytes, entryBytes);
        // Figures that were refused are unknown in memory, and writing them out and reading them
        // back must give the same unknown, not a zero.
        QCOMPARE(TrashUndo::decode(TrashUndo::encode(*decoded)), decoded);
    }

    // --- the log format ----------------------------------------------------------------

    void encodedForm()
    {
        TrashUndoOperation op = operation(QStringLiteral("Smart Scan"), 1);
        // Dates are stored as seconds since the start of 2001 in UTC, with fractions. One minute,
        // 30 seconds and 250 ms after that moment give 60 + 30 + 0.25 = 90.25.
        op.date = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 30, 250), Qt::UTC);
        const QByteArray json = TrashUndo::encode({op});
        QVERIFY(!json.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(json).array().first().toObject();
        // QJsonObject returns its keys sorted, so the order is fixed. The exact list also shows
        // that an uncounted operation is written without freed and items, and the comparison of
        // the entry below that it has no bytes field.
        QCOMPARE(object.keys(), (QStringList{"date", "entries", "id", "label"}));
        QCOMPARE(object.value("id").toString(), op.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(object.value("date").toDouble(), 90.25);
        QCOMPARE(object.value("entries").toArray().first().toObject(),
                 (QJsonObject{{"original", "/a/0"}, {"trashed", "/t/files/0"}}));
        QCOMPARE(TrashUndo::decode(json), std::optional(QList<TrashUndoOperation>{op}));
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("operations"); // -1: unreadable
        const QByteArray entry = R"({"original":"/a","trashed":"/t/files/a"})";
        auto op = [&](const QByteArray &fields) { return "[{" + fields + "}]"; };
        const QByteArray id = R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF")";
        QTest::newRow("complete") << op(id + R"(,"label":"x","date":1.5,"entries":[)" + entry + "]") << 1;
        QTest::newRow("lower-case id")
            << op(R"("id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","label":"x","date":1,"entries":[])") << 1;
        // An empty array is a readable log with no operations and gives 0. That differs from -1,
        // where decode() returns no value at all: a single operation with a missing or mistyped
        // field makes the whole log unreadable.
        QTest::newRow("empty array") << QByteArray("[]") << 0;
        QTest::newRow("missing label") << op(id + R"(,"date":1,"entries":[])") << -1;
        QTest::newRow("date as text") << op(id + R"(,"label":"x","date":"1","entries":[])") << -1;
        QTest::newRow("id not a UUID") << op(R"("id":"nope","label":"x","date":1,"entries":[])") << -1;
        QTest::newRow("entry without trashed")
            << op(id + R"(,"label":"x","date":1,"entries":[{"original":"/a"}])") << -1;
        QTest::newRow("an object, not an array") << QByteArray(R"({"id":1})") << -1;
        QTest::newRow("not JSON") << QByteArray("[{") << -1;
    }
    void decoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, operations);
        const auto decoded = TrashUndo::decode(json);
        QCOMPARE(decoded.has_value(), operations >= 0);
        if (decoded)
            QCOMPARE(decoded->size(), operations);
    }

    void anUnreadableLogStartsEmptyAndIsOverwritten()
    {
        // The operation has no label, so the log does not decode. The store must still start and
        // accept moves, and its next commit replaces the file; the size of 1 shows that the new
        // log is readable.
        writeLog(R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","date":1,"entries":[]}])");
        QVERIFY(store().operations().isEmpty());
        record(1);
        store().commitPending();
        QCOMPARE(logOnDisk().size(), 1);
    }

    void aLinkedLogIsNotRead()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        // The linked file holds a valid log with one operation. An empty store can therefore only
        // mean that the link was not followed, not that the content was refused.
        const QString elsewhere = work.file("elsewhere.json", TrashUndo::encode({operation("x", 1)}));
        QVERIFY(Folders::ensureProgramFolder());
        QVERIFY(QFile::link(elsewhere, logPath()));
        QVERIFY(store().operations().isEmpty());
    }

    // --- moving to the Trash ---------------------------------------------------------

    void movingRecordsWhereTheItemWent()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.file("old.log", "content");
        // trash() delivers the queued record too, so the pending entry can be checked below along
        // with the files on disk.
        const QString trashed = trash(file);
        QVERIFY(!trashed.isEmpty());
        QVERIFY(!existsNoFollow(file));
        QVERIFY(trashed.startsWith(sandboxTrash() + "/files/"));
        QCOMPARE(readAll(trashed), QByteArray("content"));
        QVERIFY(QFile::exists(sandboxTrash() + "/info/" + QFileInfo(trashed).fileName() + ".trashinfo"));
        QCOMPARE(store().pending()->entries.first().original, file);
    }

    // The freedesktop Trash itself: a private Trash folder made on first use, a record
    // per item, a new name when the old one is taken, links moved as links.
    void theTrashMoveKeepsARecordAndNeverReplaces()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        // This bin is used directly, without the store and without the fake set up by init(), so
        // the names and records checked here are those of the real implementation.
        FreedesktopTrashBin bin;
        const QString first = work.file("my report.txt", "one");
        QString trashed1;
        QVERIFY(bin.moveToTrash(first, &trashed1));
        QCOMPARE(trashed1, sandboxTrash() + "/files/my report.txt");
        QCOMPARE(modeOf(sandboxTrash()), 0700u);
        const QByteArray info = readAll(sandboxTrash() + "/info/my report.txt.trashinfo");
        // The path in the record is percent-encoded except for its slashes: the space in "my
        // report.txt" becomes %20, while the separators stay readable.
        QVERIFY(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(first, "/") + "\nDeletionDate="));

        work.file("my report.txt", "two");
        QString trashed2;
        QVERIFY(bin.moveToTrash(first, &trashed2));
        // On a clash the number goes before the extension and starts at 2, so the file keeps its
        // type. The first file and its content must be untouched, which the next line checks.
        QCOMPARE(trashed2, sandboxTrash() + "/files/my report.2.txt");
        QCOMPARE(readAll(trashed1), QByteArray("one"));
        QCOMPARE(readAll(trashed2), QByteArray("two"));

        // The target does not exist, so a move that followed the link, or looked for the item
        // through it, would fail here.
        const QString dangling = work.symlink("dangling", "/nonexistent/target");
        QString trashed3;
        QVERIFY(bin.moveToTrash(dangling, &trashed3));
        QVERIFY(QFileInfo(trashed3).isSymLink());

        QString none;
        QVERIFY(!bin.moveToTrash(work.path("missing"), &none));
        QVERIFY(none.isEmpty());
        // A move that fails must leave no record behind, or the Trash would list an item it does
        // not hold.
        QVERIFY(!QFile::exists(sandboxTrash() + "/info/missing.trashinfo"));
    }

    void refusedAndFailedMoves_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("move");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("asked"); // whether the platform was asked at all
        QTest::newRow("protected: Documents") << "Documents/report.txt" << int(FakeTrashBin::Move::real) << false << false;
        // The path runs through Downloads/docs, a link to Documents. Judged by its text it looks
        // unprotected, so the check has to resolve the folder first.
        QTest::newRow("protected through a link") << "Downloads/docs/report.txt" << int(FakeTrashBin::Move::real) << false
                                                  << false;
        QTest::newRow("relative path") << "relative" << int(FakeTrashBin::Move::real) << false << false;
        QTest::newRow("platform fails") << "work/a.txt" << int(FakeTrashBin::Move::fail) << false << true;
        // The platform moved the item but did not say where to. The move counts as a success, yet
        // nothing is recorded, since an entry without a place in the Trash could not be undone.
        QTest::newRow("no new location") << "work/a.txt" << int(FakeTrashBin::Move::noLocation) << true << true;
    }
    void refusedAndFailedMoves()
    {
        QFETCH(QString, path);
        QFETCH(int, move);
        QFETCH(bool, result);
        QFETCH(bool, asked);
        FixtureTree home(TestSandbox::current()->home());
        home.file("Documents/report.txt", "mine");
        home.file("work/a.txt", "a");
        home.symlink("Downloads/docs", home.path("Documents"));
        // The column is a plain int, which Qt Test can store without the enum being declared to
        // it; the cast turns it back.
        m_bin->move = FakeTrashBin::Move(move);
        const QString full = path == "relative" ? path : home.path(path);
        QCOMPARE(TrashUndo::moveToTrash(full, "Smart Scan"), result);
        runQueued();
        QCOMPARE(m_bin->moveCalls > 0, asked);
        QVERIFY(!store().pending());
        if (!asked)
            QCOMPARE(readAll(home.path("Documents/report.txt")), QByteArray("mine"));
    }

    // --- undo ------------------------------------------------------------------------

    void undoWithNothingLogged()
    {
        // The answer is returned to the caller but not kept as the store's message, and no log
        // file is created for an undo that had nothing to do.
        QCOMPARE(store().undoLast(), QStringLiteral("Nothing to undo yet."));
        QVERIFY(store().message().isEmpty());
        QVERIFY(!QFile::exists(logPath()));
    }

    void undoRestoresAPendingBatch()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.file("a.txt", "a");
        const QString trashed = trash(file);
        QVERIFY(!trashed.isEmpty());
        QSignalSpy message(&store(), &TrashUndo::messageChanged);
        // The batch was not committed before. undoLast() has to take it as the newest operation,
        // and afterwards neither a pending batch nor an operation may remain; the log then holds
        // an empty array.
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 1 item of “Smart Scan”."));
        QCOMPARE(store().message(), QStringLiteral("Restored 1 item of “Smart Scan”."));
        QCOMPARE(message.count(), 1);
        QCOMPARE(readAll(file), QByteArray("a"));
        QVERIFY(!existsNoFollow(trashed));
        QVERIFY(!QFile::exists(sandboxTrash() + "/info/" + QFileInfo(trashed).fileName() + ".trashinfo"));
        QVERIFY(store().operations().isEmpty());
        QVERIFY(!store().pending());
        QCOMPARE(readAll(logPath()), QByteArray("[]"));
    }

    // The result line is kept as its text and counts: read after a change of language,
    // it reads in the new one, and the screens showing it are told.
    void theResultLineFollowsALaterChangeOfLanguage()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        QVERIFY(!trash(work.file("a.txt", "a")).isEmpty());
        QVERIFY(!trash(work.file("b.txt", "b")).isEmpty());
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 2 items of “Smart Scan”. 0 could not be restored."));
        // The spy starts after the undo, so the one signal it counts comes from the change of
        // language.
        QSignalSpy message(&store(), &TrashUndo::messageChanged);
        UserDefaults::standard().setValue("app.language", "de");
        QCOMPARE(store().message(),
                 QStringLiteral("2 Objekte aus „Smart Scan“ wiederhergestellt. 0 konnten nicht wiederhergestellt werden."));
        QCOMPARE(message.count(), 1);
        UserDefaults::standard().setValue("app.language", "en");
        QCOMPARE(store().message(), QStringLiteral("Restored 2 items of “Smart Scan”. 0 could not be restored."));
    }

    // An operation is named by a table key and read in the language in use wherever it
    // is shown: the view's name and the result line follow a later change of language.
    // The log of an earlier version names it by its title in the language of its day:
    // that title is shown as it is, whatever the language.
    void theOperationsNameReadsInTheLanguageInUse_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("a module's key") << "module.Clean Folders" << "Clean Folders" << "Ordner reinigen";
        QTest::newRow("an earlier English title") << "Clean Folders" << "Clean Folders" << "Clean Folders";
        QTest::newRow("an earlier German title") << "Ordner reinigen" << "Ordner reinigen" << "Ordner reinigen";
        // The name has the form of a table key but no entry in the table, so it has to be shown as
        // it stands. The row below has a percent sign in its name, which must survive being filled
        // into the result line.
        QTest::newRow("a dotted name the table lacks") << "module.Gone" << "module.Gone" << "module.Gone";
        QTest::newRow("a title with a percent sign") << "100% sure" << "100% sure" << "100% sure";
    }
    void theOperationsNameReadsInTheLanguageInUse()
    {
        QFETCH(QString, label);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // The log as it lies on disk: one operation of two items that are in the Trash.
        FixtureTree home(TestSandbox::current()->home());
        const QString trashRelative = sandboxTrash().mid(TestSandbox::current()->home().size() + 1);
        QJsonArray entries;
        for (const QString name : {"a", "b"}) {
            // The two items lie in the Trash without a .trashinfo record, and the undo below still
            // puts them back: it goes by the paths in the log.
            home.file(trashRelative + "/files/" + name, name.toUtf8());
            entries.append(QJsonObject{{"original", home.path("work/" + name)},
                                       {"trashed", home.path(trashRelative + "/files/" + name)}});
        }
        writeLog(QJsonDocument(QJsonArray{QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                                      {"label", label},
                                                      {"date", 8.0e8},
                                                      {"entries", entries}}})
                     .toJson(QJsonDocument::Compact));
        // This is the first use of the store, so it reads the log written just above. The label is
        // turned into the current language when it is asked for, not when it is loaded.
        QCOMPARE(store().lastOperationForView().value("label").toString(), english);

        QSignalSpy operations(&store(), &TrashUndo::operationsChanged);
        UserDefaults::standard().setValue("app.language", "de");
        QCOMPARE(operations.count(), 1);
        QCOMPARE(store().lastOperationForView().value("label").toString(), german);

        // Undone in German, then read in English: the line and its name follow.
        QCOMPARE(store().undoLast(),
                 QStringLiteral("2 Objekte aus „%1“ wiederhergestellt. 0 konnten nicht wiederhergestellt werden.")
                     .arg(german));
        QCOMPARE(readAll(home.path("work/b")), QByteArray("b"));
        QSignalSpy message(&store(), &TrashUndo::messageChanged);
        UserDefaults::standard().setValue("app.language", "en");
        QCOMPARE(message.count(), 1);
        QCOMPARE(store().message(),
                 QStringLiteral("Restored 2 items of “%1”. 0 could not be restored.").arg(english));
    }

    // Moves under one name stay one batch when the language changes between them, and
    // the log keeps the name as given, not as it read then.
    void aChangeOfLanguageBetweenTwoMovesKeepsOneBatch()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString label = QStringLiteral("module.Clean Folders");
        QVERIFY(!trash(work.file("a.txt", "a"), label).isEmpty());
        UserDefaults::standard().setValue("app.language", "de");
        // trash() returns a path here only if the pending batch grew from one entry to two, so
        // this line already shows that the second move joined the first. Comparing translated
        // names would have split them.
        QVERIFY(!trash(work.file("b.txt", "b"), label).isEmpty());
        QVERIFY(store().operations().isEmpty());
        QCOMPARE(store().pending()->entries.size(), 2);
        store().commitPending();
        QCOMPARE(logOnDisk().size(), 1);
        QCOMPARE(logOnDisk().first().label, label);
        QCOMPARE(logOnDisk().first().entries.size(), 2);
    }

    void undoRestoresNewestFirstIntoARecreatedFolder()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString a = work.file("gone/deeper/a.txt", "a");
        const QString b = work.file("gone/deeper/sub/b.txt", "b");
        QVERIFY(!trash(a).isEmpty());
        QVERIFY(!trash(b).isEmpty());
        // The parent folders are removed after the moves, so the undo has to create gone/deeper
        // and gone/deeper/sub before it can put the files back.
        QVERIFY(QDir(work.path("gone")).removeRecursively());
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 2 items of “Smart Scan”. 0 could not be restored."));
        QCOMPARE(readAll(a), QByteArray("a"));
        QCOMPARE(readAll(b), QByteArray("b"));
    }

    void aFolderIsRestoredWhole()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        work.file("project/src/main.c", "int main;");
        work.symlink("project/link", "/nonexistent");
        // A folder is moved and recorded as one entry whatever it contains, hence "1 item" in the
        // result. The link inside points nowhere and has to come back as a link.
        QVERIFY(!trash(work.path("project")).isEmpty());
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 1 item of “Smart Scan”."));
        QCOMPARE(readAll(work.path("project/src/main.c")), QByteArray("int main;"));
        QVERIFY(QFileInfo(work.path("project/link")).isSymLink());
    }

    void aNewItemInTheOriginalPlaceIsLeftAlone_data()
    {
        QTest::addColumn<QString>("newcomer");
        QTest::newRow("a new file") << "file";
        // A check for a newcomer that follows links would find nothing at this place and could
        // replace the link; it has to look at the link itself.
        QTest::newRow("a dangling link") << "link";
        QTest::newRow("an empty folder") << "folder";
    }
    void aNewItemInTheOriginalPlaceIsLeftAlone()
    {
        QFETCH(QString, newcomer);
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.file("report.txt", "old");
        const QString trashed = trash(file);
        QVERIFY(!trashed.isEmpty());
        if (newcomer == "file")
            work.file("report.txt", "new");
        else if (newcomer == "link")
            work.symlink("report.txt", "/nonexistent");
        else
            work.folder("report.txt");
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 0 items of “Smart Scan”. 1 could not be restored."));
        if (newcomer == "file")
            QCOMPARE(readAll(file), QByteArray("new"));
        else if (newcomer == "link")
            QVERIFY(QFileInfo(file).isSymLink());
        else
            QVERIFY(QDir(file).isEmpty());
        // The refused item stays in the Trash with its content, but its operation is gone from the
        // store: a failed undo is not offered a second time.
        QCOMPARE(readAll(trashed), QByteArray("old"));
        QVERIFY(store().operations().isEmpty());
    }

    // An operation whose items left the Trash says so, by its label, and is dropped; the
    // next undo names the older operation it acts on.
    void anOperationWhoseItemsLeftTheTrashSaysSoAndGoes_data()
    {
        QTest::addColumn<bool>("emptied"); // the whole Trash, else the newest clean's items
        QTest::addColumn<QString>("secondUndo");
        QTest::newRow("Trash emptied") << true
                                       << "Nothing of “Privacy” could be restored: its items are no longer in the "
                                          "Trash. The entry was removed.";
        QTest::newRow("items shredded from the Trash") << false << "Restored 1 item of “Privacy”.";
    }
    void anOperationWhoseItemsLeftTheTrashSaysSoAndGoes()
    {
        QFETCH(bool, emptied);
        QFETCH(QString, secondUndo);
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString privacy = work.file("cookies.db", "p");
        QVERIFY(!trash(privacy, QStringLiteral("Privacy")).isEmpty());
        // Each clean is committed on its own, so there are two operations and the undo has an
        // older one it must leave alone.
        store().commitPending();
        const QString t1 = trash(work.file("1.txt", "1"));
        const QString t2 = trash(work.file("2.txt", "2"));
        store().commitPending();
        QCOMPARE(store().operationsForView().size(), 2);
        // In the first row the items of both operations are gone, in the second only those of the
        // newer one. In both cases the store still holds the two operations until undoLast() finds
        // out what is left.
        if (emptied) {
            QVERIFY(emptyTrash().success);
        } else {
            QVERIFY(QFile::remove(t1));
            QVERIFY(QFile::remove(t2));
        }

        QSignalSpy changed(&store(), &TrashUndo::operationsChanged);
        QCOMPARE(store().undoLast(), QStringLiteral("Nothing of “Smart Scan” could be restored: its items are no "
                                                    "longer in the Trash. The entry was removed."));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store().operationsForView().size(), 1);
        QCOMPARE(store().lastOperationForView().value("label").toString(), QStringLiteral("Privacy"));
        QCOMPARE(logOnDisk().size(), 1);
        QVERIFY(!existsNoFollow(privacy)); // the older operation was not touched

        QCOMPARE(store().undoLast(), secondUndo);
        QCOMPARE(existsNoFollow(privacy), !emptied);
        QVERIFY(store().operations().isEmpty());
        QCOMPARE(store().undoLast(), QStringLiteral("Nothing to undo yet."));
    }

    void theResultTextsFollowTheLanguage()
    {
        UserDefaults::standard().setValue("app.language", "de");
        QCOMPARE(store().undoLast(), localized("undo.none"));
        // Shows that the German text really differs from the English one; the comparison above
        // would also pass if the language had not changed at all.
        QVERIFY(localized("undo.none") != QStringLiteral("Nothing to undo yet."));
    }

    // Entries read from the log are outside input: only an item lying directly in a
    // Trash "files" folder of this user goes back, and only to an absolute, normalised,
    // unprotected place. Nothing is moved for any other entry.
    void entriesOutsideTheRulesAreNotActedOn_data()
    {
        QTest::addColumn<QString>("original"); // relative to the home folder, or absolute
        QTest::addColumn<QString>("trashed");  // relative to the home folder
        QTest::newRow("item outside the Trash") << "work/back.txt" << "work/elsewhere/item";
        QTest::newRow("item in the info folder") << "work/back.txt" << "<trash>/info/item";
        QTest::newRow("item deeper in files") << "work/back.txt" << "<trash>/files/sub/item";
        // The text begins with the right folder, but resolving the four steps up leads to an item
        // elsewhere in the home folder. A check of the prefix alone would let it through.
        QTest::newRow("climbing out of files") << "work/back.txt" << "<trash>/files/../../../../work/elsewhere/item";
        QTest::newRow("Trash of another folder") << "work/back.txt" << "work/Trash/files/item";
        QTest::newRow("original relative") << "relative/back.txt" << "<trash>/files/item";
        QTest::newRow("original not normalised") << "work/./back.txt" << "<trash>/files/item";
        QTest::newRow("original protected") << "Documents/back.txt" << "<trash>/files/item";
        QTest::newRow("original below a link into a protected folder") << "Downloads/docs/back.txt"
                                                                       << "<trash>/files/item";
    }
    void entriesOutsideTheRulesAreNotActedOn()
    {
        QFETCH(QString, original);
        QFETCH(QString, trashed);
        FixtureTree home(TestSandbox::current()->home());
        const QString trashRelative = sandboxTrash().mid(TestSandbox::current()->home().size() + 1);
        trashed.replace("<trash>", trashRelative);
        home.folder("Documents");
        home.symlink("Downloads/docs", home.path("Documents"));
        // A real item is put at the places the rows name, so a refusal comes from the rules and
        // not from a missing file. It also lets the check at the end show that the payload did not
        // move.
        home.file("work/elsewhere/item", "payload");
        home.file(trashRelative + "/info/item", "payload");
        home.file(trashRelative + "/files/sub/item", "payload");
        home.file(trashRelative + "/files/item", "payload");
        home.file("work/Trash/files/item", "payload");

        const QString originalPath = original.startsWith('/') || original.startsWith("relative")
                                         ? original
                                         : TestSandbox::current()->home() + '/' + original;
        const QString trashedPath = TestSandbox::current()->home() + '/' + trashed;
        TrashUndoOperation op{QUuid::createUuid(), "Smart Scan", QDateTime::currentDateTimeUtc(),
                              {{originalPath, trashedPath}}};
        writeLog(TrashUndo::encode({op}));
        // The log loads with the entry in it: reading checks the form of the fields, while the
        // rules about places are applied by the undo, which counts the entry as not restored and
        // drops the operation.
        QCOMPARE(store().operations().size(), 1);
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 0 items of “Smart Scan”. 1 could not be restored."));
        QCOMPARE(readAll(QDir::cleanPath(trashedPath)), QByteArray("payload"));
        QVERIFY(!existsNoFollow(home.path("work/back.txt")));
        QVERIFY(!existsNoFollow(home.path("Documents/back.txt")));
        QVERIFY(store().operations().isEmpty());
    }

    void aHandWrittenEntryInsideTheTrashIsRestored()
    {
        // The counterpart of the rows above: the same log shape with sound paths works.
        FixtureTree home(TestSandbox::current()->home());
        const QString trashRelative = sandboxTrash().mid(TestSandbox::current()->home().size() + 1);
        home.file(trashRelative + "/files/item", "payload");
        // The record has a header but no Path line. That is enough, because the original place is
        // taken from the log; the record is merely removed along with the restored item.
        home.file(trashRelative + "/info/item.trashinfo", "[Trash Info]\n");
        TrashUndoOperation op{QUuid::createUuid(), "Smart Scan", QDateTime::currentDateTimeUtc(),
                              {{home.path("work/back.txt"), home.path(trashRelative + "/files/item")}}};
        writeLog(TrashUndo::encode({op}));
        QCOMPARE(store().undoLast(), QStringLiteral("Restored 1 item of “Smart Scan”."));
        QCOMPARE(readAll(home.path("work/back.txt")), QByteArray("payload"));
        QVERIFY(!existsNoFollow(home.path(trashRelative + "/info/item.trashinfo")));
    }

    void viewProperties()
    {
        FakeClock clock;
        // The signal follows changes of the value, not of the list. The first record turns it on,
        // the second record and the commit leave it on, and the undo turns it off: two signals in
        // all.
        QSignalSpy canUndo(&store(), &TrashUndo::canUndoChanged);
        QVERIFY(!store().canUndo());
        record(1);
        record(2);
        QVERIFY(store().canUndo());
        store().commitPending();
        QCOMPARE(canUndo.count(), 1);
        const QVariantMap last = store().lastOperationForView();
        QCOMPARE(last.value("label").toString(), QStringLiteral("Smart Scan"));
        QCOMPARE(last.value("count").toInt(), 2);
        QCOMPARE(store().operationsForView().size(), 1);
        // The recorded items were never real files, so nothing can be restored, but the operation
        // is dropped all the same and canUndo() becomes false.
        store().undoLast();
        QVERIFY(!store().canUndo());
        QCOMPARE(canUndo.count(), 2);
    }
};

// The include after this line brings in what moc generates for the class. It is needed because a
// class with Q_OBJECT is defined in this source file and not in a header.
BRINMOOR_TEST_MAIN(TestTrashUndo)
#include "tst_trash_undo.moc"
