#include "FakeServices.h"
#include "FixtureTree.h"
#include "RemovalFakes.h"
#include "TestMain.h"

#include "engine/ShredProgress.h"
#include "engine/ShredQueue.h"
#include "engine/Shredder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <cerrno>

namespace {
constexpr qint64 MiB = 1024 * 1024;
}

class TestShredder : public QObject
{
    Q_OBJECT

    static bool allZero(const QByteArray &bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        ShredQueue::resetShared();
    }
    void cleanupTestCase() { ShredQueue::resetShared(); }

    // --- files -----------------------------------------------------------------------

    // Every chunk is reported (the fake clock moves 1 s per report), and at each report
    // the file is read back: passes 0 and 1 leave random bytes, pass 2 zeros, and the
    // file keeps its name and length until the last flush.
    void aFileIsOverwrittenThreeTimesInChunksThenDeleted()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const qint64 size = 5 * MiB / 2;
        const QString file = work.sizedFile("secret.bin", size);
        QList<qint64> reported;
        QList<QByteArray> contents;
        qint64 clock = 0;
        ShredProgress progress(
            3 * size, [&](qint64 written, qint64 total) {
                QCOMPARE(total, 3 * size);
                reported.append(written);
            },
            [&] {
                contents.append(readAll(file));
                return clock += 1000;
            });

        const ShredResult result = secureShred(file, &progress);
        QVERIFY(result.ok());
        QCOMPARE(result.written, 3 * size);
        QVERIFY(!existsNoFollow(file));
        QCoreApplication::sendPostedEvents();
        const QList<qint64> chunks{MiB, MiB, MiB / 2};
        QList<qint64> expected;
        qint64 sum = 0;
        for (int pass = 0; pass < 3; ++pass) {
            for (qint64 chunk : chunks)
                expected.append(sum += chunk);
        }
        QCOMPARE(reported, expected);

