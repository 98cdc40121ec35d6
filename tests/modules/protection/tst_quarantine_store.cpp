/*
 * Puts QuarantineStore through its work on real files in a sandbox home: moving items in,
 * restoring and deleting them, reading the manifest, and settling what an interrupted move left.
 * The tests build a tree, call the store, and then compare both the quarantine folder and the
 * manifest, because the two must agree. Helpers write the manifest directly at the path the store
 * reads, which is how damaged and edited lists get in. Two tests need more than the sandbox: one
 * kills a child process between steps, the other moves the quarantine to a second file system
 * through XDG_DATA_HOME.
 */
#include "TestMain.h"

#include "FakeClock.h"
#include "FixtureTree.h"
#include "modules/protection/QuarantineStore.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString home(const QString &relative) { return TestSandbox::current()->path(relative); }

// Makes a new object at each call, but all of them write to the same folder, so temporaries and a
// kept tree can be mixed in one test.
FixtureTree homeTree() { return FixtureTree(TestSandbox::current()->home()); }

// Uses lstat, so a link reports its own mode and not its target's. A failure gives 0xFFFF, which
// lies outside the 07777 mask and so can never equal an expected mode.
unsigned modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFF;
}

// A link counts as present even when its target is gone. QFile::exists follows links and would
// miss a dangling one left behind.
bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// An unreadable file gives a marker text instead of an empty array, so a missing file cannot pass
// for an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray manifestBytes() { return readAll(QuarantineStore::manifestPath()); }

