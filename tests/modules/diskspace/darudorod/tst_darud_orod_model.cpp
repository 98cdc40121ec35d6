#include "AsNobody.h"
#include "FakeClock.h"
#include "FixtureTree.h"
#include "FakeTimers.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProtectedPaths.h"
#include "engine/ScanActivity.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "platform/DirectoryWalker.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settingsui/DemoData.h"

#include <QDir>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 allocated(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// A file of `size` bytes of which nothing is written: it occupies (almost) no blocks.
QString sparseFile(FixtureTree &tree, const QString &relative, qint64 size)
{
    const QString path = tree.file(relative);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    if (fd >= 0) {
        (void)!::ftruncate(fd, size);
        ::close(fd);
    }
    return path;
}

// Builds a fixture from lines: "f PATH SIZE" (written bytes), "s PATH SIZE" (sparse),
// "d PATH" (folder), "l PATH TARGET" (symbolic link).
void build(FixtureTree &tree, const QStringList &layout)
{
    for (const QString &line : layout) {
        const QStringList p = line.split(QLatin1Char(' '));
        if (p[0] == "f")
            tree.sizedFile(p[1], p[2].toLongLong());
        else if (p[0] == "s")
            sparseFile(tree, p[1], p[2].toLongLong());
        else if (p[0] == "d")
            tree.folder(p[1]);
        else if (p[0] == "l")
            tree.symlink(p[1], p[2]);
    }
}

