/*
 * Checks FolderAccessStore by acting on its shared instance and comparing two results: the list it
 * returns and the raw value left in the user defaults. init() drops the old instance, resets the
 * sandbox and installs a fake volume source, so tests do not build on each other. A test that
 * needs stored input writes it before its first shared() call, since it expects the entries listed
 * without a reload(). Bookmark resolving, volume detection, sorting and lookup by name are static
 * calls, tested without the shared instance.
 */
#include "FakeVolumeSource.h"
#include "FixtureTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "modules/folders/FolderAccessStore.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QSignalSpy>

namespace {

// Reads the raw value, so a key never written (an invalid QVariant) can be told from a stored
// empty list.
QVariant stored()
{
    return UserDefaults::standard().value(FolderAccessStore::bookmarkKey);
}

// Writes past the store, which lets a test seed duplicates and malformed values that add() would
// not produce.
void store(const QVariant &value)
{
    UserDefaults::standard().setValue(FolderAccessStore::bookmarkKey, value);
}

QStringList ids(const QList<GrantedFolder> &folders)
{
    QStringList out;
    for (const GrantedFolder &f : folders)
        out.append(f.id);
    return out;
}

// Builds an entry in memory only. Without a path the id is made from the name, so "zeta" gets
// "/x/zeta"; an explicit path lets several entries share one name.
GrantedFolder folder(const QString &name, bool external, const QString &path = {})
{
    GrantedFolder f;
    f.id = path.isEmpty() ? QStringLiteral("/x/") + name : path;
    f.url = QUrl::fromLocalFile(f.id);
    f.name = name;
    f.isExternal = external;
    return f;
}

} // namespace

