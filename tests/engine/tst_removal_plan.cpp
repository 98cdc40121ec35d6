/*
 * Checks what RemovalPlan::make decides for each path and how RemovalQuestion words the result for
 * the user. Each test first creates real files in the sandbox, because the plan depends on hard
 * links, allocated blocks and missing files, then builds the plan and compares its steps, byte
 * counts and totals. The table test covers one situation per row. The question test passes a
 * single mixed plan through title, body and names, so its expected texts follow from the counts in
 * that plan.
 */
#include "TestMain.h"

#include "engine/ProtectedPaths.h"
#include "engine/RemovalPlan.h"
#include "engine/RemovalQuestion.h"
#include "settings/ByteCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Action = RemovalPlan::Action;
using Reason = RemovalPlan::Reason;

// The checks in here return only from this helper: a failure marks the test as failed, but the
// caller goes on. Missing parent folders are created first, because opening a file for writing
// doesn't create them.
void writeFile(const QString &path, qint64 bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.write(QByteArray(bytes, 'x')) == bytes);
}

// The space a file takes on disk, or -1 if it can't be examined. lstat looks at a link itself and
// not at its target.
qint64 allocatedOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // On Linux st_blocks counts units of 512 bytes whatever the file system's block size is: 16
    // units are 8192 bytes.
    return qint64(st.st_blocks) * 512;
}

// One step as the table expects it: the action, the reason, whether other names stay,
// and the bytes it frees (-1: what the file itself holds on disk, -2: nothing).
struct Expected
{
    Action action;
    Reason reason;
    bool keepsOtherNames;
    // A marker and not an amount, because the real number depends on the file system and is known
    // only once the fixture has been written.
    int bytes;
};

} // namespace

// The plan every removal starts from: what happens to each item, and what it frees on
// the disk, each file once however many names the plan gives it.
class TestRemovalPlan : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }
    QString trash() const { return home() + QStringLiteral("/.local/share/Trash"); }

