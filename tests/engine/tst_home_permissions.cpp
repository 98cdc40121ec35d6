// The task that gives the home folder back to its user: only what root owns changes
// hands; what others own (container storage's subordinate ids) and whatever a link
// points to are left alone.
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/CommandRunners.h"

#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint userId = 4242;
constexpr uint groupId = 4343;
constexpr uint subordinateId = 165536;

struct Owner
{
    uint uid = 0;
    uint gid = 0;
};

Owner ownerOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {~0u, ~0u};
    return {uint(st.st_uid), uint(st.st_gid)};
}

bool setOwner(const QString &path, uint uid, uint gid)
{
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

} // namespace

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
        const std::optional<AdminCommand> command = homePermissionsCommand(uid, 100, home);
        QCOMPARE(command.has_value(), given);
        if (!given)
            return;
        QVERIFY(command->program.endsWith("/find"));
        const QStringList &a = command->arguments;
        // The home is a path operand (absolute, so never an option), then the fixed tests.
        QCOMPARE(a.mid(0, 2), (QStringList{"-P", home}));
        QCOMPARE(a.mid(2, 4), (QStringList{"-xdev", "-user", "0", "-execdir"}));
        QVERIFY(a.at(6).endsWith("/chown"));
        QCOMPARE(a.mid(7), (QStringList{"-h", QString::number(uid) + ":100", "--", "{}", "+"}));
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
        const QString mine = home.file("notes.txt", "n");
        const QString container = home.file(".local/share/containers/storage/overlay/l/file", "c");
        FixtureTree outsideTree;
        const QString target = outsideTree.file("target.txt", "t");
        const QString link = home.symlink("link-to-outside", target);
        QVERIFY(setOwner(mine, userId, groupId));
        QVERIFY(setOwner(container, subordinateId, subordinateId));
        QVERIFY(setOwner(home.path(".local/share/containers/storage/overlay/l"), subordinateId, subordinateId));
        QVERIFY(setOwner(target, 0, 0));

        const std::optional<AdminCommand> command = homePermissionsCommand(userId, groupId, home.root());
        QVERIFY(command);
        QProcess run;
        run.start(command->program, command->arguments);
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.exitCode(), 0);

        for (const QString &path : {home.root(), rootFile, rootFolder, rootInner, link}) {
            QCOMPARE(ownerOf(path).uid, userId);
            QCOMPARE(ownerOf(path).gid, groupId);
        }
        QCOMPARE(ownerOf(mine).uid, userId);
        QCOMPARE(ownerOf(container).uid, subordinateId);
        QCOMPARE(ownerOf(home.path(".local/share/containers/storage/overlay/l")).uid, subordinateId);
        QCOMPARE(ownerOf(target).uid, 0u); // the link changed, not what it points to
    }
};

BRINMOOR_TEST_MAIN(TestHomePermissions)
#include "tst_home_permissions.moc"
