/*
 * Carries out removals on real files in a sandbox home and checks what is left on disk, in the
 * result, in the statistics and in the history. The usual path is to write files, let
 * RemovalPlan::make turn their paths into steps, hand the plan to carryOut or carryOutTogether,
 * and read the outcome through text or forView. Those two calls leave the statistics to record,
 * which a test calls itself, while clearToTrash counts on its own. TrashUndo and ProgressTracker
 * are shared objects that are reset around each test, and some of their updates arrive as events,
 * so events have to run before certain checks.
 */
#include "TestMain.h"

#include "engine/HistoryLog.h"
#include "engine/ProgressTracker.h"
#include "engine/RemovalPlan.h"
#include "engine/RemovalService.h"
#include "engine/TrashUndo.h"
#include "settings/AppSettings.h"
#include "settings/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = RemovalService::State;

// Creates the parent folders first, since QFile::open does not. An existing file is emptied and
// written anew, and it is closed when f goes out of scope. A QVERIFY that fails here returns from
// this helper only: the test is marked as failed, but the calling function carries on.
void writeFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(QByteArray(bytes, 'x')) == bytes);
}

// Uses lstat, which looks at the name itself, so a symlink with a missing target still counts as
// existing, while QFileInfo::exists would follow it and say no. Every lstat error reads as "not
// there".
bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

// The road every removal takes after its plan: the act, one record, and the result.
class TestRemovalService : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }
    // The home Trash in the freedesktop layout: the item lies in files/, and a record of the same
    // name plus .trashinfo lies in info/. Tests that put something into the Trash by hand write
    // both.
    QString trash() const { return home() + QStringLiteral("/.local/share/Trash"); }

