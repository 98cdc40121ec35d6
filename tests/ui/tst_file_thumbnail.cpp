/*
 * Checks that a thumbnail comes from the desktop's thumbnail cache when the entry there is
 * current, and otherwise from the picture file itself. The helpers paint pictures in known
 * colours, so that a single pixel tells which source was read or how the picture was cropped.
 * Cache entries are assembled by hand and stored at the path the loader itself computes. The first
 * tests call the loader directly; the last two go through the QML view, where the picture arrives
 * later and has to be waited for.
 */
#include "FixtureTree.h"
#include "QmlHarness.h"
#include "TestMain.h"
#include "TestTime.h"

#include "platform/Folders.h"
#include "ui/ThumbnailImage.h"
#include "ui/ThumbnailLoader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtEndian>
#include <QPainter>
#include <sys/stat.h>

namespace {

// A picture in three vertical bands: red | green | blue.
QImage bands(int width, int height)
{
    // A new QImage holds uninitialised pixels, so the bands must cover it all. The middle one
    // takes what the division leaves over: a width of 100 gives 33, 34 and 33.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 3, height, Qt::red);
    p.fillRect(width / 3, 0, width - 2 * (width / 3), height, Qt::green);
    p.fillRect(width - width / 3, 0, width / 3, height, Qt::blue);
    return image;
}

QImage solid(int edge, QColor color)
{
    QImage image(edge, edge, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

qint64 mtimeOf(const QString &path)
{
    // lstat describes a symbolic link itself, not its target. The time is in whole seconds, as
    // Thumb::MTime expects.
    struct stat st{};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mtime;
}

quint32 crc32(const QByteArray &data)
{
    quint32 c = 0xffffffffu;
    for (unsigned char ch : data) {
        c ^= ch;
        // The subtraction gives all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xffffffffu;
}

// Writes a cache entry the way thumbnailers do: a PNG whose tEXt chunks (right after
// the header) hold Thumb::URI and Thumb::MTime.
void writeCacheEntry(const QString &file, const QString &flavour, const QImage &image, qint64 mtime)
{
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        // A failed check returns from this helper only; the calling test carries on with the
        // failure recorded.
        QVERIFY(image.save(&b, "PNG"));
    }
    const QString absolute = QFileInfo(file).absoluteFilePath();
    // The header chunk is 4 bytes of length, 4 of type, 13 of data and 4 of checksum, which makes
    // 25. PNG wants it first, so offset 33 is the earliest place for the text chunks.
    QByteArray out = png.left(8 + 25); // signature and the IHDR chunk
    const QList<QPair<QByteArray, QByteArray>> texts{
        {"Thumb::URI", ThumbnailLoader::fileUri(absolute).toUtf8()}, {"Thumb::MTime", QByteArray::number(mtime)}};
    for (const auto &[key, value] : texts) {
        // A zero byte separates keyword and text. The length field counts this data alone, while
        // the checksum also covers the type: a ten-digit time gives 12 + 1 + 10 = 23 bytes of
        // length and 27 under the checksum.
        const QByteArray data = key + '\0' + value;
        const QByteArray chunk = "tEXt" + data;
        char bytes[4];
        qToBigEndian<quint32>(quint32(data.size()), bytes);
        out.append(bytes, 4);
        out += chunk;
        qToBigEndian<quint32>(crc32(chunk), bytes);
        out.append(bytes, 4);
    }
    out += png.mid(8 + 25);
    const QString target = ThumbnailLoader::cachePath(absolute, flavour);
    // QFile does not create missing folders, so the flavour's folder is made before the file is
    // opened.
    QDir().mkpath(QFileInfo(target).path());
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(out);
}

QColor centre(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestFileThumbnail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { TestSandbox::current()->reset(); }

    void cachePathFollowsTheFreedesktopLayout()
    {
        // The space and the umlaut show that the URI is percent-encoded from UTF-8 before it is
        // hashed; hashing the plain path would give another file name.
        const QString path = QStringLiteral("/home/ada/My Pictures/ä.png");
        QCOMPARE(ThumbnailLoader::fileUri(path), QStringLiteral("file:///home/ada/My%20Pictures/%C3%A4.png"));
        const QString expected = Folders::cacheHome() + "/thumbnails/normal/"
                                 + QCryptographicHash::hash("file:///home/ada/My%20Pictures/%C3%A4.png",
                                                            QCryptographicHash::Md5).toHex()
                                 + ".png";
        QCOMPARE(ThumbnailLoader::cachePath(path, "normal"), expected);
    }

    void cacheEntryUsedOnlyWhenTheTimeMatches()
    {
        FixtureTree tree;
        const QString file = tree.path("photo.png");
        // The bands contain no magenta: a magenta centre can only come from the cache entry, a
        // green one only from the file.
        QVERIFY(bands(90, 90).save(file));
        const qint64 mtime = mtimeOf(file);

        writeCacheEntry(file, "normal", solid(128, Qt::magenta), mtime);
        QCOMPARE(centre(ThumbnailLoader::load(file, 64)), QColor(Qt::magenta));

        // The file changed since: the cache entry is stale, the file itself is read.
        writeCacheEntry(file, "normal", solid(128, Qt::magenta), mtime - 10);
        const QImage fresh = ThumbnailLoader::load(file, 64);
        QCOMPARE(centre(fresh), QColor(Qt::green));
    }

    void largeFlavourForLargeRequests()
    {
        FixtureTree tree;
        // The file cannot be decoded as a picture, so whatever image comes back was read from the
        // cache, and its colour names the flavour. A request for 400 is answered from the
        // 256-pixel entry although that is smaller.
        const QString file = tree.file("report.pdf", "%PDF-1.4 not a picture");
        writeCacheEntry(file, "normal", solid(128, Qt::yellow), mtimeOf(file));
        writeCacheEntry(file, "large", solid(256, Qt::cyan), mtimeOf(file));
        QCOMPARE(centre(ThumbnailLoader::load(file, 64)), QColor(Qt::yellow));
        QCOMPARE(centre(ThumbnailLoader::load(file, 400)), QColor(Qt::cyan));
        // Without a cache entry a document has no thumbnail.
        QFile::remove(ThumbnailLoader::cachePath(file, "normal"));
        // Both flavours are removed so that neither can answer the request.
        QFile::remove(ThumbnailLoader::cachePath(file, "large"));
        QVERIFY(ThumbnailLoader::load(file, 64).isNull());
    }

    void pictureScaledToCoverTheSquare()
    {
        FixtureTree tree;
        const QString file = tree.path("wide.png");
        QVERIFY(bands(600, 150).save(file));
        const QImage image = ThumbnailLoader::load(file, 64);
        // Scaling 150 down to 64 takes the width from 600 to 600 * 64 / 150 = 256.
        QCOMPARE(image.size(), QSize(256, 64)); // shorter side 64, aspect kept
        const QString small = tree.path("small.png");
        QVERIFY(bands(30, 20).save(small));
        QCOMPARE(ThumbnailLoader::load(small, 64).size(), QSize(30, 20)); // never enlarged
    }

    void nothingForWhatIsNoPicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("text file") << "text";
        QTest::newRow("corrupt png") << "corrupt";
        QTest::newRow("truncated header") << "truncated";
        QTest::newRow("symbolic link to a picture") << "symlink";
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("empty path") << "empty";
    }
    void nothingForWhatIsNoPicture()
    {
        QFETCH(QString, kind);
        FixtureTree tree;
        QVERIFY(bands(60, 60).save(tree.path("real.png")));
        // The picture is encoded in memory so that it can be cut short. The first 16 bytes hold
        // the signature and the start of the header chunk; 40 bytes hold the whole header chunk,
        // which ends at 33, and 7 bytes more.
        QByteArray png;
        {
            QBuffer b(&png);
            b.open(QIODevice::WriteOnly);
            bands(60, 60).save(&b, "PNG");
        }
        // The "empty" row matches no branch below and leaves this path empty. The link, the FIFO
        // and the folder have names ending in .png, so a loader that went by the name alone would
        // take them for pictures.
        QString path;
        if (kind == "missing")
            path = tree.path("nope.png");
        else if (kind == "text")
            path = tree.file("notes.txt", "just words\n");
        else if (kind == "corrupt") // a real signature, then noise
            path = tree.file("broken.png", png.left(16) + QByteArray(4000, '\x5a'));
        else if (kind == "truncated")
            path = tree.file("short.png", png.left(40));
        else if (kind == "symlink")
            path = tree.symlink("link.png", tree.path("real.png"));
        else if (kind == "fifo")
            path = tree.fifo("pipe.png");
        else if (kind == "folder")
            path = tree.folder("album.png");
        // Opening a FIFO for reading normally waits for a writer, and here none comes.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(ThumbnailLoader::load(path, 64).isNull());
        QVERIFY(timer.elapsed() < timeLimit(5000)); // a FIFO never blocks the reader
    }

    // The view: the document symbol until a thumbnail arrives, then the picture cropped
    // to its square (not letterboxed), with rounded corners.
    void viewShowsPictureOrSymbol()
    {
        FixtureTree tree;
        const QString wide = tree.path("wide.png");
        QVERIFY(bands(300, 100).save(wide));

        QmlHarness qml;
        QQuickItem *view = qml.create("FileThumbnail", {{"path", wide}, {"size", 32}});
        QVERIFY2(view, qPrintable(qml.report()));
        auto *image = view->findChild<ThumbnailImage *>("thumbnail");
        QVERIFY(image);
        // The view asks for twice its own edge of 32.
        QCOMPARE(image->requestedEdge(), 64);
        QTRY_VERIFY(view->property("hasThumbnail").toBool());
        QVERIFY(!view->findChild<QQuickItem *>("placeholder")->isVisible());
        const QImage shot = qml.screenshot(view, "file-thumbnail-wide");
        QCOMPARE(shot.size(), QSize(32, 32));
        // Cropped to fill: the centre band covers the whole width, no red or blue bands.
        QCOMPARE(shot.pixelColor(2, 16), QColor(Qt::green));
        // Scaled to cover the square, 300 x 100 becomes 96 x 32 with bands 32 wide, so the centre
        // crop is just the green band. Columns 2 and 29 lie near both sides, where a letterboxed
        // or stretched picture would not be green.
        QCOMPARE(shot.pixelColor(29, 16), QColor(Qt::green));
        QVERIFY(shot.pixelColor(0, 0) != QColor(Qt::green)); // rounded corner

        QmlHarness other;
        QQuickItem *none = other.create("FileThumbnail", {{"path", tree.path("missing.bin")}, {"size", 32}});
        QVERIFY(none);
        // hasThumbnail is also false while loading, so the test waits for the end of the load
        // before it looks.
        QTRY_VERIFY(!none->findChild<ThumbnailImage *>("thumbnail")->loading());
        QVERIFY(!none->property("hasThumbnail").toBool());
        QVERIFY(none->findChild<QQuickItem *>("placeholder")->isVisible());
        QVERIFY2(qml.clean() && other.clean(), qPrintable(qml.report() + other.report()));
    }

    // A view given another file drops the old picture at once and shows the new one.
    void newPathReplacesThePicture()
    {
        FixtureTree tree;
        QVERIFY(solid(80, Qt::red).save(tree.path("a.png")));
        QVERIFY(solid(80, Qt::blue).save(tree.path("b.png")));
        QmlHarness qml;
        QQuickItem *view = qml.create("FileThumbnail", {{"path", tree.path("a.png")}, {"size", 32}});
        auto *image = view->findChild<ThumbnailImage *>("thumbnail");
        QTRY_VERIFY(image->ready());
        QCOMPARE(centre(image->image()), QColor(Qt::red));
        view->setProperty("path", tree.path("b.png"));
        // Checked before the event loop runs again, so the old picture must go while the property
        // is being set. If it stayed, the wait below would succeed at once on the red picture.
        QVERIFY(!image->ready());
        QTRY_VERIFY(image->ready());
        QCOMPARE(centre(image->image()), QColor(Qt::blue));
    }
};

BRINMOOR_TEST_MAIN(TestFileThumbnail)
#include "tst_file_thumbnail.moc"