// The granted-folder store on a temporary home: what is stored, what is listed, and in
// which order.
class TestFolderAccess : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row.
    void init()
    {
        FolderAccessStore::resetShared();
        TestSandbox::current()->reset();
        // Also replaces the volume table that an earlier externalVolumes row installed.
        Service<VolumeSource>::set(std::make_unique<FakeVolumeSource>());
    }
    // init() only resets ahead of a test, so the instance left by the last one is dropped here.
    void cleanupTestCase() { FolderAccessStore::resetShared(); }

    void nothingStoredListsDownloadsOnly()
    {
        const auto &folders = FolderAccessStore::shared().folders();
        QCOMPARE(folders.size(), 1);
        QCOMPARE(folders.first().id, QStringLiteral("downloads"));
        QCOMPARE(folders.first().path(), home() + QStringLiteral("/Downloads"));
        QCOMPARE(folders.first().name, QStringLiteral("Downloads"));
        QVERIFY(folders.first().isBuiltInDownloads);
        QVERIFY(!folders.first().bookmark);
        // Listing must not write: the key stays absent.
        QVERIFY(!stored().isValid());
    }

    void addingKnownFoldersStoresNothing()
    {
        FixtureTree tree(home());
        const QString projects = tree.folder("Projects");
        auto &access = FolderAccessStore::shared();

        // Downloads is listed already, whether or not it exists yet.
        QVERIFY(access.add(home() + QStringLiteral("/Downloads")));
        QVERIFY(!stored().isValid());

        // Created after the Downloads call, so the count of one belongs to Projects alone.
        QSignalSpy changed(&access, &FolderAccessStore::foldersChanged);
        QVERIFY(access.add(projects));
        QCOMPARE(changed.count(), 1);
        // For a folder, the bookmark is simply its path as UTF-8 bytes.
        QCOMPARE(stored().toList(), QVariantList{projects.toUtf8()});
        QCOMPARE(ids(access.folders()), (QStringList{"downloads", projects}));
        QCOMPARE(access.folders().at(1).name, QStringLiteral("Projects"));
        QCOMPARE(access.folders().at(1).bookmark, std::optional<QByteArray>(projects.toUtf8()));

        // The same folder again, also written another way: listed, storage unchanged.
        QVERIFY(access.add(projects + QStringLiteral("/")));
        QVERIFY(access.add(home() + QStringLiteral("/Projects/../Projects")));
        QCOMPARE(stored().toList(), QVariantList{projects.toUtf8()});
        QCOMPARE(access.folders().size(), 2);
    }

    void addingWhatIsNoFolderFails_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing") << "nowhere";
        QTest::newRow("a file") << "notes.txt";
        // The empty string selects the bare path "Projects" in the test; the other rows are put
        // below the home.
        QTest::newRow("relative path") << "";
    }
    void addingWhatIsNoFolderFails()
    {
        QFETCH(QString, relative);
        FixtureTree tree(home());
        // The file has to exist, or its row would fail for being missing and not for being a file.
        tree.file("notes.txt", "x");
        const QString path = relative.isEmpty() ? QStringLiteral("Projects") : home() + QLatin1Char('/') + relative;
        auto &access = FolderAccessStore::shared();
        QVERIFY(!access.add(path));
        QVERIFY(!stored().isValid());
        QCOMPARE(access.folders().size(), 1);
    }

    // One folder stored twice lists once; both stay stored until it is removed. Downloads
    // stored as well adds no entry of its own.
    void oneFolderStoredTwice()
    {
        FixtureTree tree(home());
        const QString media = tree.folder("Media");
        const QString downloads = tree.folder("Downloads");
        // Media stands on both sides of Downloads, so removing it must filter the whole list and
        // not stop at the first match: three stored entries become one.
        store(QVariantList{media.toUtf8(), downloads.toUtf8(), media.toUtf8()});
        auto &access = FolderAccessStore::shared();
        QCOMPARE(ids(access.folders()), (QStringList{"downloads", media}));
        QCOMPARE(stored().toList().size(), 3);

        access.remove(access.folders().at(1));
        QCOMPARE(ids(access.folders()), QStringList{"downloads"});
        QCOMPARE(stored().toList(), QVariantList{downloads.toUtf8()});
    }

    void builtInEntryCannotBeRemoved()
    {
        auto &access = FolderAccessStore::shared();
        // Tries both ways of removing, by entry and by id. The built-in id is the word
        // "downloads", not a path.
        access.remove(access.folders().first());
        access.removeFolder(QStringLiteral("downloads"));
        QCOMPARE(access.folders().size(), 1);
        QVERIFY(!stored().isValid()); // not even written
    }

    void removingByIdWithdrawsTheFolder()
    {
        FixtureTree tree(home());
        const QString a = tree.folder("A");
        const QString b = tree.folder("B");
        auto &access = FolderAccessStore::shared();
        QVERIFY(access.add(a));
        QVERIFY(access.add(b));
        // A granted folder's id is its path, so the path can be passed directly.
        access.removeFolder(a);
        QCOMPARE(ids(access.folders()), (QStringList{"downloads", b}));
        QCOMPARE(stored().toList(), QVariantList{b.toUtf8()});
    }

    void malformedStorageReadsAsEmpty_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << QVariant(QStringLiteral("/home/x"));
        // One wrong element discards the whole list: "/tmp" has the right type here, yet only
        // Downloads is listed.
        QTest::newRow("number in the list") << QVariant(QVariantList{QByteArray("/tmp"), qint64(5)});
        // Elements must be byte arrays; the same path as a QString is refused.
        QTest::newRow("text in the list") << QVariant(QVariantList{QStringLiteral("/tmp")});
    }
    void malformedStorageReadsAsEmpty()
    {
        QFETCH(QVariant, value);
        FixtureTree tree(home());
        const QString music = tree.folder("Tunes");
        store(value);
        auto &access = FolderAccessStore::shared();
        QCOMPARE(access.folders().size(), 1);
        QCOMPARE(stored(), value); // left as it is until the next grant
        QVERIFY(access.add(music));
        // The new grant replaces the malformed value and salvages nothing from it.
        QCOMPARE(stored().toList(), QVariantList{music.toUtf8()});
    }

    void vanishedFolderIsDroppedFromStorage()
    {
        FixtureTree tree(home());
        const QString gone = tree.folder("Old");
        const QString kept = tree.folder("Kept");
        auto &access = FolderAccessStore::shared();
        QVERIFY(access.add(gone));
        QVERIFY(access.add(kept));
        QVERIFY(QDir(gone).removeRecursively());
        // Unlike duplicates, which stay stored, a folder that no longer exists is written out of
        // storage here: two entries become one.
        access.reload();
        QCOMPARE(ids(access.folders()), (QStringList{"downloads", kept}));
        QCOMPARE(stored().toList(), QVariantList{kept.toUtf8()});
    }

    void bookmarksResolveOnlyToExistingNormalisedFolders_data()
    {
        QTest::addColumn<QByteArray>("bookmark");
        QTest::addColumn<bool>("resolves");
        // The test puts the home path in place of "@".
        QTest::newRow("folder") << QByteArray("@/Kept") << true;
        QTest::newRow("trailing slash") << QByteArray("@/Kept/") << false;
        // add() accepts such a spelling and normalises it, but a stored bookmark must already be
        // in normal form.
        QTest::newRow("dot dot") << QByteArray("@/Kept/../Kept") << false;
        QTest::newRow("relative") << QByteArray("Kept") << false;
        QTest::newRow("a file") << QByteArray("@/file.txt") << false;
        QTest::newRow("missing") << QByteArray("@/Missing") << false;
        // The byte 0xff cannot occur in valid UTF-8.
        QTest::newRow("not UTF-8") << QByteArray("@/Kept\xff") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void bookmarksResolveOnlyToExistingNormalisedFolders()
    {
        QFETCH(QByteArray, bookmark);
        QFETCH(bool, resolves);
        FixtureTree tree(home());
        // Kept exists in all rows, so the slash and dot-dot rows fail for their spelling alone.
        tree.folder("Kept");
        tree.file("file.txt", "x");
        bookmark.replace('@', home().toUtf8());
        const auto path = FolderAccessStore::resolveBookmark(bookmark);
        QCOMPARE(path.has_value(), resolves);
        if (resolves)
            QCOMPARE(*path, home() + QStringLiteral("/Kept"));
    }

    void externalVolumes_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("external");
        QTest::newRow("desktop's drive") << "/run/media/me/Disk" << "ext4" << "/run/media/me/Disk/Photos" << true;
        QTest::newRow("drive itself") << "/media/me/Stick" << "vfat" << "/media/me/Stick" << true;
        QTest::newRow("mnt") << "/mnt/data" << "ext4" << "/mnt/data/a" << true;
        // Being a separate mount is not enough: /home is its own volume here but counts as
        // internal.
        QTest::newRow("home volume") << "/home" << "ext4" << "/home/me/Photos" << false;
        // The path looks like a removable drive, but no volume is mounted there; of the two in the
        // table only "/" contains it.
        QTest::newRow("not mounted") << "/srv/disk" << "ext4" << "/run/media/me/Disk/x" << false;
        QTest::newRow("memory file system") << "/media/me/ram" << "tmpfs" << "/media/me/ram/x" << false;
    }
    void externalVolumes()
    {
        QFETCH(QString, mountPoint);
        QFETCH(QString, fsType);
        QFETCH(QString, path);
        QFETCH(bool, external);
        auto volumes = std::make_unique<FakeVolumeSource>();
        volumes->addVolume(QStringLiteral("/"), capacitiesOf(QString(), 1, 1));
        volumes->addVolume(mountPoint, capacitiesOf(QString(), 1, 1));
        // last() is the volume just added for this row, so this must follow the second addVolume()
        // call.
        volumes->table.last().fsType = fsType;
        if (fsType == QLatin1String("tmpfs"))
            volumes->table.last().source = QStringLiteral("tmpfs");
        // Ownership passes to the service, so the table has to be complete by now.
        Service<VolumeSource>::set(std::move(volumes));
        QCOMPARE(FolderAccessStore::isOnExternalVolume(path), external);
    }

    // Downloads first, then internal folders, then external ones; names compared without
    // case; equal keys keep their order. Desktop and Documents are never external ones.
    void displayOrder()
    {
        // Byte order would put "Backups" before "apps"; ignoring case gives apps, Backups,
        // Desktop, Desktop, zeta. The external Desktop comes first in the input but must end up
        // behind all of these.
        QList<GrantedFolder> list = {
            folder("Desktop", true, "/run/media/me/Disk/Desktop"),
            folder("Backups", false),
            folder("zeta", false),
            folder("apps", false),
            folder("Studio", true),
            folder("Desktop", false, "/x/one/Desktop"),
            folder("Desktop", false, "/x/two/Desktop"),
        };
        GrantedFolder downloads = folder("Downloads", false);
        // The flag puts this entry first, not its name or id: by name it would follow Desktop, and
        // its id is "/x/Downloads".
        downloads.isBuiltInDownloads = true;
        list.append(downloads);
        FolderAccessStore::sortForDisplay(list);
        QCOMPARE(ids(list), (QStringList{"/x/Downloads", "/x/apps", "/x/Backups", "/x/one/Desktop", "/x/two/Desktop",
                                         "/x/zeta", "/run/media/me/Disk/Desktop", "/x/Studio"}));
        QCOMPARE(FolderAccessStore::namedFolder(list, QStringLiteral("Desktop"))->id, QStringLiteral("/x/one/Desktop"));
        // Takes out both internal Desktops and leaves the external one, so the empty result below
        // shows that an external folder is not accepted as Desktop.
        list.removeIf([](const GrantedFolder &f) { return f.id.startsWith(QLatin1String("/x/")) && f.name == "Desktop"; });
        QVERIFY(!FolderAccessStore::namedFolder(list, QStringLiteral("Desktop")));
        // No entry has this name at all, which gives an empty result too.
        QVERIFY(!FolderAccessStore::namedFolder(list, QStringLiteral("Documents")));
    }
};

BRINMOOR_TEST_MAIN(TestFolderAccess)
#include "tst_folder_access.moc"
