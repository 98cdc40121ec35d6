/*
 * Tests how disk entries become circles around a centre disc and how entries get a category and
 * colour. Entries are built in memory with made-up paths, passed to the static layout or the
 * category functions, and the results compared with fixed numbers or checked geometrically. The
 * name hash links the two halves: it sets the starting angle of the first circle and, in the same
 * test, is checked next to the shade of a folder. The language is set once before the tests
 * because titles are compared as English text, and the demo test changes a shared setting that it
 * removes at its end.
 */
#include "TestMain.h"
#include "TestSandbox.h"

#include "modules/diskspace/darudorod/BubbleMapLayout.h"
#include "modules/diskspace/darudorod/BubbleMapView.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "modules/diskspace/darudorod/DiskCategory.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"

#include <QTest>
#include <cmath>

namespace {

// The id is taken from the URL path, so the URL has to be set first. Two entries with the same
// name therefore also share an id, as "/level/abc" does for "abc".
DiskEntry entry(const QString &name, qint64 size, bool folder = false)
{
    DiskEntry e;
    e.url = QUrl::fromLocalFile(QStringLiteral("/level/") + name);
    e.id = e.url.path();
    e.name = name;
    e.isDirectory = folder;
    e.sizeBytes = size;
    return e;
}

// Sizes fall by one step per entry and never reach zero: sized(5) gives 5000, 4000, 3000, 2000 and
// 1000. The list is already ordered largest first.
QList<DiskEntry> sized(int count, qint64 step = 1000)
{
    QList<DiskEntry> out;
    for (int i = 0; i < count; ++i)
        out.append(entry(QStringLiteral("e%1").arg(i), step * (count - i)));
    return out;
}

// Measured from centre to centre, so callers add the radii themselves when they need the gap
// between edges.
double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// Every placed circle keeps inside the map, clear of the centre disc and of each other.
void checkPlacement(const QList<BubbleMapView::Bubble> &bubbles, QSizeF size, double centerRadius)
{
    // A failing QVERIFY returns from this helper only; the failure is recorded, but the calling
    // test carries on. An empty list passes without any check, which is why callers also test the
    // number of circles.
    const QPointF c(size.width() / 2, size.height() / 2);
    for (qsizetype i = 0; i < bubbles.size(); ++i) {
        const auto &b = bubbles[i];
        // A margin of 4 is kept on all four sides. The 1e-9 absorbs floating-point rounding for
        // circles that touch the limit exactly.
        QVERIFY(b.position.x() - b.radius >= 4 - 1e-9);
        QVERIFY(b.position.y() - b.radius >= 4 - 1e-9);
        QVERIFY(b.position.x() + b.radius <= size.width() - 4 + 1e-9);
        QVERIFY(b.position.y() + b.radius <= size.height() - 4 + 1e-9);
        // The disc has a border of 12 and then a gap of 6. With a disc of 52 and a circle of 16,
        // the centres must be at least 52 + 12 + 16 + 6 = 86 apart.
        QVERIFY(distance(b.position, c) >= centerRadius + 12 + b.radius + 6 - 1e-9);
        // Comparing only with earlier circles covers each pair once. The edges of two circles stay
        // at least 6 apart.
        for (qsizetype j = 0; j < i; ++j)
            QVERIFY(distance(b.position, bubbles[j].position) >= b.radius + bubbles[j].radius + 6 - 1e-9);
    }
}

} // namespace

// The data tables store entry lists in typed columns, which go through Qt's meta-type system. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<DiskEntry>)

class TestBubbleLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppSettings::shared().setLanguage(QStringLiteral("en")); }

    void stableHash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("degrees");
        QTest::addColumn<int>("shade");
        QTest::newRow("empty") << QString() << 341 << 1;
        QTest::newRow("abc") << QStringLiteral("abc") << 3 << 3;
    }
    void stableHash()
    {
        QFETCH(QString, text);
        QFETCH(int, degrees);
        QFETCH(int, shade);
        // The remainder is taken before the conversion, so the value is below 360 and fits an int.
        // The 3 expected for "abc" is the angle in degrees that firstCircleSitsOnTheSecondRing
        // relies on.
        QCOMPARE(int(BubbleMapView::stableHash(text) % 360), degrees);
        QCOMPARE(DiskCategory::folderShadeIndex(text), shade);
        // Wrapping 64-bit arithmetic: a long name still hashes the same every time.
        const QString longName(400, QLatin1Char('z'));
        // The two strings are built separately, so equal hashes must come from the characters and
        // not from shared storage.
        QCOMPARE(BubbleMapView::stableHash(longName), BubbleMapView::stableHash(QString(400, QLatin1Char('z'))));
    }

    void layoutSizes_data()
    {
        QTest::addColumn<QList<DiskEntry>>("entries");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<int>("placed");

        const QList<DiskEntry> one{entry("only", 5000)};
        // A lone entry is its own largest and gets radius 66, so it is 132 across and cannot fit a
        // side of 120.
        QTest::newRow("120 wide") << one << QSizeF(120, 800) << 0;
        QTest::newRow("120 high") << one << QSizeF(800, 120) << 0;
        QTest::newRow("no entries") << QList<DiskEntry>{} << QSizeF(800, 800) << 0;
        // Only the second ring can hold a circle, so both sides must exceed 2R + 64 = 168:
        // the ring at 52 + 16 + 26 = 94 lies beyond the limit 168 / 2 - 6 + 16.
        QTest::newRow("168 by 2000") << QList<DiskEntry>{entry("tiny", 0)} << QSizeF(2000, 168) << 0;
        QTest::newRow("2000 by 168") << QList<DiskEntry>{entry("tiny", 0)} << QSizeF(168, 2000) << 0;
        // Size 0 gives radius 16 on the ring at 94. From the middle at 120 the circle reaches out
        // 94 + 16 = 110, which leaves 10 to the edge at any angle.
        QTest::newRow("240 square") << QList<DiskEntry>{entry("tiny", 0)} << QSizeF(240, 240) << 1;
    }
    void layoutSizes()
    {
        QFETCH(QList<DiskEntry>, entries);
        QFETCH(QSizeF, size);
        QFETCH(int, placed);
        const auto bubbles = BubbleMapView::layout(entries, 52, size);
        // The count comes first because the placement check alone would accept an empty result.
        QCOMPARE(bubbles.size(), placed);
        checkPlacement(bubbles, size, 52);
    }

    void radii_data()
    {
        QTest::addColumn<QList<DiskEntry>>("entries");
        QTest::addColumn<QList<double>>("radii");
        QTest::newRow("largest 0: divisor 1") << QList<DiskEntry>{entry("a", 0), entry("b", 0)}
                                              << QList<double>{16, 16};
        QTest::newRow("largest 1: divisor 1") << QList<DiskEntry>{entry("a", 1), entry("b", 0)}
                                              << QList<double>{66, 16};
        // A negative size counts as 0 and gets the minimum radius of 16.
        QTest::newRow("negative as 0") << QList<DiskEntry>{entry("a", 400), entry("neg", -50)}
                                       << QList<double>{66, 16};
        // The expected radii follow 16 + 50 × sqrt(size / largest). Here 1000 / 4000 is 0.25, its
        // root is 0.5, and 16 + 25 gives 41; the largest entry gets 16 + 50 = 66.
        QTest::newRow("quarter size, half plus 16")
            << QList<DiskEntry>{entry("a", 4000), entry("b", 1000)} << QList<double>{66, 41};
    }
    void radii()
    {
        QFETCH(QList<DiskEntry>, entries);
        QFETCH(QList<double>, radii);
        const auto bubbles = BubbleMapView::layout(entries, 52, QSizeF(900, 900));
        QCOMPARE(bubbles.size(), radii.size());
        for (qsizetype i = 0; i < radii.size(); ++i)
            QCOMPARE(bubbles[i].radius, radii[i]);
    }

    void onlyTheLargest42AreTried()
    {
        // Tiny equal circles all fit in a huge map, yet only 42 are drawn; the 43rd
        // largest never is.
        QList<DiskEntry> sixty;
        // Sizes run from 60 down to 1 without duplicates, so the cut is unambiguous: n41 with size
        // 19 is the 42nd largest and n42 with size 18 the 43rd.
        for (int i = 0; i < 60; ++i)
            sixty.append(entry(QStringLiteral("n%1").arg(i), 60 - i));
        const auto bubbles = BubbleMapView::layout(sixty, 52, QSizeF(4000, 4000));
        QCOMPARE(bubbles.size(), 42);
        QSet<QString> ids;
        for (const auto &b : bubbles)
            ids.insert(b.entry.name);
        QVERIFY(!ids.contains(QStringLiteral("n42")));
        QVERIFY(ids.contains(QStringLiteral("n41")));
        // Given in any order, the same 42 are chosen.
        std::reverse(sixty.begin(), sixty.end());
        QCOMPARE(BubbleMapView::layout(sixty, 52, QSizeF(4000, 4000)).size(), 42);
    }

    void aBigEntryWithoutRoomIsDroppedSmallerOnesStillPlaced()
    {
        // In 200×200 the largest circle (r = 66) can never fit; the small ones can.
        const QList<DiskEntry> entries{entry("huge", 1'000'000), entry("small", 0), entry("small2", 0)};
        // With radius 66 and a margin of 4, the big circle's centre could only lie between 70 and
        // 130 on each axis, at most about 42 from the middle, while it needs 52 + 12 + 66 + 6 =
        // 136. The small ones have radius 16 and sit 94 out, which fits only towards the corners,
        // where each offset stays within 80.
        const auto bubbles = BubbleMapView::layout(entries, 52, QSizeF(200, 200));
        QVERIFY(!bubbles.isEmpty());
        for (const auto &b : bubbles)
            QVERIFY(b.entry.name != QLatin1String("huge"));
        checkPlacement(bubbles, QSizeF(200, 200), 52);
    }

    void firstCircleSitsOnTheSecondRing()
    {
        const QSizeF size(900, 700);
        const auto bubbles = BubbleMapView::layout({entry("abc", 5000)}, 52, size);
        QCOMPARE(bubbles.size(), 1);
        const QPointF c(450, 350);
        // The single entry has radius 66, so its centre lies 52 + 66 + 26 = 144 from the middle.
        QCOMPARE(distance(bubbles[0].position, c), 52 + 66 + 26.0);
        // The first angle of that ring: 3° for "abc", turned 0.31 further for the second ring.
        const double angle = std::atan2(bubbles[0].position.y() - c.y(), bubbles[0].position.x() - c.x());
        // The sum is about 0.052 + 0.31 = 0.362 radians, well inside the range of atan2, so no
        // wrap-around has to be handled.
        QVERIFY(std::abs(angle - (3 * M_PI / 180 + 0.31)) < 1e-9);
    }

    void sameInputSamePicture()
    {
        const QList<DiskEntry> entries = sized(30);
        const auto a = BubbleMapView::layout(entries, 52, QSizeF(700, 520));
        const auto b = BubbleMapView::layout(entries, 52, QSizeF(700, 520));
        QCOMPARE(a.size(), b.size());
        // Guards the comparison below, which would prove little with few or no circles.
        QVERIFY(a.size() > 5);
        for (qsizetype i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].id, b[i].id);
            QCOMPARE(a[i].position, b[i].position);
            QCOMPARE(a[i].radius, b[i].radius);
        }
        checkPlacement(a, QSizeF(700, 520), 52);
    }

    // In demo mode the first placed circle is raised, and only it.
    void demoRaisesTheFirstCircle_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::newRow("demo") << true;
        QTest::newRow("normal") << false;
    }
    void demoRaisesTheFirstCircle()
    {
        QFETCH(bool, demo);
        // The mode is set before the layout is asked for. It lives in the shared defaults, so it
        // is removed at the end to keep it from reaching later tests.
        UserDefaults::standard().setBool("demo.mode", demo);
        QVariantList items;
        for (const DiskEntry &e : sized(5))
            items.append(DarudOrodViewModel::entryItem(e));
        BubbleMapLayout layout;
        const QVariantList bubbles = layout.layout(items, 52, 700, 500);
        QCOMPARE(bubbles.size(), 5);
        // In the normal row the expected value is false for each circle; in the demo row it is
        // true for index 0 alone.
        for (qsizetype i = 0; i < bubbles.size(); ++i)
            QCOMPARE(bubbles[i].toMap().value("highlight").toBool(), demo && i == 0);
        QVERIFY(layout.layout({}, 52, 700, 500).isEmpty());
        UserDefaults::standard().remove("demo.mode");
    }

    void categories_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("category");
        // The folder flag wins over the name: a folder called Movie.mov is no video, and Tool.app
        // counts as an app only when it is a file.
        QTest::newRow("Movie.mov folder") << "Movie.mov" << true << "folders";
        // Extensions match regardless of case, as the FLAC row further down shows too.
        QTest::newRow("Clip.MOV") << "Clip.MOV" << false << "video";
        QTest::newRow("Tool.app file") << "Tool.app" << false << "apps";
        QTest::newRow("Tool.app folder") << "Tool.app" << true << "folders";
        QTest::newRow("archive.tar.gz") << "archive.tar.gz" << false << "archives";
        QTest::newRow("Makefile") << "Makefile" << false << "other";
        // A leading dot does not start an extension, and a trailing dot leaves an empty one; both
        // end up in "other", like a name without a dot.
        QTest::newRow(".profile") << ".profile" << false << "other";
        QTest::newRow("md") << "notes.md" << false << "documents";
        QTest::newRow("json") << "data.json" << false << "code";
        QTest::newRow("yml") << "ci.yml" << false << "code";
        QTest::newRow("raw") << "shot.raw" << false << "images";
        QTest::newRow("psd") << "art.psd" << false << "images";
        QTest::newRow("dmg") << "setup.dmg" << false << "archives";
        QTest::newRow("pkg") << "setup.pkg" << false << "archives";
        QTest::newRow("flac") << "song.FLAC" << false << "audio";
        QTest::newRow("trailing dot") << "odd." << false << "other";
    }
    void categories()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, category);
        const DiskEntry e = entry(name, 10, folder);
        const DiskCategory c = DiskCategory::category(e);
        QCOMPARE(c.rawValue(), category);
        QCOMPARE(DiskCategory::fromRawValue(category), std::optional<DiskCategory>(c));
        // Folders are left out because their colour depends on the shade picked from their name
        // and need not equal the category colour.
        if (!folder)
            QCOMPARE(DiskCategory::color(e), c.color());
    }

    void rawValuesAndTitles()
    {
        QCOMPARE(DiskCategory::allCases().size(), 9);
        // Raw values are case-sensitive: "video" is one, "Video" is not. Unknown text gives no
        // value instead of falling back to "other".
        QCOMPARE(DiskCategory::fromRawValue("Video"), std::nullopt);
        QCOMPARE(DiskCategory::fromRawValue(""), std::nullopt);
        QStringList titles;
        for (const DiskCategory &c : DiskCategory::allCases())
            titles.append(c.title());
        // The comparison also fixes the order of allCases, not just the wording of the titles.
        QCOMPARE(titles, (QStringList{"Videos", "Audio", "Images", "Archives", "Documents", "Code", "Apps", "Folders",
                                      "Other"}));
        QCOMPARE(DiskCategory(DiskCategory::video).color(), QColor::fromRgbF(1.0f, 0.36f, 0.48f));
    }

    void folderShades()
    {
        // Same name, same shade; the empty name gets shade 1; shade 0 is the category colour.
        QCOMPARE(DiskCategory::color(entry("", 1, true)), QColor::fromRgbF(0.50f, 0.59f, 0.71f));
        // The name "abc" has shade index 3, as checked in stableHash.
        QCOMPARE(DiskCategory::color(entry("abc", 1, true)), QColor::fromRgbF(0.44f, 0.54f, 0.66f));
        // Size and location differ while the name stays the same, so equal colours show that only
        // the name picks the shade.
        DiskEntry elsewhere = entry("abc", 999, true);
        elsewhere.url = QUrl::fromLocalFile("/other/abc");
        QCOMPARE(DiskCategory::color(elsewhere), DiskCategory::color(entry("abc", 1, true)));
        QCOMPARE(DiskCategory::folderShades()[0], DiskCategory(DiskCategory::folders).color());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// and it has to come after the class.
BRINMOOR_TEST_MAIN(TestBubbleLayout)
#include "tst_bubble_layout.moc"
