/*
 * Checks file digests against in-memory digests of the same bytes. The fixed values in
 * knownDigests anchor the in-memory side, which then serves as the reference for large files,
 * partial reads and incremental hashing, so a failure there puts the other comparisons in doubt.
 * Reads that are refused or cancelled must give no digest at all. Tests that need files build
 * their own fixture tree, so they share no state and can run in any order.
 */
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/FileDigest.h"

#include <QRandomGenerator>

#include <unistd.h>

using FileDigest::Algorithm;

class TestFileDigest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownDigests_data()
    {
        // The enum travels through the table as an int and is cast back in the test; rows must
        // pass int(...) because Qt Test matches column types exactly.
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("hex");
        QTest::newRow("md5 empty") << int(Algorithm::md5) << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("md5 abc") << int(Algorithm::md5) << QByteArray("abc") << "900150983cd24fb0d6963f7d28e17f72";
        QTest::newRow("sha1 empty") << int(Algorithm::sha1) << QByteArray() << "da39a3ee5e6b4b0d3255bfef95601890afd80709";
        QTest::newRow("sha1 abc") << int(Algorithm::sha1) << QByteArray("abc") << "a9993e364706816aba3e25717850c26c9cd0d89d";
        QTest::newRow("sha256 empty") << int(Algorithm::sha256) << QByteArray()
                                      << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("sha256 abc") << int(Algorithm::sha256) << QByteArray("abc")
                                    << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    }

    // Bytes in memory and the same bytes in a file give the published digests.
    void knownDigests()
    {
        QFETCH(int, algorithm);
        QFETCH(QByteArray, input);
        QFETCH(QString, hex);
        const auto a = Algorithm(algorithm);
        QCOMPARE(FileDigest::hexOfBytes(a, input), hex);
        // Two hex digits stand for one byte: the 32 digits of an MD5 give a size of 16.
        QCOMPARE(FileDigest::size(a), hex.size() / 2);

        FixtureTree tree;
        const auto fromFile = FileDigest::ofFile(tree.file("f", input), a);
        // QVERIFY leaves the test on failure, so the dereference below is reached only with a
        // digest present.
        QVERIFY(fromFile);
        QCOMPARE(QString::fromLatin1(fromFile->toHex()), hex);
    }

    // A file larger than one read chunk: every chunk counts, in order, and a limit
    // stops at its byte exactly, also in the middle of a chunk.
    void filesAcrossChunks()
    {
        // The buffer starts uninitialized, and the loop below must fill all of it before use. The
        // odd 12345 bytes keep the length from being a whole number of MiB.
        QByteArray content(2 * 1024 * 1024 + 12345, Qt::Uninitialized);
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator rng(7);
        for (char &c : content)
            c = char(rng.bounded(256));
        FixtureTree tree;
        const QString path = tree.file("big", content);
        QCOMPARE(FileDigest::ofFile(path, Algorithm::sha256), FileDigest::ofBytes(Algorithm::sha256, content));

        // The limits run from reading nothing to 10 bytes past the end, where the whole file is
        // expected. The expected side clamps with std::min because first() must not exceed the
        // view's size.
        for (qint64 limit : {qint64(0), qint64(1), qint64(1024 * 1024), qint64(1024 * 1024 + 3), qint64(content.size() + 10)}) {
            FileDigest::FileOptions options;
            options.limit = limit;
            QCOMPARE(FileDigest::ofFile(path, Algorithm::md5, options),
                     FileDigest::ofBytes(Algorithm::md5, QByteArrayView(content).first(std::min<qint64>(limit, content.size()))));
        }

        // A part from an offset: the end of a file, or nothing past it.
        FileDigest::FileOptions tail;
        tail.offset = content.size() - 4096;
        QCOMPARE(FileDigest::ofFile(path, Algorithm::sha1, tail), FileDigest::ofBytes(Algorithm::sha1, content.right(4096)));
        tail.offset = content.size() + 1;
        // An offset past the end is not an error: the result is the digest of empty input.
        QCOMPARE(FileDigest::ofFile(path, Algorithm::sha1, tail), FileDigest::ofBytes(Algorithm::sha1, QByteArray()));
        // The limit counts from the offset, not from the start of the file: this reads bytes
        // 1048575 and 1048576, one on each side of the 1 MiB mark.
        tail.offset = 1024 * 1024 - 1;
        tail.limit = 2;
        QCOMPARE(FileDigest::ofFile(path, Algorithm::sha1, tail), FileDigest::ofBytes(Algorithm::sha1, content.mid(1024 * 1024 - 1, 2)));

        // The flag is already set before the call, and the options hold only its address, so it
        // must outlive the read.
        std::atomic<bool> cancelled{true};
        FileDigest::FileOptions options;
        options.cancelled = &cancelled;
        QVERIFY(!FileDigest::ofFile(path, Algorithm::sha1, options));
    }

    // Only regular files are read: a link is not followed, a FIFO never blocks.
    void onlyRegularFiles()
    {
        FixtureTree tree;
        tree.file("real", "abc");
        QVERIFY(!FileDigest::ofFile(tree.symlink("link", tree.path("real")), Algorithm::sha256));
        // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test
        // here.
        QVERIFY(!FileDigest::ofFile(tree.fifo("pipe"), Algorithm::sha256));
        QVERIFY(!FileDigest::ofFile(tree.folder("dir"), Algorithm::sha256));
        QVERIFY(!FileDigest::ofFile(tree.path("missing"), Algorithm::sha256));
        tree.file("locked", "x");
        // Root can read a file whatever its mode bits, so the refusal can only be seen as another
        // user.
        if (::geteuid() != 0) {
            tree.chmod("locked", 0);
            QVERIFY(!FileDigest::ofFile(tree.path("locked"), Algorithm::sha256));
        }
    }

    void incrementalEqualsWhole()
    {
        FileDigest::Hasher hasher(Algorithm::sha1);
        hasher.add("hello ");
        hasher.add("");
        hasher.add("world");
        QCOMPARE(hasher.finish(), FileDigest::ofBytes(Algorithm::sha1, "hello world"));
        // A second finish gives an empty array, which differs from the 20-byte SHA-1 of empty
        // input.
        QVERIFY(hasher.finish().isEmpty()); // taken once
    }
};

BRINMOOR_TEST_MAIN(TestFileDigest)
#include "tst_file_digest.moc"
