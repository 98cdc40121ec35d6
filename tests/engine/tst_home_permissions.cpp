// The task that gives the home folder back to its user: only what root owns changes
// hands; what others own (container storage's subordinate ids) and whatever a link
// points to are left alone.
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/CommandRunners.h"
#include "platform/VolumeSource.h"

#include <QProcess>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user and group numbers differ, so swapping them in the command would show up in the
// ownership checks.
constexpr uint userId = 4242;
constexpr uint groupId = 4343;
constexpr uint subordinateId = 165536;

struct Owner
{
    uint uid = 0;
    uint gid = 0;
};

// Reads the owner of a link itself, not of its target. If the path is missing, both ids are the
// largest unsigned value, which equals none of the expected owners.
Owner ownerOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {~0u, ~0u};
    return {uint(st.st_uid), uint(st.st_gid)};
}

// lchown does not follow links either, so preparing a fixture cannot change a file outside it by
// accident. It needs root to succeed.
bool setOwner(const QString &path, uint uid, uint gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

} // namespace

// The first two tests check the argument list without running anything, so they need no
// privileges. The other two run the built command on temporary trees as root and look at the
// owners afterwards.
class TestHomePermissions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandIsFixed_data()
    {
        QTest::addColumn<uint>("uid");
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("given");
        QTest::newRow("ordinary account") << 1000u << "/home/ann" << true;
        QTest::newRow("root") << 0u << "/root" << false;
        QTest::newRow("the root folder") << 1000u << "/" << false;
        QTest::newRow("relative") << 1000u << "home/ann" << false;
        QTest::newRow("not clean") << 1000u << "/home/ann/../bob" << false;
        QTest::newRow("option-like name") << 1000u << "/home/-delete" << true;
    }
    void commandIsFixed()
    {
        QFETCH(uint, uid);
        QFETCH(QString, home);
        QFETCH(bool, given);
        // Neither of these mount points lies below any tested home, so the arguments hold no prune
        // part and their positions are fixed.
        const std::optional<AdminCommand> command = homePermissionsCommand(uid, 100, home, {"/", "/boot"});
        QCOMPARE(command.has_value(), given);
        if (!given)
            return;
        QVERIFY(command->program.endsWith("/find"));
        const QStringList &a = command->arguments;
        // The home is a path operand (absolute, so never an option), then the fixed tests.
        QCOMPARE(a.mid(0, 2), (QStringList{"-P", home}));
        // The size of the link count matters: a file with a second name might also live outside
        // the home, so only files with one link are taken. Folders normally have more than one
        // link and need a branch of their own.
        QCOMPARE(a.mid(2, 10), (QStringList{"-xdev", "-user", "0", "(", "-type", "d", "-o", "-links", "1", ")"}));
        QCOMPARE(a.at(12), "-execdir");
        QVERIFY(a.at(13).endsWith("/chown"));
        // With -h the link itself changes owner, not its target. The double dash ends chown's
        // options, and the plus sign lets find pass many names to one call.
        QCOMPARE(a.mid(14), (QStringList{"-h", QString::number(uid) + ":100", "--", "{}", "+"}));
    }

    // The mount points below the home are pruned by their exact paths; every other
    // mount of the table leaves the command as it is.
    void mountPointsArePruned_data()
    {
        QTest::addColumn<QStringList>("mounts");
        QTest::addColumn<QStringList>("pruned"); // the -path operands, in order

        const QStringList system{"/", "/proc", "/home", "/media/usb"};
        QTest::newRow("none below the home") << system << QStringList{};
        QTest::newRow("the home itself") << (system + QStringList{"/home/ann"}) << QStringList{};
        QTest::newRow("a neighbour with the same start") << (system + QStringList{"/home/anna/disk", "/home/ann2"})
                                                         << QStringList{};
        // Only mounts strictly below the home count: the home itself and neighbours such as
        // /home/anna, which share its first letters, add nothing.
        QTest::newRow("one directly below") << (system + QStringList{"/home/ann/disk"}) << QStringList{"/home/ann/disk"};
        // Cleaning turns /home/ann/disk/ into the entry before it, so the two give one operand.
        // The nested inner mount keeps its own.
        QTest::newRow("nested, listed twice, not clean")
            << (system + QStringList{"/home/ann/.cache/x", "/home/ann/disk", "/home/ann/disk/", "/home/ann/disk/inner"})
            << QStringList{"/home/ann/.cache/x", "/home/ann/disk", "/home/ann/disk/inner"};
        // find treats the -path operand as a pattern, so special characters need a backslash to
        // stand for themselves. A space has no such meaning and stays as it is.
        QTest::newRow("pattern characters are escaped")
            << QStringList{"/home/ann/a*b", "/home/ann/[x]?", "/home/ann/back\\slash", "/home/ann/sp ace"}
            << QStringList{"/home/ann/a\\*b", "/home/ann/\\[x\\]\\?", "/home/ann/back\\\\slash", "/home/ann/sp ace"};
    }
    void mountPointsArePruned()
    {
        QFETCH(QStringList, mounts);
        QFETCH(QStringList, pruned);
        const std::optional<AdminCommand> command = homePermissionsCommand(1000, 100, "/home/ann", mounts);
        QVERIFY(command);
        const QStringList &a = command->arguments;
        QCOMPARE(a.mid(0, 3), (QStringList{"-P", "/home/ann", "-xdev"}));
        QStringList expected;
        // For two mounts A and B this builds ( -path A -o -path B ) -prune -o, placed before the
        // ownership test so that a mount is cut off before it can match.
        if (!pruned.isEmpty()) {
            expected << "(";
            // The opening bracket is already in the list, so a size of 1 marks the first path,
            // which takes no -o before it.
            for (const QString &p : pruned)
                expected << (expected.size() > 1 ? QStringList{"-o", "-path", p} : QStringList{"-path", p});
            expected << ")" << "-prune" << "-o";
        }
        QCOMPARE(a.mid(3, expected.size()), expected);
        QCOMPARE(a.mid(3 + expected.size(), 3), (QStringList{"-user", "0", "("}));
        // Counts the operands in the whole list, so a duplicate further along would be noticed as
        // well.
        QCOMPARE(a.filter("-path").size(), pruned.size());
    }

    // Runs the real command on a fixture home (as root only: it changes owners).
    void onlyWhatRootOwnsChangesHands()
    {
        if (::getuid() != 0)
            QSKIP("changing owners needs root");
        FixtureTree home;
        const QString rootFile = home.file("made-by-sudo.txt", "x");
        const QString rootFolder = home.folder("build");
        const QString rootInner = home.file("build/out.o", "o");
        // Already belongs to the user before the run and must come through with the same owner.
        const QString mine = home.file("notes.txt", "n");
        const QString container = home.file(".local/share/containers/storage/overlay/l/file", "c");
        FixtureTree outsideTree;
        const QString target = outsideTree.file("target.txt", "t");
        const QString link = home.symlink("link-to-outside", target);
        QVERIFY(setOwner(mine, userId, groupId));
        QVERIFY(setOwner(container, subordinateId, subordinateId));
        // The folder gets the subordinate owner too, so both kinds of entry are checked for being
        // left alone.
        QVERIFY(setOwner(home.path(".local/share/containers/storage/overlay/l"), subordinateId, subordinateId));
        QVERIFY(setOwner(target, 0, 0));

        const std::optional<AdminCommand> command = homePermissionsCommand(userId, groupId, home.root(), {});
        QVERIFY(command);
        QProcess run;
        run.start(command->program, command->arguments);
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 0);

        // The home folder itself is in the list: it is the starting point of the search and
        // changes hands like what lies in it.
        for (const QString &path : {home.root(), rootFile, rootFolder, rootInner, link}) {
            QCOMPARE(ownerOf(path).uid, userId);
            QCOMPARE(ownerOf(path).gid, groupId);
        }
        QCOMPARE(ownerOf(mine).uid, userId);
        QCOMPARE(ownerOf(container).uid, subordinateId);
        QCOMPARE(ownerOf(home.path(".local/share/containers/storage/overlay/l")).uid, subordinateId);
        QCOMPARE(ownerOf(target).uid, 0u); // the link changed, not what it points to
    }

    // The real command with the system's mount table, on a home that holds a hard link
    // to a root-owned file outside it and a bind mount of a root-owned folder (whose
    // name holds pattern characters) directly below it.
    void mountsAndHardLinksKeepTheirOwner()
    {
        if (::getuid() != 0)
            QSKIP("changing owners and mounting need root");
        constexpr uint nobody = 65534;
        FixtureTree outside;
        const QString secret = outside.file("shadow-copy", "s");
        QVERIFY(outside.chmod("shadow-copy", 0600));
        const QString source = outside.folder("volume");
        const QString sourceFile = outside.file("volume/root-file", "r");
        FixtureTree home;
        const QString rootFile = home.file("made-by-sudo.txt", "x");
        const QString hardLink = home.path("linked");
        // The shared inode now has a link count of 2, which is what makes the command pass over
        // it.
        QVERIFY(::link(QFile::encodeName(secret).constData(), QFile::encodeName(hardLink).constData()) == 0);
        // Used as a pattern without escapes, [1] would match the single character 1, so this name
        // would not match itself and the mount would not be pruned.
        const QString mountPoint = home.folder("disk [1]*");
        // A bind mount can come from the same file system and then has the same device number, so
        // -xdev alone would not stop there. Systems that refuse the mount skip the test.
        if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(mountPoint).constData(), nullptr, MS_BIND,
                    nullptr) != 0)
            QSKIP(qPrintable("a bind mount is not allowed here: " + QString::fromLocal8Bit(::strerror(errno))));
        // Declared after both trees, so the mount goes before their folders are removed.
        const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH); });

        QStringList mountPoints;
        for (const MountEntry &m : LinuxVolumeSource().mounts())
            mountPoints << m.mountPoint;
        // Makes sure the table lists the mount under its plain name, with the space and brackets;
        // otherwise the command would have nothing to prune.
        QVERIFY(mountPoints.contains(mountPoint));
        const std::optional<AdminCommand> command = homePermissionsCommand(nobody, nobody, home.root(), mountPoints);
        QVERIFY(command);
        QProcess run;
        run.start(command->program, command->arguments);
        QVERIFY(run.waitForFinished(30000));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAllStandardError().constData());

        QCOMPARE(ownerOf(rootFile).uid, nobody); // the task did run
        QCOMPARE(ownerOf(secret).uid, 0u);
        QCOMPARE(ownerOf(secret).gid, 0u);
        // While mounted, this path shows the owner of the mounted folder, so the check covers the
        // top of the mount and the next one a file inside it.
        QCOMPARE(ownerOf(mountPoint).uid, 0u);
        QCOMPARE(ownerOf(mountPoint + "/root-file").uid, 0u);
        QCOMPARE(ownerOf(sourceFile).uid, 0u);
    }
};

BRINMOOR_TEST_MAIN(TestHomePermissions)
#include "tst_home_permissions.moc"