// A file of `size` written bytes at a path given by its bytes (a name that may not be
// valid text); folders on the way are made. The path's allocated bytes, -1 on failure.
qint64 rawFile(const QByteArray &path, qint64 size)
{
    const QByteArray parent = path.left(path.lastIndexOf('/'));
    ::mkdir(parent.constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    const QByteArray chunk(qsizetype(size), 'x');
    const bool written = ::write(fd, chunk.constData(), size_t(size)) == ssize_t(size);
    ::fsync(fd);
    ::close(fd);
    struct stat st;
    return written && ::lstat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

// Removes what a test made by bytes when it ends: the temporary folder's own clean-up
// goes by text and cannot reach a name that is not valid text.
struct MadeByBytes
{
    QList<QByteArray> paths; // in the order made
    ~MadeByBytes()
    {
        for (auto it = paths.crbegin(); it != paths.crend(); ++it)
            if (::unlink(it->constData()) != 0)
                ::rmdir(it->constData());
    }
};

// What `du -s -B1` says of a folder, or -1 without the tool.
qint64 duOf(const QByteArray &folder)
{
    const QString du = QStandardPaths::findExecutable(QStringLiteral("du"));
    if (du.isEmpty())
        return -1;
    QProcess p;
    p.start(du, {"-s", "--block-size=1", QFile::decodeName(folder)});
    // The argument goes out as its text; a folder name that is valid text comes back intact.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return -1;
    return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toLongLong();
}

QStringList names(const QList<DiskEntry> &entries)
{
    QStringList out;
    for (const DiskEntry &e : entries)
        out.append(e.name);
    return out;
}

DiskEntry entry(const QString &name, qint64 size, bool folder = true, const QString &under = QStringLiteral("/x"))
{
    DiskEntry e;
    e.url = QUrl::fromLocalFile(under + QLatin1Char('/') + name);
    e.id = e.url.path();
    e.name = name;
    e.isDirectory = folder;
    e.sizeBytes = size;
    return e;
}

// A lister whose answers the test hands out: each folder's request waits for finish().
struct ScriptedLister
{
    struct Pending
    {
        QString folder;
        std::shared_ptr<QPromise<QList<DiskEntry>>> promise;
    };
    QList<Pending> pending;

    DarudOrodViewModel::Lister lister()
    {
        return [this](const QString &folder) {
            auto promise = std::make_shared<QPromise<QList<DiskEntry>>>();
            promise->start();
            pending.append({folder, promise});
            return promise->future();
        };
    }
    void finish(int index, const QList<DiskEntry> &result)
    {
        pending[index].promise->addResult(result);
        pending[index].promise->finish();
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<DiskEntry>)

class TestDarudOrodModel : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }

    // One level measured on a temporary home: what is listed, with which size.
    void level_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<QStringList>("roots");
        // "name|isDirectory|items whose allocated sizes make the size (comma separated): the
        // folder itself and everything below it, as the disk-usage tool counts"
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty folder") << QStringList{"d top"} << QStringList{"top"} << QStringList{};
        QTest::newRow("hidden entries listed")
            << QStringList{"f top/.hidden 5000", "f top/.cache/x 9000", "f top/.cache/.deeper/y 7000"}
            << QStringList{"top"}
            << QStringList{".hidden|0|top/.hidden", ".cache|1|top/.cache,top/.cache/x,top/.cache/.deeper,top/.cache/.deeper/y"};
        QTest::newRow("missing folder") << QStringList{} << QStringList{"nowhere"} << QStringList{};
        QTest::newRow("a file is no folder") << QStringList{"f top 5000"} << QStringList{"top"} << QStringList{};
        QTest::newRow("links left out")
            << QStringList{"f top/real.txt 5000", "d elsewhere", "f elsewhere/big 90000", "l top/link.txt real.txt",
                           "l top/folder-link ../elsewhere", "l top/dangling nothing-here"}
            << QStringList{"top"} << QStringList{"real.txt|0|top/real.txt"};
        QTest::newRow("files at their allocated size")
            << QStringList{"f top/written.bin 20000", "s top/sparse.bin 10485760"} << QStringList{"top"}
            << QStringList{"written.bin|0|top/written.bin", "sparse.bin|0|top/sparse.bin"};
        QTest::newRow("a folder sums what lies below it")
            << QStringList{"f top/a/one 30000", "f top/a/b/two 12000", "f top/a/.hidden 80000",
                           "l top/a/link ../../elsewhere", "f elsewhere/x 70000"}
            << QStringList{"top"} << QStringList{"a|1|top/a,top/a/one,top/a/b,top/a/b/two,top/a/.hidden,top/a/link"};
        QTest::newRow("protected home folders at 0 bytes")
            << QStringList{"f Documents/report.pdf 40000", "f Desktop/note.txt 8000", "f Music/song.mp3 30000",
                           "f Pictures/p.jpg 30000", "f Videos/v.mp4 30000", "f Projects/code.c 6000"}
            << QStringList{""}
            << QStringList{"Documents|1|", "Desktop|1|", "Music|1|", "Pictures|1|", "Videos|1|",
                           "Projects|1|Projects,Projects/code.c"};
        QTest::newRow("an application bundle is a folder")
            << QStringList{"f top/Tool.app/Contents/MacOS/tool 50000", "f top/Tool.app/Contents/Info.plist 3000"}
            << QStringList{"top"}
            << QStringList{"Tool.app|1|top/Tool.app,top/Tool.app/Contents,top/Tool.app/Contents/MacOS,"
                           "top/Tool.app/Contents/MacOS/tool,top/Tool.app/Contents/Info.plist"};
        QTest::newRow("two roots, equal names")
            << QStringList{"f one/same.txt 5000", "f two/same.txt 9000"} << QStringList{"one", "two"}
            << QStringList{"same.txt|0|two/same.txt", "same.txt|0|one/same.txt"};
        QTest::newRow("no roots") << QStringList{} << QStringList{} << QStringList{};
    }
    void level()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, roots);
        QFETCH(QStringList, expected);

        FixtureTree tree(home());
        build(tree, layout);
        DarudOrodViewModel vm;
        QList<QUrl> rootUrls;
        for (const QString &r : roots)
            rootUrls.append(QUrl::fromLocalFile(r.isEmpty() ? home() : tree.path(r)));
        vm.setRoots(rootUrls);
        vm.scan();
        if (!roots.isEmpty())
            QCOMPARE(vm.state(), DarudOrodViewModel::State::scanning);
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QVERIFY(vm.errorMessage().isEmpty());

        QList<DiskEntry> got = vm.entries();
        // The home folder also holds what the sandbox's own stores wrote there (their
        // hidden folders); they are not this row's business.
        if (roots == QStringList{""})
            got.removeIf([&](const DiskEntry &e) {
                return e.name.startsWith('.') && !layout.join(' ').contains(" " + e.name + "/");
            });
        QCOMPARE(got.size(), expected.size());
        for (qsizetype i = 1; i < got.size(); ++i)
            QVERIFY(got[i - 1].sizeBytes >= got[i].sizeBytes);
        QSet<QString> ids;
        for (const DiskEntry &e : got) {
            QVERIFY(!ids.contains(e.id));
            ids.insert(e.id);
            QCOMPARE(e.id, e.url.toLocalFile());
            QCOMPARE(e.name, e.url.fileName());
        }
        for (const QString &row : expected) {
            const QStringList p = row.split(QLatin1Char('|'));
            qint64 size = 0;
            QStringList files = p[2].split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &f : files)
                size += allocated(tree.path(f));
            // The entry of that name whose path lies where the first listed file does.
            const auto match = std::find_if(got.begin(), got.end(), [&](const DiskEntry &e) {
                return e.name == p[0] && (files.isEmpty() || tree.path(files.first()).startsWith(e.id));
            });
            QVERIFY2(match != got.end(), qPrintable(row));
            QCOMPARE(match->isDirectory, p[1] == "1");
            QCOMPARE(match->sizeBytes, size);
            got.erase(match);
        }
    }

    // A Linux home: its hidden folders hold the programs' data and are shown, measured
    // like any other; the level adds up to what `du` says of the home, less the protected
    // folders (hidden ones and those below a hidden folder too) and the home's own block.
    void homeAddsUpToDiskUsage()
    {
        FixtureTree tree(home());
        build(tree, {"f .cache/thumbnails/large/a.png 40000", "f .cache/fontconfig/cache-1 9000",
                     "f .config/app/settings.ini 3000", "f .config/.hidden-inside/state 5000",
                     "f .local/share/app/db.sqlite 70000", "f .local/share/keyrings/login.keyring 6000",
                     "f .local/state/app/log 2000", "f .var/app/org.example.Tool/data/big.bin 120000",
                     "f .ollama/models/blobs/sha256-1 200000", "d .ollama/models/manifests",
                     "f .ssh/id_ed25519 4000", "f .bashrc 3000", "f Documents/report.pdf 40000",
                     "f Pictures/p.jpg 30000", "f Projects/Tool.app/Contents/bin 25000", "f Projects/code.c 6000",
                     "l .local/bin/tool ../../Projects/code.c", "s .cache/sparse.img 10485760"});
        // The same model file hard-linked in two places: on disk once.
        QVERIFY(::link(QFile::encodeName(tree.path(".ollama/models/blobs/sha256-1")).constData(),
                       QFile::encodeName(tree.path("Projects/model.bin")).constData())
                == 0);
        const QStringList protectedFolders{"Documents", "Pictures", ".ssh", ".local/share/keyrings"};
        for (const QString &p : protectedFolders)
            QVERIFY2(isProtectedPath(tree.path(p)), qPrintable(p));

        // The sandbox's settings store writes its file into this home at the end of an
        // event-loop turn: let it land first, so that du and the map see the same home.
        QCoreApplication::sendPostedEvents();
        QVERIFY(UserDefaults::standard().synchronize());
        QCoreApplication::processEvents();
        DarudOrodViewModel vm;
        vm.scanHome();
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QVERIFY(UserDefaults::standard().synchronize());
        QCoreApplication::processEvents();
        vm.refresh();
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        const QStringList shown = names(vm.entries());
        for (const char *name : {".cache", ".config", ".local", ".var", ".ollama", ".bashrc", ".ssh", "Projects"})
            QVERIFY2(shown.contains(name), qPrintable(name));
        // Protected folders stay at 0 bytes, the hidden ones too.
        for (const DiskEntry &e : vm.entries())
            if (e.name == ".ssh" || e.name == "Documents" || e.name == "Pictures")
                QCOMPARE(e.sizeBytes, 0);

        // The disk-usage tool's figures, or the same rule computed here where it is missing.
        const QString du = QStandardPaths::findExecutable(QStringLiteral("du"));
        auto usage = [&](const QString &path) -> qint64 {
            if (!du.isEmpty()) {
                QProcess p;
                p.start(du, {"-s", "--block-size=1", path});
                if (!p.waitForFinished(30000) || p.exitCode() != 0)
                    return -1;
                return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\t'), 0, 0).toLongLong();
            }
            qint64 total = 0;
            QSet<QPair<quint64, quint64>> seen;
            QStringList pending{path};
            while (!pending.isEmpty()) {
                const QString at = pending.takeLast();
                struct stat st;
                if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
                    continue;
                const QPair<quint64, quint64> key(st.st_dev, st.st_ino);
                if (st.st_nlink < 2 || S_ISDIR(st.st_mode) || !seen.contains(key))
                    total += qint64(st.st_blocks) * 512;
                seen.insert(key);
                if (S_ISDIR(st.st_mode))
                    for (const QString &n : QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                        pending.append(at + QLatin1Char('/') + n);
            }
            return total;
        };
        qint64 expected = usage(home()) - allocated(home());
        for (const QString &p : protectedFolders)
            expected -= usage(tree.path(p));
        QVERIFY(expected > 500000);
        QCOMPARE(vm.totalBytes(), expected);
    }

    // File names are bytes: a name that is not valid text is listed, measured and opened
    // by its bytes, shown with replacement characters, and never collapses into another
    // entry that shows the same. The level adds up to what `du` says of the folder.
    void namesThatAreNotText()
    {
        FixtureTree tree;
        MadeByBytes cleanUp;
        const QByteArray dl = QFile::encodeName(tree.path("Downloads"));
        QVERIFY(::mkdir(dl.constData(), 0755) == 0);
        struct Made
        {
            QByteArray name;
            qint64 bytes;
        };
        // Latin-1 and stray bytes, an exact name that shows like one of them, a folder.
        QList<Made> made;
        for (const auto &[name, size] : {std::pair<QByteArray, qint64>{"plain.iso", 400000},
                                         {"caf\xe9.iso", 300000},
                                         {"b\xff.bin", 200000},
                                         {"b\xef\xbf\xbd.bin", 100000}}) {
            cleanUp.paths.append(dl + '/' + name);
            const qint64 allocatedBytes = rawFile(dl + '/' + name, size);
            QVERIFY(allocatedBytes > 0);
            made.append({name, allocatedBytes});
        }
        const QByteArray folder = dl + "/Fotos \xfe";
        cleanUp.paths.append(folder);
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        cleanUp.paths.append(folder + "/bild\xe4.jpg");
        const qint64 inside = rawFile(folder + "/bild\xe4.jpg", 250000);
        QVERIFY(inside > 0);
        struct stat st;
        QVERIFY(::lstat(folder.constData(), &st) == 0);
        made.append({"Fotos \xfe", inside + qint64(st.st_blocks) * 512});

        DarudOrodViewModel vm;
        vm.scanFolder(QUrl::fromLocalFile(QFile::decodeName(dl)));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QCOMPARE(vm.entryCount(), int(made.size()));
        QSet<QString> ids;
        for (const DiskEntry &e : vm.entries())
            ids.insert(e.id);
        QCOMPARE(ids.size(), made.size());
        for (const Made &m : made) {
            const QByteArray path = dl + '/' + m.name;
            const auto it = std::find_if(vm.entries().cbegin(), vm.entries().cend(), [&](const DiskEntry &e) {
                return FileSystem::nativePathOfKey(e.id) == path;
            });
            QVERIFY2(it != vm.entries().cend(), m.name.toPercentEncoding().constData());
            QCOMPARE(it->name, QFile::decodeName(m.name));
            QCOMPARE(it->sizeBytes, m.bytes);
        }
        qint64 all = 0;
        for (const Made &m : made)
            all += m.bytes;
        QCOMPARE(vm.totalBytes(), all);
        QVERIFY(::lstat(dl.constData(), &st) == 0);
        if (const qint64 du = duOf(dl); du >= 0)
            QCOMPARE(vm.totalBytes(), du - qint64(st.st_blocks) * 512);

        // The folder opens by its bytes.
        const DiskEntry fotos = *std::find_if(vm.entries().cbegin(), vm.entries().cend(),
                                              [](const DiskEntry &e) { return e.isDirectory; });
        QVERIFY(!fotos.id.startsWith('/'));
        vm.open(fotos);
        QTRY_VERIFY(!vm.isLoadingChildren());
        QCOMPARE(vm.entryCount(), 1);
        QCOMPARE(FileSystem::nativePathOfKey(vm.entries().first().id), folder + "/bild\xe4.jpg");
        QCOMPARE(vm.entries().first().sizeBytes, inside);
        QVERIFY(vm.emptyText().isEmpty());

        // It is never moved by a text that would name another file, or none.
        const DiskEntry picture = vm.entries().first();
        QSignalSpy finished(&vm, &DarudOrodViewModel::trashMoveFinished);
        vm.moveToTrash(picture.id);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(vm.trashNotice().contains(picture.name));
        QVERIFY(::lstat((folder + "/bild\xe4.jpg").constData(), &st) == 0);
        QCOMPARE(vm.entryCount(), 1);
    }

    // A level without entries says why: nothing there, only links (never followed), or
    // a folder that cannot be read, with the size that is known of it.
    void emptyLevelSaysWhy_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("empty") << QStringList{"d top"} << false << "This folder is empty." << "folder";
        QTest::newRow("links that loop")
            << QStringList{"d top", "l top/a b", "l top/b a", "l top/self self"} << false
            << "This folder holds 3 symbolic links and nothing else. Links are not followed, so nothing is counted here."
            << "arrow.triangle.branch";
        QTest::newRow("one link to a folder elsewhere")
            << QStringList{"f elsewhere/big 90000", "l top/to-elsewhere ../elsewhere"} << false
            << "This folder holds 1 symbolic link and nothing else. Links are not followed, so nothing is counted here."
            << "arrow.triangle.branch";
        QTest::newRow("cannot be read")
            << QStringList{"f top/inside.bin 70000", "f top/more/deeper.bin 20000"} << true
            << "This folder can't be read: you have no permission to look inside it. Known size: %1 (the folder "
               "itself; what it holds cannot be measured)."
            << "lock";
    }
    void emptyLevelSaysWhy()
    {
        QFETCH(QStringList, layout);
        QFETCH(bool, locked);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        if (locked && ::geteuid() == 0)
            QSKIP("root reads every folder: run this test as an unprivileged user to see one it cannot read "
                  "(unreadableFolderListsNothing checks the reading as such a user)");
        FixtureTree tree;
        build(tree, layout);
        if (locked) {
            QVERIFY(tree.chmod("top", 0));
            text = text.arg(byteCountText(allocated(tree.path("top"))));
        }
        DarudOrodViewModel vm;
        vm.scanFolder(QUrl::fromLocalFile(tree.path("")));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        const DiskEntry top = *std::find_if(vm.entries().cbegin(), vm.entries().cend(),
                                            [](const DiskEntry &e) { return e.name == "top"; });
        QVERIFY(vm.emptyText().isEmpty());
        QSignalSpy told(&vm, &DarudOrodViewModel::emptyTextChanged);
        vm.open(top);
        QTRY_VERIFY(!vm.isLoadingChildren());
        QVERIFY(vm.entries().isEmpty());
        QTRY_COMPARE(vm.emptyText(), text);
        QCOMPARE(vm.emptySymbol(), symbol);
        QVERIFY(!told.isEmpty());
        if (locked)
            QVERIFY(tree.chmod("top", 0755));

        // Back up a level: entries again, no note.
        vm.goToTop();
        QVERIFY(vm.emptyText().isEmpty());
    }

    // Root reads everything, so the unreadable folder is listed as an unprivileged user.
    void unreadableFolderListsNothing()
    {
        FixtureTree tree;
        tree.sizedFile("locked/inside.bin", 9000);
        QVERIFY(tree.chmod("locked", 0700));
        QVERIFY(tree.chmod("", 0755));
        const QString locked = tree.path("locked");
        if (::geteuid() != 0) {
            // The folder is this user's own: only mode 000 keeps its owner out.
            QVERIFY(tree.chmod("locked", 0));
            DarudOrodViewModel vm;
            vm.scanFolder(QUrl::fromLocalFile(locked));
            QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
            const bool listedNothing = vm.entries().isEmpty();
            QTRY_VERIFY(vm.emptyText().startsWith(QStringLiteral("This folder can't be read")));
            QVERIFY(tree.chmod("locked", 0700));
            QVERIFY(listedNothing);
            return;
        }
        const qint64 seen = runAsNobody([&] { return qint64(DarudOrodViewModel::children(locked).size()); });
        if (seen < 0)
            QSKIP("no unprivileged user to list as");
        QCOMPARE(seen, 0);
        // And the reason the level is empty, read as that user: it cannot be read, and all
        // that is known is the folder's own size.
        QVERIFY(tree.chmod("locked", 0));
        const qint64 note = runAsNobody([&] {
            const auto n = DarudOrodViewModel::describeFolder(QFile::encodeName(locked));
            return n.kind == DarudOrodViewModel::FolderNote::Kind::unreadable ? n.knownBytes : -2;
        });
        QVERIFY(tree.chmod("locked", 0700));
        QCOMPARE(note, allocated(locked));
    }

    // Drill-down, breadcrumbs and the cache, on a real tree.
    void navigation()
    {
        FixtureTree tree(home());
        build(tree, {"f top/big/inner/deep.bin 60000", "f top/big/file.txt 8000", "f top/small/s.txt 9000",
                     "f top/loose.txt 2000"});
        DarudOrodViewModel vm;
        vm.scanFolder(QUrl::fromLocalFile(tree.path("top")));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QCOMPARE(names(vm.entries()), (QStringList{"big", "small", "loose.txt"}));
        const QList<DiskEntry> top = vm.entries();

        // A file opens nothing.
        vm.open(top[2]);
        QVERIFY(vm.breadcrumbs().isEmpty());
        QCOMPARE(vm.entries(), top);

        // A folder not measured yet: breadcrumb at once, previous level kept while measuring.
        vm.open(top[0]);
        QCOMPARE(vm.breadcrumbs().size(), 1);
        QVERIFY(vm.isLoadingChildren());
        QCOMPARE(vm.entries(), top);
        QCOMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QTRY_VERIFY(!vm.isLoadingChildren());
        QCOMPARE(names(vm.entries()), (QStringList{"inner", "file.txt"}));
        QCOMPARE(vm.currentTitle(), QStringLiteral("big"));

        const DiskEntry inner = vm.entries()[0];
        vm.open(inner);
        QTRY_VERIFY(!vm.isLoadingChildren());
        QCOMPARE(names(vm.entries()), QStringList{"deep.bin"});
        QCOMPARE(vm.breadcrumbs().size(), 2);

        // Past the end: nothing; the last crumb: kept, shown from the cache.
        vm.goToBreadcrumb(2);
        QCOMPARE(vm.breadcrumbs().size(), 2);
        vm.goToBreadcrumb(1);
        QCOMPARE(vm.breadcrumbs().size(), 2);
        QVERIFY(!vm.isLoadingChildren());
        vm.goToBreadcrumb(0);
        QCOMPARE(vm.breadcrumbs().size(), 1);
        QVERIFY(!vm.isLoadingChildren());
        QCOMPARE(names(vm.entries()), (QStringList{"inner", "file.txt"}));

        // Up to the top without measuring, even when the disk changed meanwhile.
        tree.sizedFile("top/new-big.bin", 900000);
        vm.goToTop();
        QCOMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QVERIFY(vm.breadcrumbs().isEmpty());
        QCOMPARE(vm.entries(), top);
        QVERIFY(vm.isCached(tree.path("top/big")));

        // refresh at the top measures again and forgets every cached folder.
        vm.refresh();
        QCOMPARE(vm.state(), DarudOrodViewModel::State::scanning);
        QVERIFY(!vm.isCached(tree.path("top/big")));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QCOMPARE(vm.entries().first().name, QStringLiteral("new-big.bin"));

        // refresh below the top measures that folder only.
        const DiskEntry big = vm.entries()[1];
        QCOMPARE(big.name, QStringLiteral("big"));
        vm.open(big);
        QTRY_VERIFY(!vm.isLoadingChildren());
        tree.sizedFile("top/big/added.bin", 200000);
        vm.refresh();
        QCOMPARE(vm.state(), DarudOrodViewModel::State::scanning);
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QCOMPARE(vm.entries().first().name, QStringLiteral("added.bin"));
        QCOMPARE(vm.breadcrumbs().size(), 1);
    }

    // A drill-down that ends after the user moved elsewhere is cached but not shown.
    void lateDrillDownIsCachedNotShown()
    {
        ScriptedLister script;
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile("/x"));
        const QList<DiskEntry> top{entry("a", 300), entry("b", 200)};
        script.finish(0, top);
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);

        vm.open(top[0]);
        QVERIFY(vm.isLoadingChildren());
        vm.goToTop(); // from the cache
        QCOMPARE(vm.entries(), top);
        script.finish(1, {entry("inside", 10, false, "/x/a")});
        QTRY_VERIFY(!vm.isLoadingChildren());
        QCOMPARE(vm.entries(), top);
        QVERIFY(vm.cached("/x/a").has_value());
        QCOMPARE(vm.cached("/x/a")->size(), 1);

        // Opening it now shows the cached level at once.
        vm.open(top[0]);
        QVERIFY(!vm.isLoadingChildren());
        QCOMPARE(names(vm.entries()), QStringList{"inside"});
    }

    // Overlapping scans and reloads: only the newest publishes, whatever ends last.
    void newestScanWins()
    {
        ScriptedLister script;
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile("/old"));
        vm.scanFolder(QUrl::fromLocalFile("/new"));
        QCOMPARE(script.pending.size(), 2);
        script.finish(1, {entry("fresh", 5, true, "/new")});
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        script.finish(0, {entry("stale", 9, true, "/old")});
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(names(vm.entries()), QStringList{"fresh"});
        QVERIFY(!vm.isCached("/old"));

        // A reload overtaken by a scan publishes nothing either; the state waits for the scan.
        vm.open(vm.entries()[0]);
        script.finish(2, {entry("level", 1, true, "/new/fresh")});
        QTRY_VERIFY(!vm.isLoadingChildren());
        vm.refresh(); // reload of /new/fresh
        vm.goToTop();  // from the cache, no scan
        vm.setBreadcrumbs({});
        vm.scan();
        QCOMPARE(script.pending.size(), 5);
        script.finish(3, {entry("reloaded", 1, true, "/new/fresh")});
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(vm.state(), DarudOrodViewModel::State::scanning);
        script.finish(4, {entry("rescanned", 2, true, "/new")});
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QCOMPARE(names(vm.entries()), QStringList{"rescanned"});
        QVERIFY(!vm.isCached("/new/fresh"));
    }

    void goToTopWithNothingCachedScans()
    {
        ScriptedLister script;
        DarudOrodViewModel vm(script.lister());
        vm.setRoots({QUrl::fromLocalFile("/x")});
        vm.goToTop();
        QCOMPARE(vm.state(), DarudOrodViewModel::State::scanning);
        QCOMPARE(script.pending.size(), 1);
    }

    void assistantSummary_data()
    {
        QTest::addColumn<QList<DiskEntry>>("entries");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("first");

        QList<DiskEntry> sixty;
        for (int i = 0; i < 60; ++i)
            sixty.append(entry(QStringLiteral("item%1").arg(i), 1000 * (60 - i)));
        QTest::newRow("60 entries, 50 lines") << sixty << 50 << QStringLiteral("item0 \u2014 60 KB");
        QTest::newRow("0 bytes") << QList<DiskEntry>{entry("empty", 0)} << 1 << QStringLiteral("empty \u2014 0 KB");
        QTest::newRow("none") << QList<DiskEntry>{} << 0 << QString();
    }
    void assistantSummary()
    {
        QFETCH(QList<DiskEntry>, entries);
        QFETCH(int, lines);
        QFETCH(QString, first);
        ScriptedLister script;
        DarudOrodViewModel vm(script.lister());
        vm.scanFolder(QUrl::fromLocalFile("/x"));
        script.finish(0, entries);
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        const QString text = vm.assistantSummary();
        QCOMPARE(text.isEmpty() ? 0 : int(text.split(QLatin1Char('\n')).size()), lines);
        QCOMPARE(text.section(QLatin1Char('\n'), 0, 0), first);
        QVERIFY(!text.endsWith(QLatin1Char('\n')));
    }

    void demoMode()
    {
        FakeTimers timers;
        UserDefaults::standard().setBool("demo.mode", true);
        UserDefaults::standard().setString("demo.scene", "video-space");
        ScriptedLister script;
        DarudOrodViewModel vm(script.lister(), {demoHomeURL(), &demoDiskEntries});
        QCOMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QCOMPARE(vm.roots(), QList<QUrl>{demoHomeURL()});
        QCOMPARE(vm.entries(), demoDiskEntries(0));
        QCOMPARE(vm.entries().size(), 10);
        QCOMPARE(vm.entries().last().name, QStringLiteral("Archive.zip"));
        QVERIFY(!vm.entries().last().isDirectory);

        timers.advance(2499);
        QCOMPARE(vm.entries().size(), 10);
        timers.advance(1);
        QCOMPARE(vm.entries(), demoDiskEntries(1));
        timers.advance(4500);
        QCOMPARE(vm.entries(), demoDiskEntries(2));
        QCOMPARE(timers.pendingCount(), 0);
        QCOMPARE(vm.entries().size(), 6);
        QVERIFY(vm.breadcrumbs().isEmpty());

        // A scan shows the home level; nothing is measured in demo mode.
        vm.scan();
        QCOMPARE(vm.entries(), demoDiskEntries(0));
        QCOMPARE(vm.state(), DarudOrodViewModel::State::ready);
        // refresh below the top: the sample list by breadcrumb count.
        vm.setBreadcrumbs({vm.entries()[0]});
        vm.refresh();
        QCOMPARE(vm.entries(), demoDiskEntries(1));
        vm.setBreadcrumbs({vm.entries()[0], vm.entries()[1]});
        vm.refresh();
        QCOMPARE(vm.entries(), demoDiskEntries(2));
        vm.setBreadcrumbs({vm.entries()[0], vm.entries()[1], vm.entries()[2]});
        vm.refresh();
        QCOMPARE(vm.entries(), demoDiskEntries(2));
        QVERIFY(script.pending.isEmpty());
        UserDefaults::standard().remove("demo.mode");
        UserDefaults::standard().remove("demo.scene");
    }

    // Without the scene, demo mode shows the home level and never changes it by itself.
    void demoWithoutSceneStays()
    {
        FakeTimers timers;
        UserDefaults::standard().setBool("demo.mode", true);
        DarudOrodViewModel vm(DarudOrodViewModel::Lister{}, {demoHomeURL(), &demoDiskEntries});
        QCOMPARE(timers.pendingCount(), 0);
        timers.advance(10'000);
        QCOMPARE(vm.entries(), demoDiskEntries(0));
        UserDefaults::standard().remove("demo.mode");
    }

    void rootTitles()
    {
        DarudOrodViewModel vm;
        QCOMPARE(vm.rootTitle(), QStringLiteral("\u2026"));
        vm.setRoots({QUrl::fromLocalFile(home())});
        QCOMPARE(vm.rootTitle(), QStringLiteral("Home"));
        vm.setRoots({QUrl::fromLocalFile("/media/user/USB STICK")});
        QCOMPARE(vm.rootTitle(), QStringLiteral("USB STICK"));
        vm.setRoots({QUrl::fromLocalFile("/a"), QUrl::fromLocalFile("/b"), QUrl::fromLocalFile("/c")});
        QCOMPARE(vm.rootTitle(), QStringLiteral("3 folders"));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        QCOMPARE(vm.rootTitle(), QStringLiteral("3 Ordner"));
    }

    // Every measured file is reported to the scan activity.
    void measuringReportsActivity()
    {
        FixtureTree tree(home());
        build(tree, {"f top/a/one 5000"});
        ScanActivity::resetShared();
        DarudOrodViewModel vm;
        vm.scanFolder(QUrl::fromLocalFile(tree.path("top")));
        QTRY_COMPARE(vm.state(), DarudOrodViewModel::State::ready);
        QTRY_VERIFY(!ScanActivity::shared().recent().isEmpty());
    }
};

BRINMOOR_TEST_MAIN(TestDarudOrodModel)
#include "tst_darud_orod_model.moc"
