// Names that are bytes rather than text: a name that is not valid in the file-name
// encoding must never be listed or acted on by path, and must never be mistaken for
// its look-alike twin whose text it would decode to.
#include "HomeOnlyTrashBin.h"
#include "TestMain.h"

#include "FakeMountTable.h"
#include "engine/FileScanner.h"
#include "engine/TrashUsage.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"

#include <QDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files made under names the text-based removal of the sandbox cannot reach.
QList<QByteArray> made;

// Writes `size` real bytes (or a sparse file of that logical size) under a byte path.
bool writeFile(const QByteArray &path, qint64 size, bool sparse = false)
{
    made.append(path);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = true;
    if (sparse) {
        ok = ::ftruncate(fd, off_t(size)) == 0;
    } else {
        const QByteArray chunk(4096, 'x');
        for (qint64 left = size; ok && left > 0; left -= chunk.size())
            ok = ::write(fd, chunk.constData(), size_t(std::min<qint64>(left, chunk.size()))) > 0;
    }
    ::fsync(fd);
    ::close(fd);
    return ok;
}

qint64 allocatedOf(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : -1;
}

const QByteArray invalidTwin = "app\xff";            // decodes to "app\uFFFD"
const QByteArray realReplacement = "app\xef\xbf\xbd"; // the real "app\uFFFD"
const QByteArray invalidOnly = "only\xfe";          // no twin at all

} // namespace

class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        Service<MountTable>::set(std::make_unique<FakeMountTable>());
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
    }
    void cleanup()
    {
        for (const QByteArray &path : std::as_const(made))
            ::unlink(path.constData());
        made.clear();
        Service<MountTable>::set(nullptr);
        Service<TrashBin>::set(nullptr);
    }

    void exactDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exact");
        QTest::newRow("ascii") << QByteArray("report.txt") << true;
        QTest::newRow("valid multi-byte") << QByteArray("caf\xc3\xa9") << true;
        QTest::newRow("real replacement character") << realReplacement << true;
        QTest::newRow("stray byte") << invalidTwin << false;
        QTest::newRow("cut sequence") << QByteArray("caf\xc3") << false;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf") << false;
        QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80") << false;
    }
    void exactDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exact);
        const auto text = FileSystem::decodeExactly(bytes.constData(), size_t(bytes.size()));
        QCOMPARE(text.has_value(), exact);
        if (exact)
            QCOMPARE(QFile::encodeName(*text), bytes);
    }

    // The three names side by side in a folder the junk scan lists, and in a large-file
    // search: only the real U+FFFD name is listed, with its own size; the other two
    // still count in the size of their folder, measured through descriptors.
    void twinsAreNeverConfused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("suffix");
        QTest::addColumn<QString>("category"); // empty: the large-file search
        QTest::newRow("caches") << "Library/Caches" << QByteArray() << "userCache";
        QTest::newRow("downloads") << "Downloads" << QByteArray(".pkg") << "dmgInstallers";
        QTest::newRow("large files") << "Projects/renders" << QByteArray(".mov") << QString();
    }
    void twinsAreNeverConfused()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, suffix);
        QFETCH(QString, category);
        const bool largeFileSearch = category.isEmpty();
        const QString folderPath = Folders::home() + '/' + folder;
        QVERIFY(QDir().mkpath(folderPath));
        const QByteArray base = QFile::encodeName(folderPath) + '/';
        // The invalid twin is by far the largest: listed under the twin's text, its
        // size would show under the wrong file.
        const qint64 bigSize = largeFileSearch ? 60LL * 1024 * 1024 : 64 * 1024;
        const qint64 smallSize = largeFileSearch ? 1024 : 4096;
        QVERIFY(writeFile(base + invalidTwin + suffix, bigSize, largeFileSearch));
        QVERIFY(writeFile(base + realReplacement + suffix, smallSize, largeFileSearch));
        QVERIFY(writeFile(base + invalidOnly + suffix, 8192, largeFileSearch));

        const QString expectedPath = folderPath + '/' + QFile::decodeName(realReplacement + suffix);
        QCOMPARE(QFile::encodeName(expectedPath), base + realReplacement + suffix);

        if (largeFileSearch) {
            const QList<FoundFile> found = FileScanner::largeFiles(folderPath, 1000, std::nullopt, 10);
            QCOMPARE(found.size(), 1);
            QCOMPARE(found.first().path, expectedPath);
            QCOMPARE(found.first().sizeBytes, smallSize);
            QCOMPARE(found.first().name, QFile::decodeName(realReplacement + suffix));
            return;
        }

        const QList<ScanItem> items = FileScanner::scanBlocking(std::nullopt, 2);
        QList<ScanItem> here;
        for (const ScanItem &item : items) {
            if (item.path.startsWith(folderPath + '/'))
                here.append(item);
        }
        QCOMPARE(here.size(), 1);
        QCOMPARE(here.first().category.rawValue(), category);
        QCOMPARE(here.first().path, expectedPath);
        QCOMPARE(here.first().sizeBytes, allocatedOf(base + realReplacement + suffix));

        // Every byte counts in the folder's own size.
        const qint64 all = allocatedOf(base + invalidTwin + suffix) + allocatedOf(base + realReplacement + suffix)
                           + allocatedOf(base + invalidOnly + suffix);
        QCOMPARE(FileScanner::allocatedSize(folderPath), all);
    }

    // The Trash's usage and emptying measure each entry by its own bytes.
    void trashMeasuresEachEntryAsItself()
    {
        const QString files = Folders::appSupport() + "/Trash/files";
        QVERIFY(QDir().mkpath(files));
        QVERIFY(QDir().mkpath(Folders::appSupport() + "/Trash/info"));
        const QByteArray base = QFile::encodeName(files) + '/';
        QVERIFY(writeFile(base + invalidTwin, 64 * 1024));
        QVERIFY(writeFile(base + realReplacement, 4096));
        const qint64 all = allocatedOf(base + invalidTwin) + allocatedOf(base + realReplacement);
        const TrashUsage usage = trashUsage();
        QCOMPARE(usage.items, 2);
        QCOMPARE(usage.bytes, all);
        const EmptyTrashResult result = emptyTrash();
        QVERIFY(result.success);
        QCOMPARE(result.freed, all);
        QVERIFY(allocatedOf(base + invalidTwin) < 0);
        QVERIFY(allocatedOf(base + realReplacement) < 0);
    }
};

BRINMOOR_TEST_MAIN(TestFileNames)
#include "tst_file_names.moc"