        QCOMPARE(contents.size(), 9);
        for (int i = 0; i < 9; ++i)
            QCOMPARE(contents[i].size(), size);
        const QByteArray original(size, 'x');
        // After the first pass the whole file is random: no 'x' run, not zeros.
        QVERIFY(contents[2] != original && !allZero(contents[2].left(MiB)) && !contents[2].contains(QByteArray(64, 'x')));
        // The second pass writes fresh random bytes.
        QVERIFY(contents[5] != contents[2] && !allZero(contents[5].right(MiB / 2)));
        QVERIFY(allZero(contents[8]));
        // Mid-pass: the third pass has zeroed the first MiB only.
        QVERIFY(allZero(contents[6].left(MiB)) && !allZero(contents[6].mid(MiB)));
    }

    void anEmptyFileIsDeletedWithNothingWritten()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.file("empty.txt");
        const ShredResult result = secureShred(file);
        QVERIFY(result.ok());
        QCOMPARE(result.written, 0);
        QVERIFY(!existsNoFollow(file));
    }

    void aLinkIsRemovedAndItsTargetKept_data()
    {
        QTest::addColumn<bool>("toFolder");
        QTest::newRow("link to a file") << false;
        QTest::newRow("link to a folder") << true;
    }
    void aLinkIsRemovedAndItsTargetKept()
    {
        QFETCH(bool, toFolder);
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString target = work.file("target/inside.txt", "keep");
        const QString link = work.symlink("link", toFolder ? work.path("target") : target);
        const ShredResult result = secureShred(link);
        QVERIFY(result.ok());
        QCOMPARE(result.written, 0);
        QVERIFY(!existsNoFollow(link));
        QCOMPARE(readAll(target), QByteArray("keep"));
    }

    // A file with other names (hard links) is refused untouched: shredding one name would
    // leave its content readable under the others, and overwriting it would destroy them
    // too. A folder holding such a file is refused before anything in it is touched,
    // unless every name of the file lies inside it; then each name is shredded.
    void aFileWithOtherNamesIsNotShredded_data()
    {
        QTest::addColumn<QString>("asked");     // what is shredded
        QTest::addColumn<QString>("otherName"); // the second name of f/a.bin
        QTest::addColumn<bool>("refused");
        QTest::newRow("the file") << "f/a.bin" << "other.bin" << true;
        QTest::newRow("its folder, the other name outside") << "f" << "other.bin" << true;
        QTest::newRow("its folder, both names inside") << "f" << "f/sub/other.bin" << false;
    }
    void aFileWithOtherNamesIsNotShredded()
    {
        QFETCH(QString, asked);
        QFETCH(QString, otherName);
        QFETCH(bool, refused);
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.sizedFile("f/a.bin", 100000);
        const QString plain = work.sizedFile("f/b.bin", 5000);
        work.folder("f/sub");
        const QString other = work.path(otherName);
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(other).constData()) == 0);
        const ShredResult result = secureShred(work.path(asked));
        if (refused) {
            QVERIFY(!result.ok());
            QCOMPARE(result.error->code, ShredError::otherNames);
            QCOMPARE(result.error->path, QFileInfo(file).canonicalFilePath());
            QCOMPARE(result.written, 0);
            QCOMPARE(readAll(file), QByteArray(100000, 'x'));
            QCOMPARE(readAll(other), QByteArray(100000, 'x'));
            QCOMPARE(readAll(plain), QByteArray(5000, 'x'));
        } else {
            QVERIFY(result.ok());
            QVERIFY(!existsNoFollow(work.path("f")));
            QCOMPARE(result.written, 3 * (2 * 100000 + 5000));
        }
    }

    void aFifoIsRemovedWithoutBeingOpened()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString fifo = work.fifo("folder/pipe");
        const ShredResult result = secureShred(work.path("folder"));
        QVERIFY(result.ok());
        QVERIFY(!existsNoFollow(fifo));
        QVERIFY(!existsNoFollow(work.path("folder")));
    }

    // --- folders ---------------------------------------------------------------------

    void aFolderIsShreddedMemberByMember()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        work.sizedFile("folder/.hidden", 3000);
        work.sizedFile("folder/sub/a.bin", 5000);
        work.sizedFile("folder/sub/deeper/b.bin", 7);
        const QString outside = work.file("outside.txt", "keep");
        work.symlink("folder/sub/link", outside);
        const ShredResult result = secureShred(work.path("folder"));
        QVERIFY2(result.ok(), qPrintable(result.error ? result.error->localizedDescription() : QString()));
        QCOMPARE(result.written, 3 * (3000 + 5000 + 7));
        QVERIFY(!existsNoFollow(work.path("folder")));
        QCOMPARE(readAll(outside), QByteArray("keep"));
    }

    // A member that is protected (here a link into ~/.ssh, judged with its links
    // resolved) stops the folder before anything in it is touched.
    void aFolderWithAProtectedMemberIsLeftWhole()
    {
        FixtureTree home(TestSandbox::current()->home());
        const QString key = home.file(".ssh/id_ed25519", "secret");
        home.sizedFile("work/folder/a.bin", 4000);
        home.sizedFile("work/folder/sub/b.bin", 4000);
        home.symlink("work/folder/sub/keys", home.path(".ssh"));
        const ShredResult result = secureShred(home.path("work/folder"));
        QVERIFY(!result.ok());
        QCOMPARE(result.error->code, ShredError::protectedPath);
        QCOMPARE(result.error->localizedDescription(), QStringLiteral("This location is protected and was not touched."));
        QCOMPARE(result.written, 0);
        QCOMPARE(readAll(home.path("work/folder/a.bin")), QByteArray(4000, 'x'));
        QCOMPARE(readAll(home.path("work/folder/sub/b.bin")), QByteArray(4000, 'x'));
        QVERIFY(QFileInfo(home.path("work/folder/sub/keys")).isSymLink());
        QCOMPARE(readAll(key), QByteArray("secret"));
    }

    void protectedLocationsAreRefusedUntouched_data()
    {
        QTest::addColumn<QString>("path"); // relative to the home folder
        QTest::newRow("a file in Documents") << "Documents/report.txt";
        QTest::newRow("the Documents folder") << "Documents";
        QTest::newRow("a link into Documents") << "Downloads/docs";
        QTest::newRow("climbing into Documents") << "Downloads/../Documents/report.txt";
        QTest::newRow("a key") << ".ssh/id_ed25519";
    }
    void protectedLocationsAreRefusedUntouched()
    {
        QFETCH(QString, path);
        FixtureTree home(TestSandbox::current()->home());
        home.file("Documents/report.txt", "mine");
        home.file(".ssh/id_ed25519", "secret");
        home.folder("Downloads");
        home.symlink("Downloads/docs", home.path("Documents"));
        const ShredResult result = secureShred(TestSandbox::current()->home() + '/' + path);
        QVERIFY(!result.ok());
        QCOMPARE(result.error->code, ShredError::protectedPath);
        QCOMPARE(readAll(home.path("Documents/report.txt")), QByteArray("mine"));
        QCOMPARE(readAll(home.path(".ssh/id_ed25519")), QByteArray("secret"));
        QVERIFY(QFileInfo(home.path("Downloads/docs")).isSymLink());
    }

    void fileSystemErrorsArePassedOn()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const ShredResult missing = secureShred(work.path("missing.bin"));
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error->code, ShredError::fileSystem);
        QCOMPARE(missing.error->systemError, ENOENT);
        QVERIFY(!missing.error->localizedDescription().isEmpty());
        const ShredResult relative = secureShred(QStringLiteral("relative.bin"));
        QCOMPARE(relative.error->code, ShredError::protectedPath);
    }

    // A member swapped for a link while the walk is busy elsewhere is removed as the
    // link it has become; what the link points to is never written.
    void aMemberSwappedForALinkMidShredDoesNotRedirectWrites()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString victim = work.sizedFile("victim.bin", 200000);
        work.sizedFile("folder/big.bin", 2 * MiB);
        work.sizedFile("folder/small.bin", 1000);
        bool swapped = false;
        qint64 clock = 0;
        ShredProgress progress(
            1, [](qint64, qint64) {},
            [&] {
                if (!swapped) {
                    swapped = true;
                    QFile::remove(work.path("folder/small.bin"));
                    QFile::link(victim, work.path("folder/small.bin"));
                }
                return clock += 1000;
            });
        secureShred(work.path("folder"), &progress);
        QVERIFY(swapped);
        QCOMPARE(readAll(victim), QByteArray(200000, 'x'));
    }

    // A folder above the item swapped for a link after the item was listed (~/.cache
    // replaced by a link to an outside folder holding the same names) refuses the
    // shred: nothing outside is overwritten or removed.
    void aParentSwappedForALinkRefusesTheShred_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("folder in the swapped parent") << QStringLiteral("appA");
        QTest::newRow("file in the swapped parent") << QStringLiteral("x.deb");
    }
    void aParentSwappedForALinkRefusesTheShred()
    {
        QFETCH(QString, item);
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString outsideFile = item == QLatin1String("appA") ? work.sizedFile("outside/appA/data.bin", 4096)
                                                                   : work.sizedFile("outside/x.deb", 4096);
        work.sizedFile("home/cache/" + item + (item == QLatin1String("appA") ? "/data.bin" : ""), 4096);
        const QString scanned = work.path("home/cache/" + item);
        // After the scan, before the shred: the parent becomes a link to the outside.
        QVERIFY(QDir(work.path("home/cache")).removeRecursively());
        QVERIFY(QFile::link(work.path("outside"), work.path("home/cache")));

        const ShredResult result = secureShred(scanned);
        QVERIFY(!result.ok());
        QCOMPARE(result.error->code, ShredError::fileSystem);
        QCOMPARE(readAll(outsideFile), QByteArray(4096, 'x'));
    }

    // --- progress --------------------------------------------------------------------

    void progressIsThrottled_data()
    {
        QTest::addColumn<QList<qint64>>("times"); // clock (ms) at each addition of 10 bytes
        QTest::addColumn<QList<qint64>>("reported");
        QTest::newRow("the first addition at once") << QList<qint64>{5000} << QList<qint64>{10};
        QTest::newRow("within 0.25 s: held back") << QList<qint64>{0, 100, 250} << QList<qint64>{10};
        QTest::newRow("the next report carries them") << QList<qint64>{0, 100, 200, 251} << QList<qint64>{10, 40};
        QTest::newRow("every addition when slow") << QList<qint64>{0, 300, 600} << QList<qint64>{10, 20, 30};
    }
    void progressIsThrottled()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<qint64>, reported);
        int next = 0;
        QList<qint64> updates;
        ShredProgress progress(0, [&](qint64 written, qint64 total) {
            QCOMPARE(total, 1); // never below 1
            updates.append(written);
        }, [&] { return times[next++]; });
        for (int i = 0; i < times.size(); ++i)
            progress.add(10);
        QVERIFY(updates.isEmpty()); // updates run on the main thread, queued
        QCoreApplication::sendPostedEvents();
        QCOMPARE(updates, reported);
        QCOMPARE(progress.written(), 10 * times.size());
    }

    void progressFromAnotherThreadArrivesOnTheMainThread()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString file = work.sizedFile("a.bin", 1000);
        QThread *updateThread = nullptr;
        auto progress = std::make_shared<ShredProgress>(3000, [&](qint64, qint64) { updateThread = QThread::currentThread(); });
        QFuture<ShredResult> future = secureShredInBackground(file, progress);
        future.waitForFinished();
        QVERIFY(future.result().ok());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(updateThread, QCoreApplication::instance()->thread());
    }

    // --- the queue -------------------------------------------------------------------

    void theQueueKeepsOneItemPerPath()
    {
        ShredQueue &queue = ShredQueue::shared();
        QSignalSpy changed(&queue, &ShredQueue::itemsChanged);
        queue.add("/work/a.bin", "a.bin", 10);
        queue.add("/work/b.bin", "b.bin", 20);
        queue.add("/work/a.bin", "other name", 99);
        QCOMPARE(queue.items().size(), 2);
        QCOMPARE(queue.items()[0].name, QStringLiteral("a.bin"));
        QCOMPARE(queue.items()[0].sizeBytes, 10);
        QCOMPARE(queue.totalBytes(), 30);
        QCOMPARE(changed.count(), 2);
        QVERIFY(queue.items()[0].id != queue.items()[1].id);
    }

    // A file the user picks through a link of their own (Downloads kept on another
    // disk) is queued by its real folder, so the shred reaches it without a link on
    // the way and still shreds it.
    void aFileChosenThroughTheUsersLinkIsQueuedByItsRealFolder()
    {
        FixtureTree work(TestSandbox::current()->path("work"));
        const QString real = work.sizedFile("disk2/Downloads/x.deb", 1000);
        QVERIFY(QFile::link(work.path("disk2/Downloads"), work.path("Downloads")));
        ShredQueue &queue = ShredQueue::shared();
        queue.add(work.path("Downloads/x.deb"), "x.deb", 1000);
        QCOMPARE(queue.items().size(), 1);
        QCOMPARE(queue.items().first().path, QFileInfo(real).canonicalFilePath());
        QVERIFY(secureShred(queue.items().first().path).ok());
        QVERIFY(!QFileInfo::exists(real));
    }

    void removingFromTheQueue()
    {
        ShredQueue &queue = ShredQueue::shared();
        queue.add("/a", "a", 1);
        queue.add("/b", "b", 2);
        queue.add("/c", "c", 3);
        const QList<ShredItem> before = queue.items();
        queue.remove(QUuid::createUuid());
        QCOMPARE(queue.items(), before);
        queue.remove(before[1].id.toString(QUuid::WithoutBraces)); // as the screen passes it
        QCOMPARE(queue.items(), (QList<ShredItem>{before[0], before[2]}));
        QCOMPARE(queue.itemsForView().first().toMap().value("path").toString(), QStringLiteral("/a"));
    }
};

BRINMOOR_TEST_MAIN(TestShredder)
#include "tst_shredder.moc"
