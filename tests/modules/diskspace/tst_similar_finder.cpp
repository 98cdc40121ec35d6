/*
 * Tests SimilarFileFinder from the inside out: first the 64-bit difference hash of an image, then
 * the clustering of hashes and the order of groups, and last whole searches over files on disk.
 * The helpers build images whose hash can be worked out by hand and encode them to bytes, which
 * FixtureTree writes to files for find() to read. Each expected group follows from two facts:
 * which files are read, and by how many bits their hashes differ. The sandbox is reset before
 * every test, so no test relies on files left by another.
 */
#include "FixtureTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "modules/diskspace/duplicates/SimilarFileFinder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A new QImage holds uninitialised pixels, hence the fill. RGB32 keeps no transparency, so a
// translucent colour needs an alpha format passed in.
QImage flat(int w, int h, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// Columns alternating white and black, white first.
QImage stripes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

QImage gradient(int w, int h, bool brightFirst)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Dividing by w - 1 makes the last column reach the end of the range, so w must be at
            // least 2. With w = 900, column 0 gives 0 or 255, column 450 gives 127 or 128, and
            // column 899 gives 255 or 0.
            const int v = brightFirst ? 255 - x * 255 / (w - 1) : x * 255 / (w - 1);
            image.setPixel(x, y, qRgb(v, v, v));
        }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PNG padded with trailing bytes (which decoders ignore) to exactly `size` bytes.
QByteArray paddedPng(const QImage &image, qint64 size)
{
    QByteArray bytes = encoded(image, "PNG");
    // The padding length must not be negative, so `size` has to be at least the size of the
    // encoded image.
    bytes.append(QByteArray(size - bytes.size(), '\0'));
    return bytes;
}

