/*
 * Checks that PropertyList turns values into bytes and back, refuses input it can't take, and
 * reads files under limits on kind and size. Two sources feed the parser: PropertyList::encode,
 * run on a sample dictionary, and bytes assembled here by hand, which can take shapes that an
 * encoder would not write. The round trip compares parse against the original map, the refusal
 * tables expect an empty result, and the file tests write encoded bytes into a FixtureTree before
 * reading them back. The tests share no state, so their order is free.
 */
#include "TestMain.h"

#include "FixtureTree.h"
#include "engine/PropertyList.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

// Holds at least one value of each type the round trip has to keep apart. The tests for truncated
// input and for reading files use it as well, so they too depend on it encoding to something
// non-empty.
QVariantMap sampleDictionary()
{
    QVariantMap nested;
    nested.insert(QStringLiteral("flag"), false);
    QVariantMap d;
    d.insert(QStringLiteral("Label"), QStringLiteral("com.example.agent"));
    // Umlauts test the text encoding; the ampersand, angle brackets and quotes would break the XML
    // form if they were written without escaping.
    d.insert(QStringLiteral("Text"), QStringLiteral("Grüße & <tags> \"quoted\""));
    d.insert(QStringLiteral("Count"), qint64(42));
    d.insert(QStringLiteral("Negative"), qint64(-7));
    // 2^40 is 1099511627776, which does not fit in 32 bits, so a reader that narrows integers
    // fails here.
    d.insert(QStringLiteral("Big"), qint64(1) << 40);
    d.insert(QStringLiteral("Ratio"), 0.25);
    d.insert(QStringLiteral("On"), true);
    d.insert(QStringLiteral("When"), QDateTime(QDate(2024, 3, 1), QTime(12, 30, 15), Qt::UTC));
    // The length is given because the first byte is NUL; without it QByteArray would stop there
    // and hold nothing.
    d.insert(QStringLiteral("Blob"), QByteArray("\x00\x01\xfe\xff", 4));
    d.insert(QStringLiteral("List"), QVariantList{QStringLiteral("a"), qint64(1), QVariantList{}});
    d.insert(QStringLiteral("Nested"), nested);
    return d;
}