private slots:
    // Qt Test runs this before each test function and each data row. Some tests compare absolute
    // totals, such as itemsRemoved() being 1, so the counts have to start again from zero here.
    void init()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
    }
    // Runs after a failed test as well, so its undo batch and counts do not reach the next one.
    void cleanup()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
    }

    // Each step goes the way its plan says; what was kept or failed says why; the
    // statistics and the history count what left once; the result line says it all.
    void actsRecordsAndReportsAsThePlanSays()
    {
        const QString data = home() + QStringLiteral("/Downloads");
        writeFile(data + QStringLiteral("/a.bin"), 40000);
        writeFile(data + QStringLiteral("/b.bin"), 20000);
        // An item already in the Trash, written with its record, so that the check further down
        // can see both disappear.
        const QString trashed = trash() + QStringLiteral("/files/old.iso");
        writeFile(trashed, 10000);
        writeFile(trash() + QStringLiteral("/info/old.iso.trashinfo"), 10);
        // Documents has to exist, or its step would end as gone and not as refused for its
        // protected location.
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        // One name of a file whose second name stays: it moves, but frees nothing.
        writeFile(data + QStringLiteral("/video.mp4"), 30000);
        QVERIFY(::link(QFile::encodeName(data + QStringLiteral("/video.mp4")).constData(),
                       QFile::encodeName(home() + QStringLiteral("/Videos-video.mp4")).constData())
                == 0);

        RemovalPlan::Options options;
        // Names the folder that counts as Trash. This is why old.iso is deleted for good, while
        // the files from Downloads are moved.
        options.trashFolders = {trash()};
        // The order matters: steps and outcomes are read by index below. 0 is a.bin, 1 b.bin, 2
        // old.iso, 3 Documents, 4 vanished.zip, which was never written, and 5 video.mp4.
        const RemovalPlan plan = RemovalPlan::make(
            QStringList{data + QStringLiteral("/a.bin"), data + QStringLiteral("/b.bin"), trashed,
                        home() + QStringLiteral("/Documents"), data + QStringLiteral("/vanished.zip"),
                        data + QStringLiteral("/video.mp4")},
            options);
        // The expected sum comes from the plan and not from the 40000, 20000 and 10000 bytes
        // written, so the test does not depend on how a plan measures size. video.mp4 is left out
        // because its step counts 0 bytes.
        const qint64 expectedFreed = plan.steps().at(0).bytes + plan.steps().at(1).bytes + plan.steps().at(2).bytes;
        QVERIFY(expectedFreed > 0);
        QCOMPARE(plan.steps().at(5).bytes, 0);

        const RemovalService::Result result = RemovalService::carryOut(plan, QStringLiteral("Test clean"));
        QCOMPARE(result.outcomes.size(), 6);
        const QList<State> states{State::removed, State::removed, State::removed,
                                  State::refused, State::gone,    State::removed};
        for (int i = 0; i < states.size(); ++i)
            QCOMPARE(result.outcomes.at(i).state, states.at(i));
        QVERIFY(!existsNoFollow(data + QStringLiteral("/a.bin")));
        QVERIFY(!existsNoFollow(trashed));
        QVERIFY2(!existsNoFollow(trash() + QStringLiteral("/info/old.iso.trashinfo")),
                 "an item deleted for good from the Trash leaves no record behind");
        QVERIFY(QFileInfo::exists(home() + QStringLiteral("/Documents")));
        // Four left: a.bin, b.bin, old.iso and video.mp4. The last one counts as an item although
        // it adds nothing to the freed bytes.
        QCOMPARE(result.removed(), 4);
        QCOMPARE(result.freedBytes(), expectedFreed);
        // One less than removed(), because old.iso was deleted and not moved, so there is nothing
        // to bring back.
        QCOMPARE(result.undoable(), 3);
        // Five of the six paths: the four removed ones and vanished.zip, which was already away.
        // Only Documents is still in place.
        QCOMPARE(result.leftPaths().size(), 5);

        // The line splits the six steps by what happened to them: 3 moved, 1 deleted, 2 not
        // removed. Each item that was not removed is named with its reason.
        const QString text = RemovalService::text(result);
        QVERIFY2(text.contains(QStringLiteral("Moved 3 items")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Deleted 1 item")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("2 items not removed: Documents (a protected location), "
                                              "vanished.zip (gone since the scan)")),
                 qPrintable(text));
        const QVariantMap view = RemovalService::forView(result);
        QCOMPARE(view.value("canUndo").toBool(), true);
        // One row each for Documents and vanished.zip; steps that went well are no problem rows.
        QCOMPARE(view.value("problems").toList().size(), 2);

        QCoreApplication::processEvents(); // the moves reach the undo store
        // Both starting values are taken right before record, so the differences below show what
        // that one call adds.
        const qint64 before = ProgressTracker::shared().totalFreed();
        const qsizetype historyBefore = HistoryLog::read().size();
        RemovalService::record(result);
        QCOMPARE(ProgressTracker::shared().totalFreed() - before, expectedFreed);
        // One entry for the whole batch, not one per step; its items field holds the 4 that left.
        QCOMPARE(HistoryLog::read().size(), historyBefore + 1);
        QCOMPARE(HistoryLog::read().last().freed, expectedFreed);
        QCOMPARE(HistoryLog::read().last().items, 4);
        // The batch was counted with its undo batch: an undo takes it back out.
        TrashUndo::shared().undoLast();
        QCoreApplication::processEvents();
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/a.bin")));
        // Compared with "less than" and not with zero: old.iso is not among the items an undo can
        // restore, so its bytes stay freed.
        QVERIFY2(ProgressTracker::shared().totalFreed() - before < expectedFreed, "the undo took its bytes back");
    }

    // A step that fails keeps its row with the reason; nothing is recorded for it.
    void aFailedStepSaysWhyAndRecordsNothing()
    {
        const QString path = home() + QStringLiteral("/Downloads/stuck.bin");
        writeFile(path, 5000);
        // Actors lets a test replace the function that does the work. This one reports failure
        // without touching the file, so the failed state comes from the returned false alone.
        RemovalService::Actors actors;
        actors.moveToTrash = [](const QString &, const QString &) { return false; };
        const RemovalService::Result result =
            RemovalService::carryOut(RemovalPlan::make(QStringList{path}, {}), QStringLiteral("Test"), actors);
        QCOMPARE(result.outcomes.first().state, State::failed);
        QVERIFY(!result.outcomes.first().reason.isEmpty());
        QCOMPARE(result.removed(), 0);
        const qint64 before = ProgressTracker::shared().totalFreed();
        RemovalService::record(result);
        QCOMPARE(ProgressTracker::shared().totalFreed(), before);
        // Checks only that the name is followed by a reason in brackets. The exact words are
        // checked by the "move failed" row of keptReasonsFollowALaterLanguage.
        QVERIFY(RemovalService::text(result).contains(QStringLiteral("stuck.bin (")));
    }

    // Shredding refuses one name of a file whose other names stay, and says so.
    void shreddingKeepsAFileWithOtherNames()
    {
        const QString a = home() + QStringLiteral("/Downloads/secret.txt");
        writeFile(a, 5000);
        QVERIFY(::link(QFile::encodeName(a).constData(), QFile::encodeName(a + QStringLiteral(".bak")).constData()) == 0);
        // The counterpart to secret.txt: same size and same mode but a single name, so the
        // different outcome can only come from the second link.
        const QString b = home() + QStringLiteral("/Downloads/plain.txt");
        writeFile(b, 5000);
        RemovalPlan::Options options;
        options.mode = RemovalPlan::Mode::shred;
        const RemovalService::Result result =
            RemovalService::carryOut(RemovalPlan::make(QStringList{a, b}, options), QStringLiteral("Shred"));
        QCOMPARE(result.outcomes.at(0).state, State::refused);
        QCOMPARE(result.outcomes.at(1).state, State::removed);
        QVERIFY(QFileInfo::exists(a));
        QVERIFY(!QFileInfo::exists(b));
        // Nothing can be undone after shredding, although one item was removed, because no copy
        // went to the Trash.
        QCOMPARE(result.undoable(), 0);
        const QString text = RemovalService::text(result);
        QVERIFY2(text.contains(QStringLiteral("Shredded 1 item")) && text.contains(QStringLiteral("secret.txt (has other names)")),
                 qPrintable(text));
    }
    // Parts that go together: all of them, or none when one is kept or the move fails;
    // a part already gone does not hold the others back.
    void partsGoTogetherOrNotAtAll_data()
    {
        QTest::addColumn<QString>("kept");   // which part is kept: "", "running", "gone"
        QTest::addColumn<bool>("moverFails");
        QTest::addColumn<int>("removed");
        // How often the mover runs matters as much as the result: with a held part it must not run
        // at all, since a call would already move the others. When it does run, one call takes the
        // whole set.
        QTest::addColumn<int>("moverCalls");
        QTest::newRow("all move") << "" << false << 3 << 1;
        QTest::newRow("one part held by a running program") << "running" << false << 0 << 0;
        // Three parts less the missing -shm file leaves 2 removed, still with one call.
        QTest::newRow("one part gone since the scan") << "gone" << false << 2 << 1;
        QTest::newRow("the move fails") << "" << true << 0 << 1;
    }
    void partsGoTogetherOrNotAtAll()
    {
        QFETCH(QString, kept);
        QFETCH(bool, moverFails);
        QFETCH(int, removed);
        QFETCH(int, moverCalls);
        // The names follow SQLite's pattern of a database with its -wal and -shm companions, a set
        // that should not be split.
        const QString db = home() + QStringLiteral("/.config/app/History");
        writeFile(db, 8192);
        writeFile(db + QStringLiteral("-wal"), 4096);
        writeFile(db + QStringLiteral("-shm"), 4096);
        // The file is deleted before the plan is made, so its path is still listed but nothing is
        // there any more.
        if (kept == QLatin1String("gone"))
            QVERIFY(QFile::remove(db + QStringLiteral("-shm")));
        RemovalPlan::Options options;
        // Answers with a program name for the -wal path only, so a single held part has to keep
        // back the two free ones. db is captured by value, so the function does not depend on the
        // local variable.
        if (kept == QLatin1String("running"))
            options.runningProgram = [db](const QString &path) {
                return path == db + QStringLiteral("-wal") ? QStringLiteral("Browser") : QString();
            };
        const RemovalPlan plan =
            RemovalPlan::make(QStringList{db, db + QStringLiteral("-wal"), db + QStringLiteral("-shm")}, options);
        int calls = 0;
        QStringList handed;
        // The mover only notes its call and moves nothing, so removed() below follows from the
        // bool it returns and not from the disk. The notes are captured by reference and read
        // after carryOutTogether has returned.
        const RemovalService::Result result =
            RemovalService::carryOutTogether(plan, QStringLiteral("Test"), [&](const QStringList &paths) {
                ++calls;
                handed = paths;
                return !moverFails;
            });
        QCOMPARE(calls, moverCalls);
        QCOMPARE(result.removed(), removed);
        // Without -shm the mover gets 2 paths, otherwise 3, and none when it was never called. A
        // missing part is therefore left out of the list before the call.
        QCOMPARE(handed.size(), moverCalls ? (kept == QLatin1String("gone") ? 2 : 3) : 0);
        if (kept == QLatin1String("running")) {
            // Each part kept says why: the held one its own reason, the others with it.
            QCOMPARE(result.count(State::refused), 3);
            const QString text = RemovalService::text(result);
            QVERIFY2(text.contains(QStringLiteral("History-wal (Browser is running)")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("stays with History-wal")), qPrintable(text));
        }
        if (moverFails) {
            // One false from the mover fails all three parts, and no bytes are counted.
            QCOMPARE(result.count(State::failed), 3);
            QCOMPARE(result.freedBytes(), 0);
        }
        // Holds for the "gone" row too: the missing part adds nothing to the plan's total.
        if (removed)
            QCOMPARE(result.freedBytes(), plan.freedBytes());
    }

    // The result line keeps its words as keys and arguments: read after a change of
    // language, every reason an item was kept for reads in the new language, names as
    // they are, also after the trip through a screen's script engine.
    void keptReasonsFollowALaterLanguage_data()
    {
        // The kind column selects the setup in the test below; the other two hold the same name
        // and reason as each language should show them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("protected location") << "protected" << "Documents (a protected location)"
                                            << "Documents (ein geschützter Ort)";
        QTest::newRow("gone since the scan") << "gone" << "vanished.zip (gone since the scan)"
                                             << "vanished.zip (seit der Suche verschwunden)";
        QTest::newRow("program running") << "running" << "History-wal (Firefox is running)"
                                         << "History-wal (Firefox läuft)";
        // A reason inside a reason: History is kept because of History-wal, which has its own
        // reason. The inner one has to change language as well.
        QTest::newRow("stays with the held part") << "together" << "History (stays with History-wal (Firefox is running))"
                                                  << "History (bleibt mit History-wal zusammen (Firefox läuft))";
        QTest::newRow("move failed") << "failed" << "stuck.bin (could not be removed)"
                                     << "stuck.bin (konnte nicht entfernt werden)";
        QTest::newRow("other names when shredding") << "otherNames" << "secret.txt (has other names)"
                                                    << "secret.txt (hat weitere Namen)";
        // Five files are missing and the line names three, so 5 - 3 = 2 are summed up as "2 more".
        QTest::newRow("more kept than named") << "many" << "gone3.zip (gone since the scan) and 2 more"
                                              << "gone3.zip (seit der Suche verschwunden) und 2 weitere";
    }
    void keptReasonsFollowALaterLanguage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // Set before anything is carried out, so that the first reading is in English whatever the
        // language was.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        const QString data = home() + QStringLiteral("/Downloads");
        // One item always leaves: the removed line follows the language too.
        writeFile(data + QStringLiteral("/moved.bin"), 4096);
        QStringList paths{data + QStringLiteral("/moved.bin")};
        RemovalPlan::Options options;
        RemovalService::Actors actors;
        RemovalService::Result result;
        const QString db = home() + QStringLiteral("/.config/app/History");
        if (kind == QLatin1String("protected")) {
            QDir().mkpath(home() + QStringLiteral("/Documents"));
            paths << home() + QStringLiteral("/Documents");
        } else if (kind == QLatin1String("gone")) {
            // Never written, so the step finds nothing at this path. The same goes for the five
            // names of the next branch.
            paths << data + QStringLiteral("/vanished.zip");
        } else if (kind == QLatin1String("many")) {
            for (int i = 1; i <= 5; ++i)
                paths << data + QStringLiteral("/gone%1.zip").arg(i);
        } else if (kind == QLatin1String("running") || kind == QLatin1String("together")) {
            writeFile(db, 8192);
            writeFile(db + QStringLiteral("-wal"), 4096);
            // Assigns the list instead of adding to it, so moved.bin is not part of these two
            // kinds. With "together" both parts are kept and nothing leaves at all.
            paths = {db, db + QStringLiteral("-wal")};
            options.runningProgram = [db](const QString &path) {
                return path == db + QStringLiteral("-wal") ? QStringLiteral("Firefox") : QString();
            };
        } else if (kind == QLatin1String("failed")) {
            writeFile(data + QStringLiteral("/stuck.bin"), 4096);
            paths << data + QStringLiteral("/stuck.bin");
            // Fails for stuck.bin only and passes every other path to the real
            // TrashUndo::moveToTrash, so moved.bin still leaves in the same run.
            actors.moveToTrash = [](const QString &path, const QString &label) {
                return !path.endsWith(QStringLiteral("stuck.bin")) && TrashUndo::moveToTrash(path, label);
            };
        } else if (kind == QLatin1String("otherNames")) {
            writeFile(data + QStringLiteral("/secret.txt"), 4096);
            QVERIFY(::link(QFile::encodeName(data + QStringLiteral("/secret.txt")).constData(),
                           QFile::encodeName(data + QStringLiteral("/secret.bak")).constData())
                    == 0);
            paths << data + QStringLiteral("/secret.txt");
            // The mode applies to the whole plan, so moved.bin is shredded here and not moved to
            // the Trash.
            options.mode = RemovalPlan::Mode::shred;
        }
        const RemovalPlan plan = RemovalPlan::make(paths, options);
        // The mover given here is not expected to run, since the held -wal part keeps the set back
        // before any move.
        if (kind == QLatin1String("together"))
            result = RemovalService::carryOutTogether(plan, QStringLiteral("Test"), [](const QStringList &) { return true; });
        else
            result = RemovalService::carryOut(plan, QStringLiteral("Test"), actors);
        const QVariantMap view = RemovalService::forView(result);
        const QString said = view.value("message").toString();
        QVERIFY2(said.contains(english), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("not removed: ")), qPrintable(said));

        // The words as a screen holds them: through the script engine and back.
        QJSEngine engine;
        // The value that comes back from the engine has to give exactly the sentence forView
        // produced. It is also the one used for the German reading.
        const QVariant words = engine.toScriptValue(view.value("words")).toVariant();
        QCOMPARE(Texts::shared()->render(words), said);

        // German is set just for this one reading and taken back before the checks, because a
        // failing QVERIFY2 returns at once and would leave the language changed for the next row.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        const QString read = Texts::shared()->render(words);
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QVERIFY2(read.contains(german), qPrintable(read));
        QVERIFY2(read.contains(QStringLiteral("nicht entfernt: ")), qPrintable(read));
        QVERIFY2(!read.contains(english), qPrintable(read));
        // Skipped for "together", where nothing was removed and so no such sentence exists. Either
        // German wording will do, since "otherNames" shreds and the other kinds move.
        if (result.removed() > 0)
            QVERIFY2(read.contains(QStringLiteral("in den Papierkorb verschoben")) || read.contains(QStringLiteral("geschreddert")),
                     qPrintable(read));
        // The same words read in English once more, which shows that rendering them in German did
        // not alter them.
        QCOMPARE(Texts::shared()->render(words), said);
    }

    // An earlier copy in the way of a module's own file goes to the Trash through the
    // road and is counted once, also when the module works on a worker thread.
    void aCopyInTheWayIsClearedAndCounted_data()
    {
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("main thread") << false;
        QTest::newRow("worker") << true;
    }
    void aCopyInTheWayIsClearedAndCounted()
    {
        QFETCH(bool, fromWorker);
        const QString path = home() + QStringLiteral("/.config/autostart/app.desktop");
        writeFile(path, 5000);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        // Measured before the file is moved. st_blocks counts units of 512 bytes, so with
        // 4096-byte blocks a 5000-byte file takes 16 units, or 8192 bytes, and that is the number
        // the total has to show.
        const qint64 onDisk = qint64(st.st_blocks) * 512;
        bool cleared = false;
        if (fromWorker) {
            // The worker writes cleared by reference. The main thread reads it only after wait()
            // has returned, so the two never touch it at the same time.
            QThread *worker = QThread::create([&] { cleared = RemovalService::clearToTrash(path, QStringLiteral("Optimization")); });
            worker->start();
            QVERIFY(worker->wait(10000));
            // The thread must have finished by now, because destroying a running QThread aborts
            // the program.
            delete worker;
            QCOMPARE(ProgressTracker::shared().itemsRemoved(), 0); // arrives with the main thread's events
            // Delivers what the worker posted to objects of the main thread. The direct call in
            // the other branch needs no such step.
            QCoreApplication::sendPostedEvents();
        } else {
            cleared = RemovalService::clearToTrash(path, QStringLiteral("Optimization"));
        }
        QVERIFY(cleared);
        QVERIFY(!existsNoFollow(path));
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        QCOMPARE(ProgressTracker::shared().totalFreed(), onDisk);
        // Closes the batch that is still open, so that lastOperation() can be asked for it.
        TrashUndo::shared().commitPending();
        const auto operation = TrashUndo::shared().lastOperation();
        QVERIFY(operation.has_value());
        QCOMPARE(operation->label, QStringLiteral("Optimization"));
        // Nothing in the way: nothing to clear, nothing counted.
        QVERIFY(RemovalService::clearToTrash(path, QStringLiteral("Optimization")));
        // Still 1 after the second call. Its true means that the path is free, not that something
        // was moved.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
    }
};

// The .moc include has to come after the class, because Q_OBJECT is used in a .cpp file here.
BRINMOOR_TEST_MAIN(TestRemovalService)
#include "tst_removal_service.moc"