private slots:
    // Runs before each row. Several rows create the same second name with link(), which fails if
    // the name is left over from an earlier row.
    void init() { TestSandbox::current()->reset(); }

    void stepOfEachItem_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("shred");
        QTest::addColumn<QList<Expected>>("expected");

        // "sparse": a 64 MiB file with 8 KiB written counts its blocks, not its length.
        QTest::newRow("sparse file") << "sparse" << false
                                     << QList<Expected>{{Action::trash, Reason::none, false, -1}};
        // Both names of one file: its data is freed once, with the first name.
        QTest::newRow("two names in the plan") << "bothNames" << false
                                               << QList<Expected>{{Action::trash, Reason::none, false, -1},
                                                                  {Action::trash, Reason::none, false, -2}};
        // One name goes, the other stays: nothing is freed, and the plan says why.
        QTest::newRow("one name in, one outside") << "oneName" << false
                                                  << QList<Expected>{{Action::trash, Reason::none, true, -2}};
        // Overwriting it would destroy what the other name still holds.
        QTest::newRow("shred one name of two") << "oneName" << true
                                               << QList<Expected>{{Action::refused, Reason::otherNames, true, -2}};
        // Shredding is allowed here because no name outside the plan still needs the data. The
        // second name is shredded as well but frees nothing more.
        QTest::newRow("shred both names") << "bothNames" << true
                                          << QList<Expected>{{Action::shred, Reason::none, false, -1},
                                                             {Action::shred, Reason::none, false, -2}};
        QTest::newRow("already in the Trash") << "inTrash" << false
                                              << QList<Expected>{{Action::deleteForGood, Reason::none, false, -1}};
        QTest::newRow("protected") << "protected" << false
                                   << QList<Expected>{{Action::refused, Reason::protectedLocation, false, -2}};
        QTest::newRow("running browser's trace") << "running" << false
                                                 << QList<Expected>{{Action::refused, Reason::programRunning, false, -2}};
        QTest::newRow("gone since the scan") << "gone" << false
                                             << QList<Expected>{{Action::refused, Reason::gone, false, -2}};
        // A folder and a file inside it: the folder frees the file's bytes, once.
        QTest::newRow("file inside a chosen folder") << "nested" << false
                                                     << QList<Expected>{{Action::trash, Reason::none, false, -1},
                                                                        {Action::trash, Reason::none, false, -2}};
    }

    void stepOfEachItem()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, shred);
        QFETCH(QList<Expected>, expected);

        const QString data = home() + QStringLiteral("/Downloads/stuff");
        QStringList paths;
        qint64 onDisk = 0; // what the fixture's data really holds
        RemovalPlan::Options options;
        options.mode = shred ? RemovalPlan::Mode::shred : RemovalPlan::Mode::trash;
        // The plan is told where the Trash is; a path below it is deleted for good, since it can't
        // be moved there again.
        options.trashFolders = {trash()};

        if (fixture == QLatin1String("sparse")) {
            const QString path = data + QStringLiteral("/disk.img");
            QDir().mkpath(data);
            const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            // Extends the file to 64 MiB, 67108864 bytes, without writing, so the range stays a
            // hole. The write after it fills only the first 8192 bytes.
            QVERIFY(::ftruncate(fd, 64 << 20) == 0);
            QVERIFY(::pwrite(fd, QByteArray(8192, 'x').constData(), 8192, 0) == 8192);
            ::close(fd);
            onDisk = allocatedOf(path);
            // On a file system without holes the length and the blocks would agree and the row
            // would prove nothing. This stops it with a clear message instead.
            QVERIFY2(onDisk < QFileInfo(path).size() / 4, "the file system here keeps no holes");
            paths = {path};
        } else if (fixture == QLatin1String("bothNames") || fixture == QLatin1String("oneName")) {
            const QString a = data + QStringLiteral("/video.mp4");
            const QString b = data + QStringLiteral("/video copy.mp4");
            writeFile(a, 300000);
            QVERIFY(::link(QFile::encodeName(a).constData(), QFile::encodeName(b).constData()) == 0);
            // Both names lead to the same blocks, so measuring one of them gives the amount for
            // the whole file.
            onDisk = allocatedOf(a);
            // For "oneName" the copy exists on disk but isn't passed on, so the plan has to
            // discover from the file itself that another name remains.
            paths = fixture == QLatin1String("bothNames") ? QStringList{a, b} : QStringList{a};
        } else if (fixture == QLatin1String("inTrash")) {
            const QString path = trash() + QStringLiteral("/files/old.iso");
            writeFile(path, 50000);
            onDisk = allocatedOf(path);
            paths = {path};
        } else if (fixture == QLatin1String("protected")) {
            const QString path = home() + QStringLiteral("/Documents");
            QDir().mkpath(path);
            // Confirms the precondition, so that a change in the protection rules shows up here
            // and not as a puzzling step in the plan.
            QVERIFY(isProtectedPath(path));
            paths = {path};
        } else if (fixture == QLatin1String("running")) {
            const QString path = home() + QStringLiteral("/.mozilla/firefox/a.default/cookies.sqlite");
            writeFile(path, 4096);
            // Returns the name of the program using a path, or an empty string for none. The plan
            // copies that name into the step, as the last check of this test shows.
            options.runningProgram = [](const QString &p) {
                return p.contains(QLatin1String("/.mozilla/")) ? QStringLiteral("Firefox") : QString();
            };
            paths = {path};
        } else if (fixture == QLatin1String("gone")) {
            paths = {data + QStringLiteral("/moved-away.zip")};
        } else if (fixture == QLatin1String("nested")) {
            writeFile(data + QStringLiteral("/a/one.bin"), 40000);
            // A hidden file, because directory listings in Qt leave such names out unless asked,
            // and the folder's total would then be too small.
            writeFile(data + QStringLiteral("/a/.hidden"), 20000);
            // Only the two files are added up; the blocks of the folder itself are not part of
            // what the plan reports as freed.
            onDisk = allocatedOf(data + QStringLiteral("/a/one.bin")) + allocatedOf(data + QStringLiteral("/a/.hidden"));
            paths = {data + QStringLiteral("/a"), data + QStringLiteral("/a/one.bin")};
        }

        const RemovalPlan plan = RemovalPlan::make(paths, options);
        // One step is expected per path, in the order given. Comparing the sizes first also keeps
        // the index below within range.
        QCOMPARE(plan.steps().size(), expected.size());
        qint64 total = 0;
        for (int i = 0; i < expected.size(); ++i) {
            const RemovalPlan::Step &step = plan.steps().at(i);
            QCOMPARE(step.action, expected.at(i).action);
            QCOMPARE(step.reason, expected.at(i).reason);
            QCOMPARE(step.keepsOtherNames, expected.at(i).keepsOtherNames);
            // Any marker other than -1 becomes zero bytes, so refused steps and second names are
            // checked to add nothing to the total.
            const qint64 bytes = expected.at(i).bytes == -1 ? onDisk : 0;
            QCOMPARE(step.bytes, bytes);
            total += bytes;
        }
        QCOMPARE(plan.freedBytes(), total);
        if (fixture == QLatin1String("running"))
            QCOMPARE(plan.steps().first().program, QStringLiteral("Firefox"));
    }

    // The question names what happens, the first few names, and what can't be undone.
    void questionFromThePlan()
    {
        const QString data = home() + QStringLiteral("/Downloads");
        QStringList paths;
        for (int i = 1; i <= 5; ++i) {
            paths.append(data + QStringLiteral("/file%1.bin").arg(i));
            writeFile(paths.last(), 10000);
        }
        const QString trashed = trash() + QStringLiteral("/files/old.iso");
        writeFile(trashed, 10000);
        paths.append(trashed);
        // Never created, so it is the seventh path but not an actionable one: five files to move
        // and one to delete make 6.
        paths.append(data + QStringLiteral("/vanished.bin"));

        RemovalPlan::Options options;
        options.trashFolders = {trash()};
        const RemovalPlan plan = RemovalPlan::make(paths, options);
        QCOMPARE(plan.actionable(), 6);
        QCOMPARE(plan.count(Action::trash), 5);
        QCOMPARE(plan.count(Action::deleteForGood), 1);
        QVERIFY(plan.irreversible());

        QCOMPARE(RemovalQuestion::title(plan), QStringLiteral("Remove 6 items?"));
        const QString body = RemovalQuestion::body(plan);
        // The amount is formatted from the plan's own figure, because the space used by 10000
        // bytes varies with the file system.
        QVERIFY2(body.contains(QStringLiteral("5 items (%1) will be moved to the Trash")
                                   .arg(byteCountText(plan.bytes(Action::trash)))), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("1 item (%1) already in the Trash will be deleted for good")
                                   .arg(byteCountText(plan.bytes(Action::deleteForGood)))), qPrintable(body));
        // Six items are acted on and three are named, which leaves 3 more. The vanished file isn't
        // among them; it has its own sentence below.
        QVERIFY2(body.contains(QStringLiteral("file1.bin, file2.bin, file3.bin and 3 more")), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("This can't be undone.")), qPrintable(body));
        QVERIFY2(body.contains(QStringLiteral("1 item will be kept: vanished.bin (gone since the scan)")), qPrintable(body));

        // Only moves to the Trash: nothing is called final.
        const RemovalPlan reversible = RemovalPlan::make(paths.mid(0, 2), options);
        QVERIFY(!reversible.irreversible());
        QVERIFY(!RemovalQuestion::body(reversible).contains(QStringLiteral("can't be undone")));
        // With two items all names fit, so the "and N more" ending is absent.
        QCOMPARE(RemovalQuestion::names(reversible), QStringLiteral("file1.bin, file2.bin"));
    }
};

BRINMOOR_TEST_MAIN(TestRemovalPlan)
#include "tst_removal_plan.moc"