// A binary property list written by hand: `levels` arrays, each holding `refs`
// references to the next one; the last is empty, or refers back to the first.
QByteArray chainedArrays(int levels, int refs, bool loop = false)
{
    // Writes the low 24 bits, high byte first: 100000 is 0x0186A0 and becomes 01 86 A0. Two bytes
    // would end at 65535, too few for the longest chain built below.
    auto put3 = [](QByteArray &into, quint32 v) {
        into.append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    QByteArray objects;
    QList<quint32> offsets;
    auto ref = [&](quint32 r) { put3(objects, r); };
    for (int i = 0; i < levels; ++i) {
        // Offsets count from the start of the file, so the 8 bytes of the "bplist00" header are
        // added.
        offsets.append(quint32(8 + objects.size()));
        if (i < levels - 1) {
            // The high half of the marker says array, the low half holds the count, so 2
            // references give 0xA2. The count must stay below 15, since 0xF there means that a
            // separate length follows.
            objects.append(char(0xA0 | refs));
            for (int k = 0; k < refs; ++k)
                ref(quint32(i + 1));
        } else if (loop) {
            // The last array points at object 0, the root, so following the references never ends.
            objects.append(char(0xA1));
            ref(0);
        } else {
            objects.append(char(0xA0));
        }
    }
    QByteArray bytes = "bplist00" + objects;
    // Taken before the offsets are appended, because the trailer has to name the place where the
    // offset table begins.
    const quint64 table = quint64(bytes.size());
    for (quint32 o : offsets)
        put3(bytes, o);
    // The trailer is 32 bytes: these 6 zeros, the width of an offset, the width of a reference,
    // then object count, root index and table position as 8-byte big-endian numbers.
    QByteArray trailer(6, '\0');
    trailer.append(char(3)).append(char(3));
    for (quint64 v : {quint64(levels), quint64(0), table})
        for (int k = 7; k >= 0; --k)
            trailer.append(char((v >> (8 * k)) & 0xff));
    return bytes + trailer;
}

// A binary property list of one dictionary: the key object as given (marker and
// content), the value the text "x".
QByteArray dictionaryWithKey(const QByteArray &keyObject)
{
    QByteArray bytes = "bplist00";
    // The dictionary starts at 8 and takes 3 bytes: marker, key reference, value reference. With a
    // 4-byte key object the key lies at 11 and the value at 15, and the table follows at 17.
    const QList<int> offsets{8, 8 + 3, 8 + 3 + int(keyObject.size())};
    bytes += QByteArray("\xD1\x01\x02", 3) + keyObject + QByteArray("\x51x", 2);
    const quint64 table = quint64(bytes.size());
    // One byte per offset is enough only while the key object is short; the last offset must stay
    // below 256.
    for (int o : offsets)
        bytes.append(char(o));
    QByteArray trailer(6, '\0');
    trailer.append(char(1)).append(char(1));
    for (quint64 v : {quint64(3), quint64(0), table})
        for (int k = 7; k >= 0; --k)
            trailer.append(char((v >> (8 * k)) & 0xff));
    return bytes + trailer;
}

QByteArray nestedXml(int levels)
{
    return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels)
        + "</plist>";
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which QtTest then runs
// once for each row.
class TestPropertyList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bothFormatsReadBackEveryType_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xml") << int(PropertyList::Format::xml);
        QTest::newRow("binary") << int(PropertyList::Format::binary);
    }
    void bothFormatsReadBackEveryType()
    {
        QFETCH(int, format);
        const QVariantMap original = sampleDictionary();
        const QByteArray bytes = PropertyList::encode(original, PropertyList::Format(format));
        QVERIFY(!bytes.isEmpty());
        // Compares two truths, so it also fails when the XML form begins with the binary header.
        QCOMPARE(bytes.startsWith("bplist00"), format == int(PropertyList::Format::binary));

        const auto value = PropertyList::parse(bytes);
        QVERIFY(value);
        QCOMPARE(value->typeId(), int(QMetaType::QVariantMap));
        const QVariantMap read = value->toMap();
        // Comparing the keys first catches lost or added entries, which the loop over the
        // original's keys could not fully show.
        QCOMPARE(read.keys(), original.keys());
        for (const QString &key : original.keys()) {
            // QDateTime equality compares the instant, so a date that comes back in another time
            // zone still matches.
            if (key == QLatin1String("When"))
                QCOMPARE(read.value(key).toDateTime(), original.value(key).toDateTime());
            else
                QCOMPARE(read.value(key), original.value(key));
        }
        // Types are kept apart: an integer is not a string, a string not a number.
        QCOMPARE(read.value("Count").typeId(), int(QMetaType::LongLong));
        QCOMPARE(read.value("On").typeId(), int(QMetaType::Bool));
        QCOMPARE(read.value("Blob").typeId(), int(QMetaType::QByteArray));
    }

    void handWrittenXmlIsRead()
    {
        const QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\"><dict>\n"
            "  <key>CFBundleName</key><string>Caf&#233; &amp; Co</string>\n"
            "  <key>Since</key><date>2001-01-01T00:01:00Z</date>\n"
            "  <key>Empty</key><string></string>\n"
            "  <key>Yes</key><true/>\n"
            "</dict></plist>\n";
        const auto value = PropertyList::parse(xml);
        QVERIFY(value);
        const QVariantMap d = value->toMap();
        QCOMPARE(d.value("CFBundleName").toString(), QStringLiteral("Café & Co"));
        QCOMPARE(d.value("Since").toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC));
        // An empty string element must yield a string value. The text alone can't show this, since
        // an invalid variant also converts to an empty string.
        QCOMPARE(d.value("Empty").typeId(), int(QMetaType::QString));
        QVERIFY(d.value("Empty").toString().isEmpty());
        QCOMPARE(d.value("Yes"), QVariant(true));
    }

    void otherFormatsAreNotPropertyLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("json") << QByteArray("{\"Label\": \"com.example\"}");
        QTest::newRow("brace format") << QByteArray("{ Label = \"com.example\"; }");
        QTest::newRow("plain text") << QByteArray("Label=com.example\n");
        QTest::newRow("binary header only") << QByteArray("bplist00");
        // 40 bytes is just room for the 8-byte header and a 32-byte trailer, so a check of the
        // length alone would let this through. The last 32 bytes are no trailer here, because the
        // real one was cut off.
        QTest::newRow("binary cut short") << PropertyList::encode(sampleDictionary(), PropertyList::Format::binary).left(40);
        QTest::newRow("xml cut short") << PropertyList::encode(sampleDictionary(), PropertyList::Format::xml).left(120);
        // The length is explicit because the bytes contain NULs.
        QTest::newRow("random bytes") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    }
    void otherFormatsAreNotPropertyLists()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!PropertyList::parse(bytes));
    }

    void shapesTheParserCannotTakeAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        // The controls: the hand-written layouts are read when they are harmless.
        QTest::newRow("binary, 200 levels") << chainedArrays(200, 1) << true;
        // Ten levels with two references each unfold to 2^9 = 512 copies of the last array, so
        // sharing as such must not be refused.
        QTest::newRow("binary, shared a little") << chainedArrays(10, 2) << true;
        QTest::newRow("xml, 200 levels") << nestedXml(200) << true;
        // Each of these would overflow the stack or fill the memory.
        QTest::newRow("binary, 100000 levels") << chainedArrays(100000, 1) << false;
        // The input is only 674 bytes long, but its 64 objects would unfold to 2^63 copies of the
        // last array. A limit on input size can't catch that.
        QTest::newRow("binary, doubling 64 times") << chainedArrays(64, 2) << false;
        QTest::newRow("binary, loop") << chainedArrays(5, 1, true) << false;
        QTest::newRow("xml, 5000 levels") << nestedXml(5000) << false;
        // The library aborts the program on a dictionary key that holds a NUL.
        QTest::newRow("binary, key with a NUL") << dictionaryWithKey(QByteArray("\x53" "a\0b", 4)) << false;
        // Marker 0x62 announces two UTF-16 units: 00 61 is "a" and 00 00 is the NUL. The zero high
        // byte of "a" must not be mistaken for one.
        QTest::newRow("binary, UTF-16 key with a NUL")
            << dictionaryWithKey(QByteArray("\x62\0a\0\0", 5)) << false;
        QTest::newRow("xml, 500000 levels") << nestedXml(500000) << false;
    }
    void shapesTheParserCannotTakeAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const auto value = PropertyList::parse(bytes);
        // A mismatch ends the test here, so the value is dereferenced below only when it exists.
        QCOMPARE(bool(value), accepted);
        if (accepted)
            QCOMPARE(value->typeId(), int(QMetaType::QVariantList));
    }

    void keysOfEveryTextFormAreRead_data()
    {
        QTest::addColumn<QByteArray>("keyObject");
        QTest::addColumn<QString>("key");
        // The literal is split because a, b and c are hex digits and would otherwise be read as
        // part of the escape.
        QTest::newRow("ASCII") << QByteArray("\x53" "abc", 4) << QStringLiteral("abc");
        QTest::newRow("UTF-16") << QByteArray("\x62\0a\x00\xE9", 5) << QStringLiteral("a\u00E9");
    }
    void keysOfEveryTextFormAreRead()
    {
        QFETCH(QByteArray, keyObject);
        QFETCH(QString, key);
        const auto value = PropertyList::parse(dictionaryWithKey(keyObject));
        QVERIFY(value);
        // The outer parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE(value->toMap(), (QVariantMap{{key, QStringLiteral("x")}}));
    }

    void sharedValuesOfARealFileAreRead()
    {
        // Writers share equal keys and values between dictionaries; that is read.
        QVariantList agents;
        // A limit on repeated references that is too tight would refuse this list, in which 2000
        // dictionaries hold the same two keys and values.
        for (int i = 0; i < 2000; ++i)
            agents.append(QVariantMap{{"Label", QStringLiteral("com.example.same")}, {"RunAtLoad", true}});
        const auto value = PropertyList::parse(PropertyList::encode(agents, PropertyList::Format::binary));
        QVERIFY(value);
        QCOMPARE(value->toList().size(), 2000);
        QCOMPARE(value->toList().last().toMap().value("Label").toString(), QStringLiteral("com.example.same"));
    }

    void filesAreReadOnlyWhenPlainAndSmall()
    {
        FixtureTree tree;
        const QByteArray bytes = PropertyList::encode(sampleDictionary(), PropertyList::Format::binary);
        const QString plain = tree.file("Info.plist", bytes);
        QVERIFY(PropertyList::readFile(plain));
        QCOMPARE(PropertyList::readDictionary(plain)->value("Label").toString(), QStringLiteral("com.example.agent"));

        // A link, a FIFO (never opened for a blocking read), a folder, a missing file.
        QVERIFY(!PropertyList::readFile(tree.symlink("link.plist", plain)));
        QVERIFY(!PropertyList::readFile(tree.fifo("fifo.plist")));
        QVERIFY(!PropertyList::readFile(tree.folder("folder.plist")));
        QVERIFY(!PropertyList::readFile(tree.path("missing.plist")));

        // Above the cap: refused, though it is a valid property list.
        QVERIFY(!PropertyList::readFile(plain, bytes.size() - 1));
        // The limit is inclusive: a file of exactly that many bytes is read, while one byte less
        // in the limit refuses it.
        QVERIFY(PropertyList::readFile(plain, bytes.size()));
        QVERIFY(!PropertyList::readFile(tree.sizedFile("huge.plist", PropertyList::maximumFileBytes + 1)));
    }

    void dictionaryAndStringLookups()
    {
        FixtureTree tree;
        const QString array = tree.file("array.plist", PropertyList::encode(QVariantList{QStringLiteral("x")}));
        QVERIFY(PropertyList::readFile(array));
        QVERIFY(!PropertyList::readDictionary(array)); // valid, but not a dictionary

        QVariantMap d;
        d.insert("Name", QStringLiteral("Foo"));
        d.insert("Number", qint64(3));
        d.insert("Names", QVariantList{QStringLiteral("Foo")});
        QCOMPARE(PropertyList::stringValue(d, "Name"), std::optional<QString>(QStringLiteral("Foo")));
        // QVariant would convert 3 to "3", so the lookup has to test the stored type instead of
        // converting. A list holding one string doesn't count as a string either.
        QVERIFY(!PropertyList::stringValue(d, "Number"));
        QVERIFY(!PropertyList::stringValue(d, "Names"));
        QVERIFY(!PropertyList::stringValue(d, "Missing"));
    }
};

// The class is defined in a .cpp file, so its moc output is included after it; without that the
// meta-object code would be missing at link time.
BRINMOOR_TEST_MAIN(TestPropertyList)
#include "tst_property_list.moc"