// Creates the folder too, since some tests write a manifest before anything was quarantined. A
// failed QVERIFY leaves only this helper; the calling test goes on.
void writeManifestText(const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QuarantineStore::folder()));
    QFile file(QuarantineStore::manifestPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Rewrites the one entry of the manifest with some keys changed, as a hand would.
void tamperWith(const QVariantMap &changes)
{
    QJsonArray array = QJsonDocument::fromJson(manifestBytes()).array();
    QCOMPARE(array.size(), 1);
    QJsonObject object = array.first().toObject();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        object.insert(it.key(), QJsonValue::fromVariant(it.value()));
    // Qt's JSON values are copies, so the changed object has to be put back into the array before
    // it is written.
    array[0] = object;
    writeManifestText(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Hidden and system entries are listed as well, so a leftover partial copy, a dangling link or a
// socket makes the comparison fail. QDir sorts by name, which is why the tests sort their expected
// lists.
QStringList quarantineFolderNames()
{
    return QDir(QuarantineStore::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool setImmutable(const QString &path, bool on)
{
    // Read-only access is enough for these ioctls, and it is the only kind that can still open the
    // file once it is immutable, when the flag has to be cleared again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Only the immutable bit changes; the other flags are written back as they were read.
        // Setting it takes a privilege and a file system with support for it, so false is an
        // ordinary answer.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A listening socket file: nothing can copy it.
bool makeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // sun_path is a fixed array and the path needs its closing zero, so a path exactly as long as
    // the array is already too long.
    if (bytes.size() >= qsizetype(sizeof address.sun_path)) {
        ::close(fd);
        return false;
    }
    qstrcpy(address.sun_path, bytes.constData());
    // bind creates the socket file, and closing the descriptor does not remove it, so the file
    // stays for the test.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Runs the quarantine of `path` in a child process and kills it once it reports `step`.
// True when the child got there and was killed.
bool quarantineKilledAt(const QString &path, const QString &step)
{
    QProcess child;
    // Only the child's errors go to the test's own output. Its standard output stays with
    // QProcess, because the step names are read from there.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(QUARANTINE_MOVER), {path, step});
    if (!child.waitForStarted(10000))
        return false;
    bool reached = false;
    while (!reached && child.state() != QProcess::NotRunning) {
        // Looks for a complete line already in the buffer before waiting. Waiting first could
        // spend up to 20 seconds on output that has already arrived. No news within that time ends
        // the loop, and the result is false.
        if (!child.canReadLine() && !child.waitForReadyRead(20000))
            break;
        while (child.canReadLine())
            reached = reached || child.readLine().trimmed() == step.toUtf8();
    }
    // On Linux this is SIGKILL, so the child cannot tidy up, just as in a real crash.
    child.kill();
    // The child must be gone before the caller runs recover() on the same folder.
    child.waitForFinished(20000);
    return reached;
}

} // namespace

class TestQuarantineStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test and each data row starts from a reset sandbox, so the exact counts of entries and
    // folder names below can be relied on.
    void init() { TestSandbox::current()->reset(); }

    // A file from Downloads: stored as <UUID>-a.dmg with mode 0600 in a 0700 folder, one
    // compact entry with upper-case id, seconds since 2001 and the measured size.
    void quarantineAFileFromDownloads()
    {
        // One day and 1.5 seconds after the start of 2001 in UTC: 86400 + 1.5 gives the 86401.5
        // expected in the manifest. The half second shows that fractions are kept.
        FakeClock clock(QDateTime(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC));
        const QString original = homeTree().sizedFile("Downloads/a.dmg", 5000);
        // Sets 0640 explicitly, whatever the umask is. The stored file must be narrowed to 0600
        // while the item remembers 0640 for a later restore.
        QVERIFY(QFile::setPermissions(original, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

        const auto item = QuarantineStore::quarantine(original, QStringLiteral("Trojan"));
        QVERIFY(item);
        QVERIFY(!existsNoFollow(original));
        const QString stored = QuarantineStore::folder() + '/' + item->id.toString(QUuid::WithoutBraces).toUpper() + "-a.dmg";
        QCOMPARE(item->storedPath, stored);
        QCOMPARE(QFileInfo(stored).size(), qint64(5000));
        QCOMPARE(modeOf(stored), 0600u);
        QCOMPARE(modeOf(QuarantineStore::folder()), 0700u);
        QCOMPARE(modeOf(QuarantineStore::manifestPath()), 0600u);
        QCOMPARE(item->name, QStringLiteral("a.dmg"));
        QCOMPARE(item->originalPath, original);
        QCOMPARE(item->family, QStringLiteral("Trojan"));
        QCOMPARE(item->sizeBytes, qint64(5000));
        QCOMPARE(item->date, clock.now());
        QCOMPARE(item->mode, std::optional<uint>(0640));

        const QByteArray text = manifestBytes();
        // Compact JSON has no line breaks, so a single newline would mean the indented form was
        // written.
        QVERIFY(!text.contains('\n'));
        const QJsonArray array = QJsonDocument::fromJson(text).array();
        QCOMPARE(array.size(), 1);
        const QJsonObject object = array.first().toObject();
        QCOMPARE(object.value("id").toString(), item->id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(object.value("date").toDouble(), 86401.5);
        QCOMPARE(object.value("sizeBytes").toInteger(), qint64(5000));
        QCOMPARE(object.value("storedPath").toString(), stored);
        // The item read back from the file must equal the one quarantine() returned, so no field
        // may change on its way through JSON.
        QCOMPARE(QuarantineStore::items(), QList<QuarantineItem>{*item});
    }

    // Each kind of entry: a folder keeps the x bit so its owner can still list and
    // delete it; a link is moved itself and its target stays where it is.
    void quarantineKinds_data()
    {
        // On Linux a link's own mode is 0777 and cannot be narrowed, so only the folder shows a
        // real change, from 0755 to 0700.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<unsigned>("storedMode");
        QTest::newRow("folder") << "folder" << 0700u;
        QTest::newRow("link") << "link" << 0777u;
    }
    void quarantineKinds()
    {
        QFETCH(QString, kind);
        QFETCH(unsigned, storedMode);
        FixtureTree tree = homeTree();
        const QString target = tree.file("Projects/keep.txt", "mine");
        QString original;
        if (kind == "folder") {
            tree.sizedFile("Downloads/Bundle.app/Contents/MacOS/run", 9000);
            original = tree.path("Downloads/Bundle.app");
            QVERIFY(tree.chmod("Downloads/Bundle.app", 0755));
        } else {
            original = tree.symlink("Downloads/shortcut", target);
        }
        const auto item = QuarantineStore::quarantine(original, QStringLiteral("Adware"));
        QVERIFY(item);
        const QString stored = QuarantineStore::storedLocation(*item);
        QVERIFY(!existsNoFollow(original));
        QCOMPARE(modeOf(stored), storedMode);
        QCOMPARE(readAll(target), QByteArray("mine"));
        if (kind == "folder") {
            // A lower bound only, because the measured size of a folder may include more than the
            // 9000 bytes of its one file.
            QVERIFY(item->sizeBytes >= 9000);
            QCOMPARE(QFileInfo(stored + "/Contents/MacOS/run").size(), qint64(9000));
            // The folder leaves the quarantine by deletion and the link by restore, so the two
            // rows cover both ways out.
            QVERIFY(QuarantineStore::deleteItem(*item));
            QVERIFY(!existsNoFollow(stored));
        } else {
            QVERIFY(QFileInfo(stored).isSymLink());
            QCOMPARE(QFileInfo(stored).symLinkTarget(), target);
            // No former mode is recorded for a link, so there is none to bring back at restore.
            QVERIFY(!item->mode);
            QVERIFY(QuarantineStore::restore(*item));
            QVERIFY(QFileInfo(original).isSymLink());
        }
        // Read again after the item has left: neither the move in nor the way out may follow the
        // link to its target.
        QCOMPARE(readAll(target), QByteArray("mine"));
        QVERIFY(QuarantineStore::items().isEmpty());
    }

    // Nothing there, a relative path, a protected one: nothing moves, the manifest stays.
    void quarantineRefuses_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fixture");
        // Qt calls a _data function before init() runs for its rows, so these absolute paths rely
        // on reset() keeping the same home folder.
        QTest::newRow("missing") << home("Downloads/gone.dmg") << QString();
        QTest::newRow("relative") << "Downloads/rel.dmg" << "Downloads/rel.dmg";
        QTest::newRow("protected") << home("Library/Keychains/login.keychain-db") << "Library/Keychains/login.keychain-db";
    }
    void quarantineRefuses()
    {
        QFETCH(QString, path);
        QFETCH(QString, fixture);
        // One accepted item comes first, so there is a real manifest to compare with afterwards.
        QVERIFY(QuarantineStore::quarantine(homeTree().file("Downloads/first.dmg"), "Adware"));
        const QByteArray before = manifestBytes();
        if (!fixture.isEmpty())
            homeTree().file(fixture, "data");
        // From here the relative path names a file that exists. The refusal must therefore come
        // from the path being relative, not from a missing file.
        QVERIFY(QDir::setCurrent(TestSandbox::current()->home()));
        QVERIFY(!QuarantineStore::quarantine(path, "Adware"));
        if (!fixture.isEmpty())
            QCOMPARE(readAll(home(fixture)), QByteArray("data"));
        QCOMPARE(manifestBytes(), before);
        QCOMPARE(quarantineFolderNames().size(), 2); // the first item and the manifest
    }

    // Where a restore lands: the original place when free, else Downloads under the
    // name, else "<base> (restored).<ext>". The entry goes with a successful restore.
    void restoreDestination_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("originalTaken");
        QTest::addColumn<bool>("downloadsTaken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("original free") << "report.pdf" << false << false << "Projects/Work/report.pdf";
        QTest::newRow("original taken") << "report.pdf" << true << false << "Downloads/report.pdf";
        QTest::newRow("both taken") << "report.pdf" << true << true << "Downloads/report (restored).pdf";
        QTest::newRow("no extension") << "notes" << true << true << "Downloads/notes (restored)";
        // Only the last dot counts as the start of the extension: "site.tar.gz" splits into
        // "site.tar" and "gz", which gives "site.tar (restored).gz".
        QTest::newRow("two dots") << "site.tar.gz" << true << true << "Downloads/site.tar (restored).gz";
    }
    void restoreDestination()
    {
        QFETCH(QString, name);
        QFETCH(bool, originalTaken);
        QFETCH(bool, downloadsTaken);
        QFETCH(QString, expected);
        FixtureTree tree = homeTree();
        const QString original = tree.file("Projects/Work/" + name, "payload");
        // Downloads exists from the start, so the outcome depends on taken names alone and not on
        // a missing folder.
        tree.folder("Downloads");
        const auto item = QuarantineStore::quarantine(original, "Adware");
        QVERIFY(item);
        // The place can be taken only after the quarantine, because until then the original itself
        // is there. The different content shows later whether anything was overwritten.
        if (originalTaken)
            tree.file("Projects/Work/" + name, "new original");
        if (downloadsTaken)
            tree.file("Downloads/" + name, "new download");

        QVERIFY(QuarantineStore::restore(*item));
        QCOMPARE(readAll(home(expected)), QByteArray("payload"));
        QVERIFY(!existsNoFollow(QuarantineStore::storedLocation(*item)));
        QVERIFY(QuarantineStore::items().isEmpty());
        if (originalTaken)
            QCOMPARE(readAll(original), QByteArray("new original"));
        if (downloadsTaken)
            QCOMPARE(readAll(home("Downloads/" + name)), QByteArray("new download"));
    }

    // Every fallback taken: the move never replaces, so nothing changes and the entry stays.
    void restoreIntoTakenPathChangesNothing()
    {
        FixtureTree tree = homeTree();
        const QString original = tree.file("Projects/a.txt", "payload");
        const auto item = QuarantineStore::quarantine(original, "Adware");
        QVERIFY(item);
        tree.file("Projects/a.txt", "one");
        tree.file("Downloads/a.txt", "two");
        tree.file("Downloads/a (restored).txt", "three");
        // Taken after the three names are occupied, so the comparison below covers only what the
        // failed restore did.
        const QByteArray before = manifestBytes();

        QVERIFY(!QuarantineStore::restore(*item));
        QCOMPARE(readAll(original), QByteArray("one"));
        QCOMPARE(readAll(home("Downloads/a.txt")), QByteArray("two"));
        QCOMPARE(readAll(home("Downloads/a (restored).txt")), QByteArray("three"));
        QCOMPARE(readAll(QuarantineStore::storedLocation(*item)), QByteArray("payload"));
        QCOMPARE(manifestBytes(), before);

        // A former folder that is gone is not made again.
        const QString deep = tree.file("Projects/Old/tool.sh", "x");
        // The second item comes from a folder that is then removed. Its restore fails even though
        // Downloads/tool.sh is free: the fallback is for a taken name, not for a missing folder.
        const auto second = QuarantineStore::quarantine(deep, "Adware");
        QVERIFY(second);
        QVERIFY(QDir(home("Projects")).removeRecursively());
        QVERIFY(!QuarantineStore::restore(*second));
        QVERIFY(!QDir(home("Projects")).exists());
        // Both failed restores keep their entries, so the items can be tried again later.
        QCOMPARE(QuarantineStore::items().size(), 2);
    }

    // The former mode comes back; a manifest from before the "mode" key still reads and
    // restores (the item keeps the quarantine's mode).
    void restoreModes()
    {
        FixtureTree tree = homeTree();
        const QString script = tree.file("Downloads/install.sh", "#!/bin/sh\n");
        QVERIFY(tree.chmod("Downloads/install.sh", 0755));
        const auto item = QuarantineStore::quarantine(script, "Trojan");
        QVERIFY(item);
        // While in quarantine the script has lost its execute bits; the 0755 that comes back can
        // only be from the recorded mode.
        QCOMPARE(modeOf(QuarantineStore::storedLocation(*item)), 0600u);
        QVERIFY(QuarantineStore::restore(*item));
        QCOMPARE(modeOf(script), 0755u);

        const QString old = tree.file("Downloads/old.sh", "#!/bin/sh\n");
        QVERIFY(tree.chmod("Downloads/old.sh", 0755));
        const auto oldItem = QuarantineStore::quarantine(old, "Trojan");
        QVERIFY(oldItem);
        // The first script has been restored and its entry is gone, so the first element is the
        // one for old.sh.
        QJsonArray array = QJsonDocument::fromJson(manifestBytes()).array();
        QJsonObject object = array.first().toObject();
        // Makes sure the key is normally written; without it, removing the key would test nothing.
        QVERIFY(object.contains("mode"));
        object.remove("mode");
        writeManifestText(QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact));
        const QList<QuarantineItem> listed = QuarantineStore::items();
        QCOMPARE(listed.size(), 1);
        QVERIFY(!listed.first().mode);
        QVERIFY(QuarantineStore::restore(listed.first()));
        // With no recorded mode there is nothing to go back to, so the file keeps 0600 instead of
        // its former 0755.
        QCOMPARE(modeOf(old), 0600u);
    }

    // A stored item that vanished: restore says false and drops the entry, delete says
    // true and drops it; the other entry stays.
    void storedItemGone_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restore") << true;
        QTest::newRow("delete") << false;
    }
    void storedItemGone()
    {
        QFETCH(bool, restore);
        const auto gone = QuarantineStore::quarantine(homeTree().file("Downloads/a.dmg"), "Adware");
        const auto kept = QuarantineStore::quarantine(homeTree().file("Downloads/b.dmg"), "Adware");
        QVERIFY(gone && kept);
        // Removed behind the store's back, so the manifest still lists an item that is no longer
        // on disk.
        QVERIFY(QFile::remove(QuarantineStore::storedLocation(*gone)));
        // The expected result is the opposite of the flag: restoring a missing item is a failure,
        // while deleting one has already reached its goal.
        QCOMPARE(restore ? QuarantineStore::restore(*gone) : QuarantineStore::deleteItem(*gone), !restore);
        QCOMPARE(QuarantineStore::items(), QList<QuarantineItem>{*kept});
        QVERIFY(!existsNoFollow(home("Downloads/a.dmg")));
    }

    // The plain case of deletion. The folder keeps its manifest, which then holds an empty list.
    void deleteRemovesStoredItemAndEntry()
    {
        const auto item = QuarantineStore::quarantine(homeTree().file("Downloads/a.dmg", "x"), "Adware");
        QVERIFY(item);
        QVERIFY(QuarantineStore::deleteItem(*item));
        QVERIFY(!existsNoFollow(QuarantineStore::storedLocation(*item)));
        QVERIFY(QuarantineStore::items().isEmpty());
        QCOMPARE(quarantineFolderNames(), QStringList{"manifest.json"});
    }

    // Delete fails and keeps the entry when the stored item will not go (an immutable
    // file inside it stops even root).
    void deleteThatFailsKeepsTheEntry()
    {
        FixtureTree tree = homeTree();
        tree.file("Downloads/Kit/inner/file", "x");
        const auto item = QuarantineStore::quarantine(tree.path("Downloads/Kit"), "Adware");
        QVERIFY(item);
        // The flag goes on a file deep inside the stored folder, so the deletion has to walk down
        // before it meets something it cannot remove.
        const QString inner = QuarantineStore::storedLocation(*item) + "/inner/file";
        if (!setImmutable(inner, true))
            QSKIP("the file system cannot mark a file immutable here");
        const bool deleted = QuarantineStore::deleteItem(*item);
        // Cleared before any check, because a failing QVERIFY returns at once and would leave a
        // file that the sandbox cannot delete.
        setImmutable(inner, false);
        QVERIFY(!deleted);
        QCOMPARE(QuarantineStore::items().size(), 1);
        // The same call succeeds once the obstacle is gone, so a failed deletion leaves the item
        // in a state that can be retried.
        QVERIFY(QuarantineStore::deleteItem(*item));
        QVERIFY(QuarantineStore::items().isEmpty());
    }

    // The manifest's reading rules: all seven keys, right types, a UUID id; otherwise
    // the whole list reads as empty. Unknown keys are ignored; a negative size reads as 0.
    void decode_data()
    {
        QTest::addColumn<QByteArray>("json");
        // -1 means the text must not decode at all, which is different from 0, a valid but empty
        // list.
        QTest::addColumn<int>("count");
        const QByteArray good = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"a.dmg","originalPath":"/home/u/Downloads/a.dmg","storedPath":"/x","family":"Adware","date":100.5,"sizeBytes":12})";
        // Works on a copy, since QByteArray::replace changes the array in place and the later rows
        // need the good text intact.
        auto with = [&](const char *from, const char *to) { return QByteArray("[") + QByteArray(good).replace(from, to) + "]"; };
        QTest::newRow("one entry") << QByteArray("[" + good + "]") << 1;
        QTest::newRow("lower-case id") << with("0F8FAD5B", "0f8fad5b") << 1;
        QTest::newRow("extra key") << with("\"sizeBytes\":12", "\"sizeBytes\":12,\"colour\":\"red\"") << 1;
        QTest::newRow("empty array") << QByteArray("[]") << 0;
        // A good entry stands before the bad one here, and the answer is still -1 and not 1: one
        // bad entry rejects the whole list.
        QTest::newRow("no sizeBytes") << QByteArray("[" + good + "," + QByteArray(good).replace(",\"sizeBytes\":12", "") + "]") << -1;
        QTest::newRow("size as text") << with("\"sizeBytes\":12", "\"sizeBytes\":\"12\"") << -1;
        QTest::newRow("fractional size") << with("\"sizeBytes\":12", "\"sizeBytes\":12.5") << -1;
        QTest::newRow("date as text") << with("\"date\":100.5", "\"date\":\"today\"") << -1;
        QTest::newRow("bad id") << with("0F8FAD5B-D9CB", "not-a-uuid-at") << -1;
        // QUuid itself accepts an id in braces, so the decoder has to be stricter than Qt's parser
        // to refuse this row.
        QTest::newRow("braced id") << with("\"0F8FAD5B-D9CB-469F-A165-70867728950E\"", "\"{0F8FAD5B-D9CB-469F-A165-70867728950E}\"") << -1;
        QTest::newRow("name as number") << with("\"name\":\"a.dmg\"", "\"name\":5") << -1;
        QTest::newRow("object, not array") << good << -1;
        QTest::newRow("not json") << QByteArray("[{") << -1;
    }
    void decode()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        const auto items = QuarantineStore::decode(json);
        // decode() tells a refused text from an empty list by having no value at all, so "[]" must
        // give a value with zero items.
        QCOMPARE(items.has_value(), count >= 0);
        if (items)
            QCOMPARE(int(items->size()), count);

        writeManifestText(json);
        // Through the file the difference disappears: a refused manifest and an empty one both
        // read as no items, so -1 becomes 0.
        QCOMPARE(int(QuarantineStore::items().size()), qMax(count, 0));
    }

    void decodeClampsNegativeSize()
    {
        // Out-of-range numbers are treated more gently than wrong types. A size of -40 reads as 0
        // and a mode of 99999, above the largest mode 07777 (4095), is dropped, yet the entry
        // stays. Date 0 is the very start of 2001 in UTC.
        const auto items = QuarantineStore::decode(
            R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"a","originalPath":"/a","storedPath":"/b","family":"f","date":0,"sizeBytes":-40,"mode":99999}])");
        QVERIFY(items && items->size() == 1);
        QCOMPARE(items->first().sizeBytes, qint64(0));
        QVERIFY(!items->first().mode);
        QCOMPARE(items->first().date, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    }

    // A manifest that does not read is kept aside before the next write, so the entries
    // it held are not lost; the new manifest holds only the new item.
    void damagedManifestSurvives()
    {
        // The fixed clock makes the name of the kept file predictable: 07:08:09 on this day gives
        // "20261217-070809".
        FakeClock clock(QDateTime(QDate(2026, 12, 17), QTime(7, 8, 9), Qt::UTC));
        // Valid JSON, but the entry lacks most of the required keys, so it counts as damaged all
        // the same.
        const QByteArray damaged = R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"a.dmg"}])";
        writeManifestText(damaged);
        QVERIFY(QuarantineStore::items().isEmpty());

        const auto item = QuarantineStore::quarantine(homeTree().file("Downloads/new.dmg"), "Adware");
        QVERIFY(item);
        QCOMPARE(QuarantineStore::items(), QList<QuarantineItem>{*item});
        // Compared byte for byte: the damaged text is kept as it was found, not parsed and written
        // again.
        QCOMPARE(readAll(QuarantineStore::folder() + "/manifest.damaged-20261217-070809.json"), damaged);

        // A second damage in the same second gets a name of its own.
        writeManifestText("garbage");
        // Removing an entry writes the manifest too, so this path must also set the damaged text
        // aside, not only quarantine().
        QuarantineStore::removeFromManifest(item->id);
        QCOMPARE(readAll(QuarantineStore::folder() + "/manifest.damaged-20261217-070809.json"), damaged);
        // The clock has not moved, so the plain name is taken and a "-2" is added instead of
        // overwriting the first copy.
        QCOMPARE(readAll(QuarantineStore::folder() + "/manifest.damaged-20261217-070809-2.json"), QByteArray("garbage"));
        QCOMPARE(manifestBytes(), QByteArray("[]"));
    }

    // A hand-edited manifest never reaches outside the quarantine folder.
    void tamperedEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("actionable");
        // The only row that stays actionable: the store works out where an item lies from its id
        // and name, so a false storedPath has no effect.
        QTest::newRow("storedPath elsewhere") << "storedPath" << "@victim" << true;
        QTest::newRow("relative originalPath") << "originalPath" << "Documents/a.txt" << false;
        // The path leads back to the very place the file came from, but it is refused because it
        // is not in its clean form.
        QTest::newRow("unclean originalPath") << "originalPath" << "@home/Projects/../Downloads/a.txt" << false;
        QTest::newRow("protected originalPath") << "originalPath" << "@home/Library/Keychains/a.txt" << false;
        QTest::newRow("name ../x") << "name" << "../x" << false;
        QTest::newRow("name with slash") << "name" << "Documents/x" << false;
        QTest::newRow("name ..") << "name" << ".." << false;
    }
    void tamperedEntry()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, actionable);
        FixtureTree tree = homeTree();
        const QString victim = tree.file("Documents/victim.txt", "victim");
        // What a name of "../x" would reach from the quarantine folder.
        const QString besideQuarantine = Folders::programFile("x");
        // This file lies directly beside the quarantine folder. If a name of "../x" were followed,
        // restore or delete would take it.
        FixtureTree(Folders::programFolder()).file("x", "beside");
        const QString original = tree.file("Downloads/a.txt", "payload");
        const auto item = QuarantineStore::quarantine(original, "Adware");
        QVERIFY(item);
        // The data rows hold markers because the victim file is made only here, and its full path
        // is not written out in the rows.
        value.replace("@victim", victim).replace("@home", TestSandbox::current()->home());
        tamperWith({{key, value}});
        const QList<QuarantineItem> listed = QuarantineStore::items();
        QCOMPARE(listed.size(), 1); // still listed
        const QuarantineItem entry = listed.first();
        // An entry can be listed without being actionable, so a tampered one stays visible but
        // cannot be used.
        QCOMPARE(QuarantineStore::isActionable(entry), actionable);

        if (actionable) {
            QVERIFY(QuarantineStore::restore(entry));
            QCOMPARE(readAll(original), QByteArray("payload"));
        } else {
            const QByteArray before = manifestBytes();
            QVERIFY(!QuarantineStore::restore(entry));
            QVERIFY(!QuarantineStore::deleteItem(entry));
            QCOMPARE(manifestBytes(), before);
            // Located through the untampered item from memory, since the edited entry may now
            // point to another place.
            QCOMPARE(readAll(QuarantineStore::storedLocation(*item)), QByteArray("payload"));
            QVERIFY(!existsNoFollow(home("Library/Keychains/a.txt")));
            QVERIFY(!existsNoFollow(home("Documents/a.txt")));
        }
        QCOMPARE(readAll(victim), QByteArray("victim"));
        QCOMPARE(readAll(besideQuarantine), QByteArray("beside"));

        // Deleting by the tampered storedPath removes the real stored item, not the victim.
        if (actionable) {
            // The restore above put the original back, so it can be quarantined again for the
            // deletion half of the test.
            const auto again = QuarantineStore::quarantine(original, "Adware");
            QVERIFY(again);
            tamperWith({{key, value}});
            QVERIFY(QuarantineStore::deleteItem(QuarantineStore::items().first()));
            QVERIFY(!existsNoFollow(QuarantineStore::storedLocation(*again)));
            QCOMPARE(readAll(victim), QByteArray("victim"));
        }
    }

    // A quarantine killed between its steps, again and again: at the next start every
    // file is either back where it was and not listed, or listed and restorable; the
    // folder hides nothing.
    void killedQuarantineLosesNothing()
    {
        // "recorded" stops the child when the entry is written but the file has not moved; "moved"
        // stops it after the move.
        const QStringList steps = {"recorded", "moved"};
        FixtureTree tree = homeTree();
        // Even rounds stop at "recorded" and odd ones at "moved", six of each. The round number is
        // part of the file name because an even round leaves its file in Downloads.
        for (int round = 0; round < 12; ++round) {
            const QString step = steps.at(round % steps.size());
            const QByteArray content = "report " + QByteArray::number(round);
            const QString original = tree.file(QStringLiteral("Downloads/report-%1.pdf").arg(round), content);
            QVERIFY2(quarantineKilledAt(original, step), qPrintable(step));

            // Stands for the next start of the program, when the pending entry is settled one way
            // or the other.
            QuarantineStore::recover();
            const QList<QuarantineItem> listed = QuarantineStore::items();
            // The folder may hold the manifest and the listed items only. Anything else, such as a
            // hidden partial copy, makes the comparison fail.
            QStringList expectedNames{"manifest.json"};
            for (const QuarantineItem &item : listed)
                expectedNames.append(QuarantineStore::storedName(item));
            expectedNames.sort();
            QCOMPARE(quarantineFolderNames(), expectedNames);
            if (step == QLatin1String("recorded")) {
                // Killed before the move: the file never left and nothing lists it.
                QVERIFY(listed.isEmpty());
                QCOMPARE(readAll(original), content);
            } else {
                // Killed after the move: listed where it came from, and it goes back.
                QCOMPARE(listed.size(), 1);
                QCOMPARE(listed.first().originalPath, original);
                QVERIFY(!existsNoFollow(original));
                QCOMPARE(readAll(QuarantineStore::storedLocation(listed.first())), content);
                QVERIFY(QuarantineStore::restore(listed.first()));
                QCOMPARE(readAll(original), content);
                // The list must be empty before the next round, because the checks above expect
                // only that round's own file.
                QVERIFY(QuarantineStore::items().isEmpty());
            }
        }
    }

    // The states a crash leaves, made by hand, settled at the next start.
    void recoverSettles_data()
    {
        QTest::addColumn<QString>("entry");   // none, pending or confirmed
        QTest::addColumn<bool>("stored");     // the stored item is in the folder
        QTest::addColumn<bool>("original");   // the original is where it was
        QTest::addColumn<bool>("partial");    // a partial copy is in the folder
        QTest::addColumn<bool>("listed");
        // A stored file's name holds only the id and the original name. The item is still expected
        // back at Downloads/report.pdf, so with no entry its place is taken to be Downloads.
        QTest::newRow("stored item without entry") << "none" << true << false << false << true;
        QTest::newRow("pending, moved") << "pending" << true << false << false << true;
        QTest::newRow("pending, not moved") << "pending" << false << true << false << false;
        QTest::newRow("pending, partial copy") << "pending" << false << true << true << false;
        // The state between copying to another file system and removing the original. The original
        // wins: the stored copy goes and nothing is listed.
        QTest::newRow("pending, copied, original kept") << "pending" << true << true << false << false;
        // The state when a restore was cut off after the file was back but before its entry was
        // dropped. The file is in place, so the entry goes.
        QTest::newRow("confirmed, put back") << "confirmed" << false << true << false << false;
    }
    void recoverSettles()
    {
        QFETCH(QString, entry);
        QFETCH(bool, stored);
        QFETCH(bool, original);
        QFETCH(bool, partial);
        QFETCH(bool, listed);
        const QString originalPath = home("Downloads/report.pdf");
        QuarantineItem item;
        item.id = QUuid::createUuid();
        item.name = "report.pdf";
        item.originalPath = originalPath;
        // Set after id and name, because the location is made from them.
        item.storedPath = QuarantineStore::storedLocation(item);
        item.family = "Adware";
        item.date = QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
        item.sizeBytes = 6;
        item.pending = entry == QLatin1String("pending");
        QVERIFY(QuarantineStore::writeManifest(entry == QLatin1String("none") ? QList<QuarantineItem>{}
                                                                              : QList<QuarantineItem>{item}));
        FixtureTree quarantine(QuarantineStore::folder());
        const QString idText = item.id.toString(QUuid::WithoutBraces).toUpper();
        if (stored)
            quarantine.file(QuarantineStore::storedName(item), "report");
        // A partial copy is a hidden folder named after the item's id. The expected folder names
        // below leave it out, so recover() has to clear it away.
        if (partial)
            quarantine.file("." + idText + ".partial/half", "rep");
        // Made even when the original is missing, because a restore does not create the folder it
        // puts the file in.
        homeTree().folder("Downloads");
        if (original)
            homeTree().file("Downloads/report.pdf", "report");
        // Not a stored item: left alone.
        quarantine.file("notes.txt", "mine");

        QuarantineStore::recover();
        const QList<QuarantineItem> items = QuarantineStore::items();
        QCOMPARE(items.size(), listed ? 1 : 0);
        QStringList expectedNames{"manifest.json", "notes.txt"};
        if (listed)
            expectedNames.append(QuarantineStore::storedName(item));
        expectedNames.sort();
        QCOMPARE(quarantineFolderNames(), expectedNames);
        if (original)
            QCOMPARE(readAll(originalPath), QByteArray("report"));
        if (listed) {
            QCOMPARE(items.first().id, item.id);
            QCOMPARE(items.first().originalPath, originalPath);
            // Settling turns a pending entry into an ordinary one; if it stayed pending, the next
            // start would have to decide on it again.
            QVERIFY(!items.first().pending);
            QVERIFY(QuarantineStore::restore(items.first()));
            QCOMPARE(readAll(originalPath), QByteArray("report"));
            QVERIFY(QuarantineStore::items().isEmpty());
        }
        // Settled once: a second start changes nothing.
        const QByteArray settled = manifestBytes();
        // Comparing the bytes shows that the second run neither adds nor drops an entry, nor
        // rewrites one differently.
        QuarantineStore::recover();
        QCOMPARE(manifestBytes(), settled);
    }

    // A link planted as the manifest is replaced by the new manifest; what it pointed
    // to stays as it was.
    void linkInPlaceOfManifest()
    {
        // The victim holds a valid empty list, so if the new manifest were written through the
        // link, the change would show in its content.
        const QString victim = homeTree().file("Documents/victim.json", "[]");
        QVERIFY(QDir().mkpath(QuarantineStore::folder()));
        QVERIFY(QFile::link(victim, QuarantineStore::manifestPath()));
        // The manifest has to be put in place under its own name. Opening the existing path for
        // writing would follow the link and fill the victim.
        const auto item = QuarantineStore::quarantine(homeTree().file("Downloads/a.dmg", "x"), "Adware");
        QVERIFY(item);
        QCOMPARE(readAll(victim), QByteArray("[]"));
        QVERIFY(!QFileInfo(QuarantineStore::manifestPath()).isSymLink());
        QCOMPARE(QuarantineStore::items(), QList<QuarantineItem>{*item});
    }

    // An item on another file system than the quarantine is copied (links as links)
    // and the original removed; when the copy fails the original stays whole and
    // nothing is recorded.
    void acrossFileSystems()
    {
        // The program's folder goes to a second file system.
        QTemporaryDir other(QStringLiteral("/dev/shm/brinmoor-quarantine-XXXXXX"));
        // Different device numbers mean that a plain rename between the two places fails, which
        // forces the store to copy. With equal numbers the test would only repeat the ordinary
        // move, so it is skipped.
        struct stat homeStat, otherStat;
        if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &otherStat) != 0
            || ::stat(QFile::encodeName(TestSandbox::current()->home()).constData(), &homeStat) != 0
            || homeStat.st_dev == otherStat.st_dev)
            QSKIP("no second file system at /dev/shm");
        // Kept apart from the value, since qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
        // A guard rather than code at the end, because a failing QVERIFY returns early and the
        // later tests would then use a folder that has been deleted.
        auto restoreEnvironment = qScopeGuard([&] {
            if (wasSet)
                qputenv("XDG_DATA_HOME", dataHome);
            else
                qunsetenv("XDG_DATA_HOME");
        });
        // Confirms that the store looks at the variable again and does not go on using the sandbox
        // folder.
        QVERIFY(QuarantineStore::folder().startsWith(other.path()));

        FixtureTree tree = homeTree();
        tree.file("Downloads/Kit/bin/tool", "tool bytes");
        // 0750 is neither the mode of new files nor one the quarantine sets, so finding it on the
        // copy proves it was carried over. Only the top folder is narrowed, to 0700.
        QVERIFY(tree.chmod("Downloads/Kit/bin/tool", 0750));
        // The target lies outside the folder. A copy that followed links would leave a regular
        // file here in place of the link.
        tree.symlink("Downloads/Kit/link", "/etc/hostname");
        const auto item = QuarantineStore::quarantine(tree.path("Downloads/Kit"), "Adware");
        QVERIFY(item);
        QVERIFY(!existsNoFollow(tree.path("Downloads/Kit")));
        const QString stored = QuarantineStore::storedLocation(*item);
        QCOMPARE(readAll(stored + "/bin/tool"), QByteArray("tool bytes"));
        QCOMPARE(modeOf(stored + "/bin/tool"), 0750u);
        QCOMPARE(modeOf(stored), 0700u);
        QCOMPARE(QFileInfo(stored + "/link").symLinkTarget(), QStringLiteral("/etc/hostname"));
        // The way back crosses the file systems too, so this checks the copy in the other
        // direction.
        QVERIFY(QuarantineStore::restore(*item));
        QCOMPARE(readAll(tree.path("Downloads/Kit/bin/tool")), QByteArray("tool bytes"));
        QVERIFY(QFileInfo(tree.path("Downloads/Kit/link")).isSymLink());
        QVERIFY(!existsNoFollow(stored));

        // A socket cannot be copied: the folder stays whole where it was.
        QVERIFY(makeSocket(tree.path("Downloads/Kit/control")));
        const QByteArray before = manifestBytes();
        QVERIFY(!QuarantineStore::quarantine(tree.path("Downloads/Kit"), "Adware"));
        QCOMPARE(readAll(tree.path("Downloads/Kit/bin/tool")), QByteArray("tool bytes"));
        QVERIFY(existsNoFollow(tree.path("Downloads/Kit/control")));
        QCOMPARE(manifestBytes(), before);
        // The failed attempt leaves no partial copy in the folder either, hidden or not.
        QCOMPARE(quarantineFolderNames(), QStringList{"manifest.json"});
    }
};

BRINMOOR_TEST_MAIN(TestQuarantineStore)
#include "tst_quarantine_store.moc"