// An animated GIF of 9 × 8 pixels: its frames as palette indices (0 black, 1 white).
// Codes stay 3 bits wide: a clear code before every two pixels.
QByteArray animatedGif(const QList<QList<int>> &frames)
{
    QByteArray out("GIF89a");
    // GIF stores 16-bit numbers with the low byte first.
    auto le16 = [&out](int v) { out.append(char(v & 0xff)).append(char(v >> 8)); };
    le16(9);
    le16(8);
    out.append(char(0x81)).append(char(0)).append(char(0)); // table of 4 colours
    out.append(QByteArray::fromHex("000000ffffff000000000000"));
    out.append(QByteArray::fromHex("21ff0b4e45545343415045322e300301000000")); // loop
    for (const auto &pixels : frames) {
        out.append(QByteArray::fromHex("21f904000a000000")); // 0.1 s, no transparency
        out.append(char(0x2c));
        le16(0);
        le16(0);
        le16(9);
        le16(8);
        out.append(char(0));
        out.append(char(2)); // minimum code size
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        // Packs 3-bit codes from the lowest bit up, as GIF's LZW data requires, and moves out a
        // byte whenever 8 bits are ready. Clear, white, black is 4, 1, 0: acc becomes 4 + (1 << 3)
        // = 12 with 9 bits held, so byte 12 goes out and one bit waits.
        auto put = [&](int code) {
            acc |= quint32(code) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        // With a minimum code size of 2, code 4 clears the table and 5 ends the data, so new
        // entries start at 6. The second pixel after a clear adds entry 6; a third would add 7,
        // fill the 3-bit range and widen the codes to 4 bits.
        for (qsizetype i = 0; i < pixels.size(); ++i) {
            if (i % 2 == 0)
                put(4);
            put(pixels[i]);
        }
        put(5);
        // The last byte is rarely full. 72 pixels take 36 clears, 72 colours and one end code: 109
        // codes or 327 bits, which is 40 whole bytes and 7 bits left over.
        if (bits > 0)
            data.append(char(acc & 0xff));
        // Image data travels in blocks led by a length byte, so none may exceed 255. The 41 bytes
        // of a full frame fit in one; the zero length written after the loop ends the frame's
        // data.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out.append(char(block.size())).append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}

// Sorted, so that a comparison does not depend on the order of files within a group. Capitals sort
// before small letters, which is why "Upper.JPG" leads its expected list.
QStringList names(const SimilarFileFinder::Group &g)
{
    QStringList out;
    for (const auto &f : g.files)
        out << f.name;
    out.sort();
    return out;
}

// Files are named by the tag and their position, such as "tie0" and "tie1", so a test can tell
// which group it sees after sorting. Only ids, names and sizes are set.
SimilarFileFinder::Group groupOf(std::initializer_list<qint64> sizes, const QString &tag)
{
    SimilarFileFinder::Group g;
    g.id = QUuid::createUuid();
    int i = 0;
    for (qint64 s : sizes) {
        DuplicateFile f;
        f.id = QUuid::createUuid();
        f.name = tag + QString::number(i++);
        f.sizeBytes = s;
        g.files << f;
    }
    return g;
}

} // namespace

class TestSimilarFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and again before every data row.
    void init() { TestSandbox::current()->reset(); }

    void hashOfPixels_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<quint64>("hash");
        QTest::newRow("flat red, wide") << flat(640, 90, Qt::red) << quint64(0);
        QTest::newRow("flat blue, tiny") << flat(3, 2, Qt::blue) << quint64(0);
        QTest::newRow("flat, half transparent") << flat(50, 50, QColor(10, 200, 30, 128), QImage::Format_ARGB32)
                                                << quint64(0);
        // Nine columns give eight neighbouring pairs per row, and eight rows give 64 bits. A bit
        // is set where the left pixel is brighter than the right: white-black gives 1 and
        // black-white gives 0. Each row thus becomes 0x55, which fits the first pair taking the
        // lowest bit.
        QTest::newRow("stripes at hash size") << stripes(9, 8) << quint64(0x5555555555555555ULL);
        // Scaled down, each column is darker than the one before, so all 64 bits are set. Equal or
        // rising brightness sets none, so the reverse gradient shares the hash 0 with the flat
        // images.
        QTest::newRow("bright to dark") << gradient(900, 80, true) << ~quint64(0);
        QTest::newRow("dark to bright") << gradient(900, 80, false) << quint64(0);
    }
    void hashOfPixels()
    {
        QFETCH(QImage, image);
        QFETCH(quint64, hash);
        QCOMPARE(SimilarFileFinder::differenceHash(image), hash);
    }

    void clustering_data()
    {
        QTest::addColumn<QList<quint64>>("hashes");
        QTest::addColumn<QList<QList<qsizetype>>>("clusters");
        // Clusters hold positions in the input list, not hashes. 0xff has 8 bits set and 0x1ff has
        // 9, which puts the two rows on either side of the limit.
        QTest::newRow("8 bits apart match") << QList<quint64>{0, 0xff} << QList<QList<qsizetype>>{{0, 1}};
        QTest::newRow("9 bits apart do not") << QList<quint64>{0, 0x1ff} << QList<QList<qsizetype>>{{0}, {1}};
        // A–B 6 bits, B–C 6 bits, A–C 12 bits.
        QTest::newRow("A, B, C: C joins through B") << QList<quint64>{0, 0x3f, 0xfff}
                                                    << QList<QList<qsizetype>>{{0, 1, 2}};
        // The order of input matters. C is 12 bits from A and starts its own cluster before B is
        // met; B then joins A, and the existing clusters are not merged although B is 6 bits from
        // both.
        QTest::newRow("A, C, B: C stays alone") << QList<quint64>{0, 0xfff, 0x3f}
                                                << QList<QList<qsizetype>>{{0, 2}, {1}};
        // 0xff is 8 bits from 0 and also 8 bits from 0xffff, so both clusters would take it.
        QTest::newRow("the earliest cluster wins") << QList<quint64>{0, 0xffff, 0xff}
                                                   << QList<QList<qsizetype>>{{0, 2}, {1}};
        QTest::newRow("equal hashes") << QList<quint64>{42, 42, 42} << QList<QList<qsizetype>>{{0, 1, 2}};
    }
    void clustering()
    {
        QFETCH(QList<quint64>, hashes);
        QFETCH(QList<QList<qsizetype>>, clusters);
        QCOMPARE(SimilarFileFinder::cluster(hashes), clusters);
    }

    void largestTotalFirstTiesStable()
    {
        // The totals are 3, 3 and 6 million bytes. "two" moves to the front, while "three" and
        // "tie" are equal and must keep their input order.
        QList<SimilarFileFinder::Group> groups{groupOf({1'000'000, 1'000'000, 1'000'000}, "three"),
                                               groupOf({2'000'000, 1'000'000}, "tie"),
                                               groupOf({3'000'000, 3'000'000}, "two")};
        SimilarFileFinder::sortByTotal(groups);
        QCOMPARE(groups[0].files.first().name, QStringLiteral("two0"));
        QCOMPARE(groups[1].files.first().name, QStringLiteral("three0"));
        QCOMPARE(groups[2].files.first().name, QStringLiteral("tie0"));
    }

    void flatColoursOfAnySizeGroup()
    {
        FixtureTree tree;
        tree.file("red.png", encoded(flat(300, 200, Qt::red), "PNG"));
        tree.file("blue.jpg", encoded(flat(40, 700, Qt::blue), "JPEG"));
        // This hash has all 64 bits set against 0 for the flat images, far beyond the limit of 8.
        // Left alone, the file forms no group.
        tree.file("gradient.png", encoded(gradient(900, 80, true), "PNG"));
        // The second argument is the smallest size in bytes to consider, the third the number of
        // files that may be looked at. Here neither leaves anything out.
        const auto groups = SimilarFileFinder::find(tree.root(), 1, 2000);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(names(groups.first()), (QStringList{"blue.jpg", "red.png"}));
        // The search itself does not pick a file to keep.
        QVERIFY(!groups.first().keeperID);
    }

    // Each image knows its full pixel count (read from its header), so the one to keep
    // can be the largest; an image whose name is not valid text is listed with its bytes.
    void pixelsAndNamesThatAreNotText()
    {
        FixtureTree tree;
        tree.file("original.jpg", encoded(gradient(1600, 1200, true), "JPEG"));
        tree.file("copy.png", encoded(gradient(1024, 768, true), "PNG"));
        // The byte 0xff never occurs in valid UTF-8, so this name has no faithful QString form.
        // That is why the path is built as bytes and opened with the system call instead of
        // through tree.file().
        const QByteArray odd = QFile::encodeName(tree.root()) + "/small-\xff.png";
        QFile out;
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        // AutoCloseHandle hands the descriptor to `out`, whose close() then also closes it.
        QVERIFY(out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(out.write(encoded(gradient(800, 600, true), "PNG")) > 0);
        // Closing flushes QFile's buffer; the search must find the whole PNG on disk.
        out.close();

        const auto groups = SimilarFileFinder::find(tree.root(), 1, 2000);
        QCOMPARE(groups.size(), 1);
        QMap<QString, qint64> pixels;
        for (const DuplicateFile &f : groups.first().files) {
            pixels.insert(f.hasTextPath() ? f.name : QStringLiteral("odd"), f.pixels);
            // rawPath is filled exactly when the path cannot be expressed as text, so callers must
            // check hasTextPath() before relying on the name.
            QCOMPARE(f.hasTextPath(), f.rawPath.isEmpty());
            if (!f.hasTextPath())
                QCOMPARE(f.rawPath, odd);
        }
        QCOMPARE(pixels, (QMap<QString, qint64>{{"original.jpg", 1600 * 1200}, {"copy.png", 1024 * 768}, {"odd", 800 * 600}}));
    }

    // The extension decides what is looked at, whatever the content.
    void extensions()
    {
        FixtureTree tree;
        // One white image throughout, so every file that is read would join the same group. A
        // missing name can then only be due to its extension: jpeg.dat holds a valid JPEG and
        // short.tif a valid TIFF, yet both stay out.
        const QImage white = flat(64, 64, Qt::white);
        tree.file("Upper.JPG", encoded(white, "JPEG"));
        tree.file("plain.png", encoded(white, "PNG"));
        tree.file("short.tif", encoded(white, "TIFF"));
        tree.file("jpeg.dat", encoded(white, "JPEG"));
        tree.file("long.webp", encoded(white, "WEBP"));
        const auto groups = SimilarFileFinder::find(tree.root(), 1, 2000);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(names(groups.first()), (QStringList{"Upper.JPG", "long.webp", "plain.png"}));
        // Only the name is examined, without regard to case; no such file exists.
        QVERIFY(SimilarFileFinder::hasImageExtension("a.HeIc"));
        QVERIFY(!SimilarFileFinder::hasImageExtension("a.tif"));
    }

    void minimumSize()
    {
        FixtureTree tree;
        const QImage grey = flat(32, 32, Qt::gray);
        // The limit includes its own value: 20'000 bytes is in and 19'999 is out. The group's
        // total is therefore 20'000 + 20'001 = 40'001.
        tree.file("exact.png", paddedPng(grey, 20'000));
        tree.file("under.png", paddedPng(grey, 19'999));
        tree.file("over.png", paddedPng(grey, 20'001));
        const auto groups = SimilarFileFinder::find(tree.root(), 20'000, 2000);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(names(groups.first()), (QStringList{"exact.png", "over.png"}));
        QCOMPARE(groups.first().totalBytes(), 40'001);
    }

    // A file that does not decode is in no group but uses a place; the root's files
    // are met before those of its folders.
    void corruptImageUsesAPlace()
    {
        FixtureTree tree;
        tree.file("corrupt.png", QByteArray(50'000, 'z'));
        tree.file("sub/a.png", encoded(flat(20, 20, Qt::green), "PNG"));
        tree.file("sub/b.png", encoded(flat(30, 20, Qt::green), "PNG"));
        QVERIFY(!SimilarFileFinder::differenceHash(tree.path("corrupt.png")));
        // With two places, corrupt.png takes one and a single image from sub the other, and one
        // image makes no group. A third place lets both in.
        QVERIFY(SimilarFileFinder::find(tree.root(), 1, 2).isEmpty());
        const auto groups = SimilarFileFinder::find(tree.root(), 1, 3);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(names(groups.first()), (QStringList{"a.png", "b.png"}));
    }

    void animatedGifByItsFirstFrame()
    {
        // The parentheses matter: white(72, 1) is 72 pixels of value 1, while braces would make a
        // list of the two numbers 72 and 1.
        QList<int> striped, white(72, 1);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 9; ++x)
                striped << (x % 2 ? 0 : 1);
        FixtureTree tree;
        // Both files hold the same two frames in opposite order, so a hash taken from the wrong
        // frame would swap the two results below.
        const QString firstStriped = tree.file("a.gif", animatedGif({striped, white}));
        const QString firstWhite = tree.file("b.gif", animatedGif({white, striped}));
        QCOMPARE(SimilarFileFinder::differenceHash(firstStriped), std::optional<quint64>(0x5555555555555555ULL));
        QCOMPARE(SimilarFileFinder::differenceHash(firstWhite), std::optional<quint64>(0));
    }

    void linksAndSpecialFilesHaveNoHash()
    {
        FixtureTree tree;
        const QString real = tree.file("real.png", encoded(flat(10, 10, Qt::red), "PNG"));
        QVERIFY(SimilarFileFinder::differenceHash(real).has_value());
        QVERIFY(!SimilarFileFinder::differenceHash(tree.symlink("link.png", real)));
        // Opening a pipe for reading normally blocks until a writer appears, so a hash function
        // that simply opened the path would hang here.
        QVERIFY(!SimilarFileFinder::differenceHash(tree.fifo("pipe.png")));
        // A link beside its target is not a second image.
        QVERIFY(SimilarFileFinder::find(tree.root(), 1, 2000).isEmpty());
    }

    void protectedRootGivesNothing()
    {
        // The tree is rooted at the sandbox's home, since the rule depends on where the folder
        // lies. The two identical images would form a group anywhere that is searched, so an empty
        // result means the root was refused.
        FixtureTree home(TestSandbox::current()->home());
        home.file("Pictures/a.png", encoded(flat(10, 10, Qt::red), "PNG"));
        home.file("Pictures/b.png", encoded(flat(10, 10, Qt::red), "PNG"));
        QVERIFY(SimilarFileFinder::find(home.path("Pictures"), 1, 2000).isEmpty());
        QVERIFY(SimilarFileFinder::find(home.root(), 1, 2000).isEmpty());
    }
};

// The moc output is included after this because the class with Q_OBJECT is defined in a source
// file, not in a header.
BRINMOOR_TEST_MAIN(TestSimilarFinder)
#include "tst_similar_finder.moc"
