#include "TestMain.h"

#include "engine/HistoryLog.h"
#include "engine/ProgressTracker.h"
#include "engine/RemovalPlan.h"
#include "engine/RemovalService.h"
#include "engine/TrashUndo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using State = RemovalService::State;

void writeFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(QByteArray(bytes, 'x')) == bytes);
}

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
    QString trash() const { return home() + QStringLiteral("/.local/share/Trash"); }

private slots:
    void init()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
    }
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
        const QString trashed = trash() + QStringLiteral("/files/old.iso");
        writeFile(trashed, 10000);
        writeFile(trash() + QStringLiteral("/info/old.iso.trashinfo"), 10);
        QDir().mkpath(home() + QStringLiteral("/Documents"));
        // One name of a file whose second name stays: it moves, but frees nothing.
        writeFile(data + QStringLiteral("/video.mp4"), 30000);
        QVERIFY(::link(QFile::encodeName(data + QStringLiteral("/video.mp4")).constData(),
                       QFile::encodeName(home() + QStringLiteral("/Videos-video.mp4")).constData())
                == 0);

        RemovalPlan::Options options;
        options.trashFolders = {trash()};
        const RemovalPlan plan = RemovalPlan::make(
            QStringList{data + QStringLiteral("/a.bin"), data + QStringLiteral("/b.bin"), trashed,
                        home() + QStringLiteral("/Documents"), data + QStringLiteral("/vanished.zip"),
                        data + QStringLiteral("/video.mp4")},
            options);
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
        QCOMPARE(result.removed(), 4);
        QCOMPARE(result.freedBytes(), expectedFreed);
        QCOMPARE(result.undoable(), 3);
        QCOMPARE(result.leftPaths().size(), 5);

        const QString text = RemovalService::text(result);
        QVERIFY2(text.contains(QStringLiteral("Moved 3 items")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Deleted 1 item")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("2 items not removed: Documents (a protected location), "
                                              "vanished.zip (gone since the scan)")),
                 qPrintable(text));
        const QVariantMap view = RemovalService::forView(result);
        QCOMPARE(view.value("canUndo").toBool(), true);
        QCOMPARE(view.value("problems").toList().size(), 2);

        QCoreApplication::processEvents(); // the moves reach the undo store
        const qint64 before = ProgressTracker::shared().totalFreed();
        const qsizetype historyBefore = HistoryLog::read().size();
        RemovalService::record(result);
        QCOMPARE(ProgressTracker::shared().totalFreed() - before, expectedFreed);
        QCOMPARE(HistoryLog::read().size(), historyBefore + 1);
        QCOMPARE(HistoryLog::read().last().freed, expectedFreed);
        QCOMPARE(HistoryLog::read().last().items, 4);
        // The batch was counted with its undo batch: an undo takes it back out.
        TrashUndo::shared().undoLast();
        QCoreApplication::processEvents();
        QVERIFY(QFileInfo::exists(data + QStringLiteral("/a.bin")));
        QVERIFY2(ProgressTracker::shared().totalFreed() - before < expectedFreed, "the undo took its bytes back");
    }

    // A step that fails keeps its row with the reason; nothing is recorded for it.
    void aFailedStepSaysWhyAndRecordsNothing()
    {
        const QString path = home() + QStringLiteral("/Downloads/stuck.bin");
        writeFile(path, 5000);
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
        QVERIFY(RemovalService::text(result).contains(QStringLiteral("stuck.bin (")));
    }

    // Shredding refuses one name of a file whose other names stay, and says so.
    void shreddingKeepsAFileWithOtherNames()
    {
        const QString a = home() + QStringLiteral("/Downloads/secret.txt");
        writeFile(a, 5000);
        QVERIFY(::link(QFile::encodeName(a).constData(), QFile::encodeName(a + QStringLiteral(".bak")).constData()) == 0);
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
        QCOMPARE(result.undoable(), 0);
        const QString text = RemovalService::text(result);
        QVERIFY2(text.contains(QStringLiteral("Shredded 1 item")) && text.contains(QStringLiteral("secret.txt (has other names)")),
                 qPrintable(text));
    }
};

BRINMOOR_TEST_MAIN(TestRemovalService)
#include "tst_removal_service.moc"
