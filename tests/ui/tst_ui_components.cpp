/*
 * Loads QML components into a test window and checks their properties, sizes, signals and drawn
 * pixels. A test builds a QmlHarness, creates an item from a type name or QML source, and stops at
 * once if that gives null. It then changes settings or properties, lets the scene settle, and
 * reads values back by property name or from a screenshot. Theme, glass and language live in the
 * process-wide AppSettings, which feeds the shared Theme, so a test sets what it depends on before
 * it measures. The harness gathers problems in its report, and most tests ask again at the end
 * whether it stayed clean.
 */
#include "FakeServices.h"
#include "QmlHarness.h"
#include "RoundedClipCheck.h"
#include "TestMain.h"

#include "engine/RemovalQuestion.h"
#include "engine/RemovalService.h"
#include "platform/ColorSchemeSource.h"
#include "settings/AppSettings.h"
#include "ui/ModuleTint.h"
#include "ui/Theme.h"

#include <QSignalSpy>
#include <cmath>

#include <QFile>
#include <QQuickItem>
#include <QSGRendererInterface>

namespace {
// Needs UI_TEST_QML_DIR to be a string literal from the build, because it is joined to "/" at
// compile time. The bytes go to createFromSource unchanged.
QByteArray testQml(const QString &name)
{
    QFile f(QStringLiteral(UI_TEST_QML_DIR "/") + name);
    // qFatal ends the whole run, so callers never have to deal with an empty source standing for a
    // missing file.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test QML %s", qPrintable(name));
    return f.readAll();
}

// Gives null when the property does not exist or holds no QQuickItem, so a caller that
// dereferences the result relies on the QML declaring that name.
QQuickItem *itemProp(QObject *o, const char *name) { return qvariant_cast<QQuickItem *>(o->property(name)); }
// A name the object does not have yields an invalid QColor, which compares unequal to any valid
// expected colour.
QColor colorProp(QObject *o, const char *name) { return o->property(name).value<QColor>(); }
double realProp(QObject *o, const char *name) { return o->property(name).toDouble(); }

// Every item below `root` in the visual tree.
QList<QQuickItem *> allItems(QQuickItem *root)
{
    // Depth first: each child comes just before its own descendants, and root itself is left out.
    // The pointers are borrowed, so the list only holds until the scene adds or destroys items;
    // callers collect it afresh when they need it.
    QList<QQuickItem *> out;
    for (QQuickItem *child : root->childItems()) {
        out << child;
        out += allItems(child);
    }
    return out;
}
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// only fills the rows for the test of the same name, which then runs once per row and reads its
// columns with QFETCH. The QFETCH names and types must match the addColumn calls.
class TestUiComponents : public QObject
{
    Q_OBJECT

    void setTheme(const QString &theme)
    {
        // Reading the value back shows that the setting took the name as given. A failed QCOMPARE
        // returns only from this helper: the failure is recorded, but the calling test carries on.
        AppSettings::shared().setThemeRaw(theme);
        QCOMPARE(AppSettings::shared().themeRaw(), theme);
    }

private Q_SLOTS:
    // Runs once, before the first test, so the fakes are in place before any QML is created. The
    // color scheme source is moved into the service holder, which owns it from then on.
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        Service<ColorSchemeSource>::set(std::make_unique<FixedColorSchemeSource>());
    }
    // Qt Test calls this before every test function and again for each data row, so a row starts
    // from a reset sandbox and not from what the row before it left.
    void init() { TestSandbox::current()->reset(); }

    void gallery_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "Light";
        QTest::newRow("dark") << "Dark";
    }
    // Loads one page of components under each theme. A QML warning anywhere on it fails the row,
    // even if the picture comes out.
    void gallery()
    {
        QFETCH(QString, theme);
        setTheme(theme);
        QmlHarness qml;
        QQuickItem *item = qml.createFromSource(testQml("Gallery.qml"), {}, QSize(1100, 760));
        // The null check comes first because later lines use the item; the clean check after it
        // also catches warnings from an item that did load.
        QVERIFY2(item, qPrintable(qml.report()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // Theme must have followed the setting: the raw value "Dark" gives true, "Light" gives
        // false.
        QCOMPARE(Theme::shared().dark(), theme == QLatin1String("Dark"));
        const QImage shot = qml.screenshot(item, QStringLiteral("ui-gallery-") + theme.toLower());
        QVERIFY(!shot.isNull());
    }

    // The line under a screen after a removal reads in the language in use, the items
    // kept with their reasons too, also when the language changes after the removal.
    void removalLineFollowsTheLanguage()
    {
        // The first expected line is English, so the language is set here and not left to the
        // machine's locale.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        RemovalPlan::Step moved{QStringLiteral("/home/u/Downloads/a.bin"), QStringLiteral("a.bin"),
                                RemovalPlan::Action::trash};
        // Gives the removed item a size to report. The checks below stop at the opening bracket,
        // so they do not depend on how 2,500,000 bytes are formatted.
        moved.bytes = 2'500'000;
        RemovalPlan::Step held{QStringLiteral("/home/u/.mozilla/History-wal"), QStringLiteral("History-wal"),
                               RemovalPlan::Action::refused, RemovalPlan::Reason::programRunning};
        held.program = QStringLiteral("Firefox");
        RemovalService::Result result;
        // One step that went through and one that was held back. reasonText runs here while
        // English is in force, so the German check below can pass only if the reason is put into
        // words again after the switch.
        result.outcomes = {{moved, RemovalService::State::removed, {}},
                           {held, RemovalService::State::refused, RemovalQuestion::reasonText(held)}};
        // The bar gets its result once, at creation, and it is not set again. Any later change in
        // its message comes from the language alone.
        QmlHarness qml;
        QQuickItem *bar = qml.createFromSource("import QtQuick\nimport Brinmoor\nRemovalResultBar { width: 640 }",
                                               {{QStringLiteral("result"), RemovalService::forView(result)}},
                                               QSize(660, 80));
        QVERIFY2(bar, qPrintable(qml.report()));
        qml.settle();
        const QString english = bar->property("message").toString();
        QVERIFY2(english.startsWith(QStringLiteral("Moved 1 item (")) && english.contains(QStringLiteral("History-wal (Firefox is running)")),
                 qPrintable(english));
        qml.screenshot(bar, QStringLiteral("removal-line-en"));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        qml.settle();
        // A copy of the text, taken before the language goes back, so the bar's next change does
        // not touch it.
        const QString german = bar->property("message").toString();
        qml.screenshot(bar, QStringLiteral("removal-line-de"));
        // English comes back before the check, not after it: a failed QVERIFY2 returns at once and
        // would leave German set.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // Both halves must be German: the count of moved items at the start, and the kept item
        // with its reason.
        QVERIFY2(german.startsWith(QStringLiteral("1 Objekt (")) && german.contains(QStringLiteral("1 Objekt nicht entfernt: History-wal (Firefox läuft)")),
                 qPrintable(german));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A rounded box's thin border shows on all four sides under the software scene graph
    // too (a border of half a pixel lost its right and bottom sides there).
    void thinBordersShowOnEverySide_data()
    {
        // source is the component under test and box is the area it should cover in the window.
        // The form section is given no height: its 60 high content makes it 76, so 16 come from
        // the section itself.
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QRect>("box");
        QTest::newRow("form section") << QByteArray("AIFormSection { x: 20; y: 20; width: 200; Item { width: 10; height: 60 } }")
                                      << QRect(20, 20, 200, 76);
        QTest::newRow("detail tile") << QByteArray("DetailInfoTile { x: 20; y: 20; width: 200; height: 80; title: \"T\" }")
                                     << QRect(20, 20, 200, 80);
    }
    void thinBordersShowOnEverySide()
    {
        QFETCH(QByteArray, source);
        QFETCH(QRect, box);
        setTheme(QStringLiteral("Light"));
        QmlHarness qml;
        // The component sits on a white page with at least 20 pixels around it, so its border is
        // not cut off by the window's edge.
        QQuickItem *item = qml.createFromSource("import QtQuick\nimport Brinmoor\nRectangle { width: 240; height: 120; color: \"white\"; "
                                                    + source + " }",
                                                {}, QSize(240, 120));
        QVERIFY2(item, qPrintable(qml.report()));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // The skip comes after the load checks, so a machine with a graphics API still proves that
        // the component loads without warnings.
        if (qml.window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
            QSKIP("the windows here are drawn through a graphics API, not the software scene graph");
        // The row's name becomes part of the picture's name, with dashes for spaces: "form
        // section" gives ui-thin-border-form-section.
        const QImage shot = qml.screenshot(item, QStringLiteral("ui-thin-border-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
        // QRect works in whole pixels, and right() and bottom() are the last ones inside. For x 20
        // and width 200, right() is 219 and the centre is (20 + 219) / 2 = 119, so the edge
        // samples fall on the border and not one pixel past it.
        const QPoint mid = box.center();
        // Three pixels below the top edge is past a thin border but still near it, which gives the
        // fill colour the edges are compared with.
        const QColor inside = shot.pixelColor(mid.x(), box.top() + 3);
        const struct { const char *side; QPoint at; } edges[] = {
            {"left", {box.left(), mid.y()}},
            {"right", {box.right(), mid.y()}},
            {"top", {mid.x(), box.top()}},
            {"bottom", {mid.x(), box.bottom()}},
        };
        // An edge passes when its pixel differs at all from the fill. The side's name is the
        // failure message, so a lost border says which one it was.
        for (const auto &edge : edges)
            QVERIFY2(shot.pixelColor(edge.at) != inside, edge.side);
        // The same line on both sides.
        QCOMPARE(shot.pixelColor(box.right(), mid.y()), shot.pixelColor(box.left(), mid.y()));
    }

    // Walks one set of live cards through several themes and glass values, and checks after each
    // step both the values they hold and the pixels they draw.
    void cardsRestyleTogether()
    {
        setTheme(QStringLiteral("Light"));
        AppSettings::shared().setGlass(0.0);
        QmlHarness qml;
        QQuickItem *row = qml.createFromSource(testQml("Cards.qml"), {}, QSize(760, 200));
        QVERIFY2(row && qml.clean(), qPrintable(qml.report()));
        // The cards can let the window show through, so a fixed white behind them keeps the
        // samples comparable from step to step.
        qml.window()->setColor(Qt::white);
        QList<QQuickItem *> cards;
        for (const QVariant &v : row->property("cards").toList())
            cards << qvariant_cast<QQuickItem *>(v);
        // Guards the loops below, which would pass without checking anything if the list came back
        // empty.
        QCOMPARE(cards.size(), 3);

        // Takes one picture and returns one colour per card, in the order of cards. The sample
        // lies 30 from the left and 40 down, or 4 above the bottom on a card too low for that:
        // height 80 gives y 40, height 30 gives y 26.
        auto centreColours = [&](const QString &shot) {
            const QImage img = qml.screenshot(row, shot);
            QList<QColor> out;
            for (QQuickItem *card : cards) {
                // A point on the card's own surface (the bottom-left, clear of content).
                const QPointF p = card->mapToItem(row, QPointF(30, std::min(card->height() - 4, 40.0)));
                out << img.pixelColor(p.toPoint());
            }
            return out;
        };
        struct Step {
            const char *theme;
            double glass;
        };
        // Neighbouring steps must look different, because each is compared with the one before it.
        // Two settings that draw alike must not be put side by side. NaN follows glass 0 in the
        // same theme, so it may not look like 0; 1.3 tries a value above 1.
        const Step steps[] = {{"Light", 0.0}, {"Light", 1.0}, {"Dark", 1.0}, {"Dark", 0.0}, {"Dark", qQNaN()}, {"Light", 1.3}};
        QList<QColor> previous;
        for (const Step &step : steps) {
            setTheme(QString::fromLatin1(step.theme));
            AppSettings::shared().setGlass(step.glass);
            qml.settle();
            const bool dark = QLatin1String(step.theme) == QLatin1String("Dark");
            for (QQuickItem *card : cards) {
                // The expected tint is worked out from the step's raw glass value, NaN and 1.3
                // included, so cardTintFor and the path through the setting have to treat such
                // values alike.
                QCOMPARE(colorProp(card, "tint"), Theme::cardTintFor(step.glass, dark));
                QCOMPARE(colorProp(card, "material"), Theme::shared().cardMaterial());
            }
            // Each step gets its own picture name, such as ui-cards-light-glass1.3.
            const QList<QColor> now = centreColours(QStringLiteral("ui-cards-%1-glass%2").arg(QString::fromLatin1(step.theme).toLower()).arg(step.glass));
            // Every card drew the new look, not just the first.
            if (!previous.isEmpty()) {
                for (int i = 0; i < now.size(); ++i)
                    QVERIFY2(now[i] != previous[i], qPrintable(QStringLiteral("card %1 kept its look").arg(i)));
            }
            // Kept for the next step; the first step has nothing to compare with and only fills
            // this.
            previous = now;
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Checks the sizing in both directions: a card takes its size from its content, and a parent
    // that is too small does not shrink it.
    void cardTakesItsContentsSize()
    {
        QmlHarness qml;
        QQuickItem *row = qml.createFromSource(testQml("Cards.qml"), {}, QSize(760, 200));
        QVERIFY2(row && qml.clean(), qPrintable(qml.report()));
        const QVariantList cards = row->property("cards").toList();
        // The positions are a contract with Cards.qml: padded, plain and large card, in that
        // order.
        auto *padded = qvariant_cast<QQuickItem *>(cards[0]);
        auto *plain = qvariant_cast<QQuickItem *>(cards[1]);
        auto *big = qvariant_cast<QQuickItem *>(cards[2]);
        QCOMPARE(plain->width(), 200.0);
        QCOMPARE(plain->height(), 80.0);
        auto *text = itemProp(padded, "contentItem");
        QVERIFY(text);
        // The text's width depends on the font, so the expected width is derived from it. Only the
        // 28 that the card adds on top is fixed.
        QCOMPARE(padded->width(), text->implicitWidth() + 28);
        // Larger than its parent: the card follows its content and clips it.
        QCOMPARE(big->width(), 300.0);
        QCOMPARE(big->height(), 120.0);
        // Confirms the setup: if the parent were not narrower than the card, the two size checks
        // above would say nothing about overflow.
        QVERIFY(big->parentItem()->width() < big->width());
        QCOMPARE(realProp(big, "radius"), 18.0);
    }

    // The card clips its content to its rounded outline, antialiased, with the theme's
    // radius or one it is given (drawn here by the software scene graph, whose layer has
    // its corners cleared; tst_card_clip_gl draws it through OpenGL).
    void cardClipsToItsRoundedShape_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<qreal>("radius");
        // The radius is handed to CardCorners.qml in every row, 18 included, so the test knows
        // which outline to expect.
        QTest::newRow("dark-theme-radius") << "Dark" << qreal(18);
        QTest::newRow("light-theme-radius") << "Light" << qreal(18);
        QTest::newRow("dark-own-radius") << "Dark" << qreal(40);
    }
    void cardClipsToItsRoundedShape()
    {
        QFETCH(QString, theme);
        QFETCH(qreal, radius);
        AppSettings::shared().setThemeRaw(theme);
        QmlHarness qml;
        QQuickItem *row = qml.createFromSource(testQml("CardCorners.qml"), {{"cardRadius", radius}}, QSize(760, 220));
        QVERIFY2(row && qml.clean(), qPrintable(qml.report()));
        const QVariantList cards = row->property("cards").toList();
        // The same card without and with content. The clip check takes both, so their order in the
        // QML list matters.
        auto *empty = qvariant_cast<QQuickItem *>(cards[0]);
        auto *filled = qvariant_cast<QQuickItem *>(cards[1]);
        QCOMPARE(realProp(filled, "radius"), radius);
        const QImage shot = qml.screenshot(row, QStringLiteral("ui-card-corner-") + QString::fromLatin1(QTest::currentDataTag()));
        // Faults come back as text, and an empty list means a pass. Joined by line breaks, they
        // all show in one failure.
        const QStringList faults = RoundedClipCheck::faults(shot, row, empty, filled, radius);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // A card holding a long list draws its shadows and rim in slices and its content
    // without the layer: no image of the card's full height is kept (each painted item
    // keeps one of its own size). It looks as a short card does: the shadow beside and
    // below it is the same.
    void tallCardKeepsNoImageOfItsHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("layered");
        // The rows pin the layer as on at 2048 and off at 2400, and leave open where between the
        // two it changes.
        QTest::newRow("short") << 300 << true;
        QTest::newRow("just short enough") << 2048 << true;
        QTest::newRow("tall") << 2400 << false;
        QTest::newRow("a long list") << 6000 << false;
    }
    void tallCardKeepsNoImageOfItsHeight()
    {
        QFETCH(int, height);
        QFETCH(bool, layered);
        AppSettings::shared().setThemeRaw(QStringLiteral("Light"));
        // Two cards of equal width on white: reference always has content 300 high, card has the
        // row's height. The content is transparent, so only the cards' own surface and shadow are
        // drawn.
        const QByteArray source = "import QtQuick\nimport Brinmoor\n"
                                  "Item { property alias reference: reference; property alias card: card\n"
                                  "  Rectangle { anchors.fill: parent; color: 'white' }\n"
                                  "  BrinmoorCard { id: reference; x: 40; y: 40; width: 200\n"
                                  "    Rectangle { implicitHeight: 300; color: 'transparent' } }\n"
                                  "  BrinmoorCard { id: card; x: 300; y: 40; width: 200\n"
                                  "    Rectangle { implicitHeight: " + QByteArray::number(height) + "; color: 'transparent' } } }\n";
        QmlHarness qml;
        // The cards start at y 40 in a window 100 higher than the card, which leaves 60 below it
        // for the shadow that is sampled later.
        QQuickItem *root = qml.createFromSource(source, {}, QSize(540, height + 100));
        QVERIFY2(root && qml.clean(), qPrintable(qml.report()));
        QQuickItem *card = itemProp(root, "card");
        QQuickItem *reference = itemProp(root, "reference");
        // The card adds nothing to its content's height, so the row's number can be used as the
        // card's height from here on.
        QCOMPARE(card->height(), qreal(height));
        QList<QQuickItem *> below{card};
        // Gathers the card and everything below it, level by level, while the list grows. It goes
        // by index because appending may move the storage, which would break iterators.
        for (qsizetype i = 0; i < below.size(); ++i)
            below << below[i]->childItems();
        for (QQuickItem *i : std::as_const(below)) {
            // The bound that shows no tall image is kept. A layered card may have painted items up
            // to 100 higher than itself; otherwise 400 is the limit, however high the card is, so
            // a 6000 high one must be made of small pieces.
            if (i->inherits("QQuickPaintedItem") && i->isVisible())
                QVERIFY2(i->height() <= (layered ? height + 100 : 400),
                         qPrintable(QStringLiteral("%1 painted %2 high").arg(i->metaObject()->className()).arg(i->height())));
            // layer is a grouped property, so it is read as an object first and then asked for
            // enabled.
            if (i->objectName() == QLatin1String("cardClip"))
                QCOMPARE(i->property("layer").value<QObject *>()->property("enabled").toBool(), layered);
        }

        const QImage shot = qml.screenshot(root, QStringLiteral("ui-card-tall-%1").arg(height));
        // Takes a point in a card's own coordinates and reads the picture there, so one offset can
        // be used on both cards although they stand at different places.
        const auto at = [&](QQuickItem *c, QPointF p) { return shot.pixelColor(c->mapToItem(root, p).toPoint()); };
        // Beside the card half way down, and under the middle of its bottom edge.
        for (const auto &[x, fromBottom] : {std::pair{-6.0, -150.0}, std::pair{206.0, -150.0}, std::pair{100.0, 8.0},
                                            std::pair{100.0, 14.0}, std::pair{-4.0, 6.0}}) {
            // Heights are counted from the bottom edge, so both cards are read at matching places.
            // With -150, the 300 high reference is read at y 150 and a 6000 high card at y 5850.
            // An x of -6 or 206 lies just outside the 200 wide card.
            const QColor expected = at(reference, QPointF(x, reference->height() + fromBottom));
            const QColor shown = at(card, QPointF(x, card->height() + fromBottom));
            // Three levels out of 255 are allowed, as a shadow put together from slices need not
            // round exactly as one drawn whole.
            QVERIFY2(std::abs(expected.red() - shown.red()) <= 3 && std::abs(expected.green() - shown.green()) <= 3,
                     qPrintable(QStringLiteral("%1 at (%2, %3 from the bottom), a short card shows %4")
                                    .arg(shown.name()).arg(x).arg(fromBottom).arg(expected.name())));
        }
    }

    // Follows a tint from a screen down to the controls inside it, then changes it and moves a
    // control out, to show that the value is looked up live and not fixed at creation.
    void moduleTintFlowsDown()
    {
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(testQml("Tints.qml"), {}, QSize(700, 200));
        QVERIFY2(root && qml.clean(), qPrintable(qml.report()));
        // These two must equal the colours written in Tints.qml.
        const QColor orange(QStringLiteral("#ff9500"));
        const QColor red(QStringLiteral("#ff3b30"));
        QQuickItem *plain = itemProp(root, "plain");
        QQuickItem *inScreen = itemProp(root, "inScreen");
        QQuickItem *deep = itemProp(root, "deep");
        QQuickItem *prominent = itemProp(root, "prominent");
        QQuickItem *secondary = itemProp(root, "secondary");

        // Nobody tinted it: the brand accent.
        QCOMPARE(colorProp(plain, "tint"), Theme::brandAccent());
        QCOMPARE(colorProp(itemProp(plain, "contentItem"), "color"), Theme::brandAccent());
        QCOMPARE(colorProp(inScreen, "tint"), orange);
        QCOMPARE(colorProp(deep, "moduleTint"), orange);
        // A prominent button draws in its own tint; the screen keeps its own.
        QCOMPARE(colorProp(prominent, "moduleTint"), red);
        // A tint set on the button stays with it and does not travel up to the screen around it.
        QCOMPARE(colorProp(root, "screenTint"), orange);
        // The secondary style takes no tint.
        QCOMPARE(colorProp(itemProp(secondary, "contentItem"), "color"), Theme::shared().textPrimary());

        qml.screenshot(root, QStringLiteral("ui-module-tint"));

        // A new tint for the screen reaches everything inside but the prominent button.
        QQuickItem *screen = itemProp(root, "screen");
        // With false, no attached object is created: null would mean the QML never attached a tint
        // to the screen. The test thus changes the very object that the controls read from.
        QObject *attached = qmlAttachedPropertiesObject<ModuleTint>(screen, false);
        QVERIFY(attached);
        attached->setProperty("color", QColor(Qt::green));
        // Read without settling, so the new tint must reach the controls within the setProperty
        // call itself.
        QCOMPARE(colorProp(inScreen, "tint"), QColor(Qt::green));
        QCOMPARE(colorProp(deep, "moduleTint"), QColor(Qt::green));
        QCOMPARE(colorProp(prominent, "moduleTint"), red);
        // Moved out of the screen, a control reads what its new place gives it.
        deep->setParentItem(itemProp(root, "elsewhere"));
        // setParentItem changes the visual parent and not the QObject owner, so the tint has to
        // follow the visual tree. Nothing gives a tint in the new place, and the brand accent
        // applies again.
        QCOMPARE(colorProp(deep, "moduleTint"), Theme::brandAccent());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Checks the style values of each state first, then that the shadow and glow really reach the
    // pixels around the capsule.
    void buttonStates()
    {
        QmlHarness qml;
        QQuickItem *row = qml.createFromSource(testQml("Buttons.qml"), {}, QSize(700, 140));
        QVERIFY2(row && qml.clean(), qPrintable(qml.report()));
        // A plain white behind the row lets the disabled button be checked for exact white beneath
        // it.
        qml.window()->setColor(Qt::white);
        QQuickItem *on = itemProp(row, "enabledButton");
        QQuickItem *off = itemProp(row, "disabledButton");

        QCOMPARE(realProp(on, "baseOpacity"), 1.0);
        QCOMPARE(colorProp(on, "veilColor").alpha(), 0);
        QCOMPARE(realProp(on, "dropShadowOpacity"), 0.28);
        QCOMPARE(realProp(on, "glowOpacity"), 0.45);
        QCOMPARE(realProp(on, "glowRadius"), 14.0);
        QCOMPARE(realProp(off, "baseOpacity"), 0.55);
        // The tolerance leaves room for a colour held in 8 bits: 0.12 becomes 31 / 255 = 0.1216,
        // which is 0.0016 off and passes.
        QVERIFY(std::abs(colorProp(off, "veilColor").alphaF() - 0.12) < 0.005);
        QCOMPARE(realProp(off, "dropShadowOpacity"), 0.0);
        QCOMPARE(realProp(off, "glowOpacity"), 0.0);
        QCOMPARE(realProp(on, "leftPadding"), 18.0);
        QCOMPARE(realProp(on, "topPadding"), 9.0);

        // Below the enabled capsule its shadow and glow show; below the disabled none.
        const QImage img = qml.screenshot(row, QStringLiteral("ui-buttons"));
        // The point three pixels under the middle of the button's bottom edge, outside its body,
        // where only a shadow or glow can colour the white.
        auto below = [&](QQuickItem *b) { return b->mapToItem(row, QPointF(b->width() / 2, b->height() + 3)).toPoint(); };
        QVERIFY(img.pixelColor(below(on)) != QColor(Qt::white));
        QCOMPARE(img.pixelColor(below(off)), QColor(Qt::white));

        // Pressed: smaller, darker, a tight glow; released: back.
        on->setProperty("down", true);
        // Glow and brightness have to change at once, while the scale below is waited for and may
        // take time to arrive.
        QCOMPARE(realProp(on, "glowOpacity"), 0.2);
        QCOMPARE(realProp(on, "glowRadius"), 4.0);
        QCOMPARE(realProp(on, "brightness"), -0.04);
        QTRY_COMPARE(on->scale(), 0.95);
        // Writing an invalid QVariant resets a property that has a reset function, which ends the
        // forced state. The explicit false after it makes the button released in any case.
        on->setProperty("down", QVariant());
        on->setProperty("down", false);
        QCOMPARE(realProp(on, "glowOpacity"), 0.45);
        QTRY_COMPARE(on->scale(), 1.0);

        // The liquid style: fill by appearance, label in the tint, 16-point semibold.
        QQuickItem *liquid = itemProp(row, "liquid");
        // One live button goes through both themes, so its fill has to follow the change. Dark is
        // last and stays in force for the checks that follow.
        for (const char *choice : {"Light", "Dark"}) {
            setTheme(QString::fromLatin1(choice));
            qml.settle();
            QCOMPARE(colorProp(liquid, "fill"), Theme::liquidFillFor(QLatin1String(choice) == QLatin1String("Dark")));
        }
        QCOMPARE(colorProp(itemProp(liquid, "contentItem"), "color"), Theme::brandAccent());
        QCOMPARE(liquid->property("font").value<QFont>().pixelSize(), 16);
        QCOMPARE(realProp(liquid, "leftPadding"), 28.0);
        QCOMPARE(realProp(liquid, "topPadding"), 14.0);
        // Here the dimming is on the item's own opacity, not in a baseOpacity as with the button
        // above.
        liquid->setEnabled(false);
        QCOMPARE(liquid->opacity(), 0.55);

        // A glass group adds nothing to what its content lays out.
        QQuickItem *group = itemProp(row, "group");
        QQuickItem *groupRow = itemProp(row, "groupRow");
        // Compared with the row inside it rather than with fixed numbers, since the row's size
        // depends on fonts.
        QCOMPARE(group->implicitWidth(), groupRow->implicitWidth());
        QCOMPARE(group->implicitHeight(), groupRow->implicitHeight());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Drives the tile with real pointer moves and a property, to fix which state wins when several
    // apply.
    void iconTileLooks()
    {
        QmlHarness qml;
        QQuickItem *tile = qml.create(QStringLiteral("IconTile"),
                                      {{"systemImage", "scope"}, {"size", 40}}, QSize(80, 80));
        QVERIFY2(tile && qml.clean(), qPrintable(qml.report()));
        // The 40 wide tile now covers 20 to 60 of the 80 wide window, so (40, 40) is its centre
        // and (79, 79) lies outside.
        tile->setPosition(QPointF(20, 20));
        qml.window()->setColor(Theme::shared().windowColor());
        // For size 40 the radius is 0.3 of it and the symbol 0.47 of it. The second is compared
        // with a tolerance, because 18.8 has no exact binary form.
        QCOMPARE(realProp(tile, "cornerRadius"), 12.0);
        QVERIFY(std::abs(realProp(tile, "symbolSize") - 18.8) < 1e-9);
        QTest::mouseMove(qml.window(), QPoint(79, 79)); // the pointer starts away from the tile
        QTRY_COMPARE(tile->property("tileState").toString(), QStringLiteral("rest"));

        // The pointer over the tile brightens it; leaving restores the rest look.
        QTest::mouseMove(qml.window(), QPoint(40, 40));
        QTRY_COMPARE(tile->property("tileState").toString(), QStringLiteral("hovered"));
        QCOMPARE(colorProp(tile, "symbolColor"), Theme::brandAccent());
        qml.screenshot(tile, QStringLiteral("ui-icon-tile-hovered"));
        // Leaves in small moves, as a hand would: (49, 31) and (58, 22) are still on the tile,
        // (67, 13) and (76, 4) are off it.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(qml.window(), QPoint(40 + 9 * step, 40 - 9 * step));
        QTRY_COMPARE(tile->property("tileState").toString(), QStringLiteral("rest"));

        // Selected wins over the pointer: white symbol, radius-7 shadow.
        tile->setProperty("selected", true);
        QTest::mouseMove(qml.window(), QPoint(40, 40));
        // The hover has to be there first. Without this wait, the next check could pass simply
        // because the pointer had not arrived yet.
        QTRY_VERIFY(tile->property("hovering").toBool());
        QCOMPARE(tile->property("tileState").toString(), QStringLiteral("selected"));
        QCOMPARE(colorProp(tile, "symbolColor"), QColor(Qt::white));
        QCOMPARE(realProp(tile, "shadowRadius"), 7.0);
        qml.screenshot(tile, QStringLiteral("ui-icon-tile-selected"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The widths are for a bar 200 wide. The fraction is held between 0 and 1 and the fill never
    // gets narrower than 3: 0.5 gives 100, 1.7 gives 200, and -1, 0 and NaN give 3.
    void heatBarFill_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("width");
        QTest::newRow("-1") << -1.0 << 3.0;
        QTest::newRow("0") << 0.0 << 3.0;
        QTest::newRow("NaN") << qQNaN() << 3.0;
        QTest::newRow("0.5") << 0.5 << 100.0;
        QTest::newRow("1.7") << 1.7 << 200.0;
    }
    void heatBarFill()
    {
        QFETCH(double, fraction);
        QFETCH(double, width);
        QmlHarness qml;
        const QColor tint(255, 0, 0);
        QQuickItem *bar = qml.create(QStringLiteral("HeatBar"), {{"fraction", fraction}, {"tint", tint}}, QSize(200, 4));
        QVERIFY2(bar && qml.clean(), qPrintable(qml.report()));
        // The expected widths assume exactly 200, so the bar is set to it before anything is read.
        bar->setWidth(200);
        qml.window()->setColor(Qt::white);
        QCOMPARE(bar->height(), 4.0);
        QCOMPARE(realProp(bar, "fillWidth"), width);
        const QImage img = qml.screenshot(bar, QStringLiteral("ui-heat-bar-") + QString::fromLatin1(QTest::currentDataTag()));
        // Filled up to the fill's end, only the faint track beyond it.
        auto reddish = [&](int x) { const QColor c = img.pixelColor(x, 2); return c.red() - c.green() > 60; };
        // Red must exceed green by more than 60. White gives 0, and even the light start of the
        // fill passes: the tint at 0.55 on white has green 115, a difference of 140.
        QVERIFY(reddish(1));
        // At full width no track is left to look at. Otherwise the sample lies three pixels past
        // the end, at x 103 for a fill of 100.
        if (width < 200)
            QVERIFY(!reddish(int(width) + 3));
        // The tag is a plain char pointer; comparing it with a QByteArray compares the text and
        // not the address.
        if (QTest::currentDataTag() == QByteArray("0.5")) {
            // Leading end the tint at 0.55 (on white), trailing end the full tint.
            QVERIFY(std::abs(img.pixelColor(2, 2).green() - 255 * 0.45) < 30);
            QVERIFY(img.pixelColor(97, 2).green() < 40);
        }
        // Wider room, wider fill.
        bar->setWidth(300);
        // Works back from the expected width to the fraction in use: 100 means 0.5, so 150 of 300,
        // and 200 means 1, so 300. A width of 3 is the minimum and not a share, so it counts as 0
        // and stays 3.
        QCOMPARE(realProp(bar, "fillWidth"), std::max(3.0, 300 * (width == 3.0 ? 0.0 : width / 200)));
    }

    // What each phase should show. Every row is given the same caption text, but idle and working
    // must leave it out.
    void scanActionButtonPhases_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("caption");
        QTest::newRow("idle") << "idle" << true << "scope" << "";
        QTest::newRow("working") << "working" << false << "" << "";
        QTest::newRow("ready") << "ready" << true << "broom.fill" << "3.2 GB selected";
        QTest::newRow("done") << "done" << true << "arrow.clockwise" << "3.2 GB selected";
    }
    void scanActionButtonPhases()
    {
        QFETCH(QString, phase);
        QFETCH(bool, button);
        QFETCH(QString, symbol);
        QFETCH(QString, caption);
        for (const char *choice : {"Light", "Dark"}) {
            setTheme(QString::fromLatin1(choice));
            // A new harness for each theme, so warnings and the window from the first do not carry
            // over into the second.
            QmlHarness qml;
            QQuickItem *view = qml.create(QStringLiteral("ScanActionButton"),
                                          {{"phase", phase}, {"title", "Go"}, {"caption", "3.2 GB selected"}}, QSize(500, 120));
            QVERIFY2(view && qml.clean(), qPrintable(qml.report()));
            view->setWidth(500);
            qml.window()->setColor(Theme::shared().windowColor());
            QVERIFY(view->height() >= 78);
            // Found by object name, since the caption is an inner item and not a property of the
            // view.
            QQuickItem *captionText = view->findChild<QQuickItem *>(QStringLiteral("caption"));
            QVERIFY(captionText);
            // The caption's line keeps its 14 even when it has no text, so the layout does not
            // jump between phases.
            QCOMPARE(captionText->height(), 14.0);
            QCOMPARE(captionText->property("text").toString(), caption);
            QQuickItem *b = itemProp(view, "button");
            QCOMPARE(b->isVisible(), button);
            QCOMPARE(view->property("symbol").toString(), symbol);
            if (button) {
                QCOMPARE(b->property("symbol").toString(), symbol);
                QCOMPARE(b->property("text").toString(), QStringLiteral("Go"));
                // A one-word title still gets a label of at least 290 points.
                QVERIFY(itemProp(b, "contentItem")->width() >= 290);
            } else {
                // While working, the button is hidden but the item around it keeps a height of 44,
                // so what lies below stays in place.
                QQuickItem *slot = b->parentItem();
                QCOMPARE(slot->height(), 44.0);
            }
            qml.screenshot(view, QStringLiteral("ui-scan-action-%1-%2").arg(phase, QString::fromLatin1(choice).toLower()));
        }
    }

    void scanActionButtonClicksAndTruncates()
    {
        QmlHarness qml;
        // Twelve repeats make the text far wider than the 420 the view is given, whatever the
        // font.
        const QString longCaption = QStringLiteral("Ready to clean ") + QString(QStringLiteral("a very long list of things, ")).repeated(12);
        QQuickItem *view = qml.create(QStringLiteral("ScanActionButton"),
                                      {{"phase", "ready"}, {"title", "Clean"}, {"caption", longCaption}}, QSize(420, 120));
        QVERIFY2(view && qml.clean(), qPrintable(qml.report()));
        view->setWidth(420);
        QQuickItem *captionText = view->findChild<QQuickItem *>(QStringLiteral("caption"));
        QVERIFY(captionText->property("truncated").toBool());
        QCOMPARE(captionText->property("lineCount").toInt(), 1);
        // The signal belongs to a type known here only as a QQuickItem, so it is named as a string
        // and looked up at run time.
        QSignalSpy activated(view, SIGNAL(activated()));
        QQuickItem *b = itemProp(view, "button");
        // Mouse events take window coordinates, so the button's centre is mapped to the scene
        // first.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, b->mapToScene(QPointF(b->width() / 2, b->height() / 2)).toPoint());
        QTRY_COMPARE(activated.count(), 1);
        // Working: no button to click.
        view->setProperty("phase", "working");
        // Clicks half way across the 420 wide view, then settles, to give an unwanted signal time
        // to arrive. The count must still be 1 from the first click.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, QPoint(210, 50));
        qml.settle();
        QCOMPARE(activated.count(), 1);
        QCOMPARE(captionText->property("text").toString(), QString());
    }

    // Feeds the view through its activity object, as reported paths come and go, and checks the
    // room the path block takes up as well as the rows in it.
    void scanProgressPaths()
    {
        for (const char *choice : {"Light", "Dark"}) {
            setTheme(QString::fromLatin1(choice));
            QmlHarness qml;
            QQuickItem *view = qml.createFromSource(testQml("Progress.qml"), {}, QSize(500, 260));
            QVERIFY2(view && qml.clean(), qPrintable(qml.report()));
            qml.window()->setColor(Theme::shared().windowColor());
            auto *activity = qvariant_cast<QObject *>(view->property("activity"));
            QQuickItem *block = itemProp(view, "pathBlock");
            QQuickItem *card = itemProp(view, "card");

            // Nothing reported yet: caption and bar only, no room kept for paths.
            QCOMPARE(block->height(), 0.0);
            QTRY_VERIFY(!block->isVisible());
            // Measured and not fixed, so the later checks are about how much the card grows and
            // whether it shrinks back.
            const double bareHeight = card->height();
            qml.screenshot(view, QStringLiteral("ui-scan-progress-empty-") + QString::fromLatin1(choice).toLower());

            // Picks rows by their rowOpacity property and sorts them by y, because the order in
            // the item tree need not be the order on screen. Index 0 is the top row. Call it again
            // after each change, since rows may have been replaced.
            auto rows = [&] {
                QList<QQuickItem *> out;
                for (QQuickItem *r : allItems(view))
                    if (r->property("rowOpacity").isValid())
                        out << r;
                std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
                return out;
            };
            activity->setProperty("recent", QStringList{"~/Library/Caches/one"});
            QTRY_VERIFY(block->isVisible());
            // One path already claims the full 46, so further paths do not move the layout. The
            // card grows by 58: the block and a gap of 12 above or below it.
            QTRY_COMPARE(block->height(), 46.0);
            QTRY_COMPARE(card->height(), bareHeight + 46 + 12);
            QCOMPARE(rows().size(), 1);
            QCOMPARE(realProp(rows()[0], "rowOpacity"), 0.95);
            // The one row sits at the bottom of the block.
            QQuickItem *only = rows()[0];
            // Maps the row's lower edge into the block, where it must meet the block's own bottom
            // at 46, give or take half a pixel.
            QVERIFY(std::abs(only->mapToItem(block, QPointF(0, only->height())).y() - 46) < 0.5);

            const QString longPath = QStringLiteral("~/Library/Application Support/") + QString(QStringLiteral("deeply/nested/")).repeated(20) + QStringLiteral("file.bin");
            activity->setProperty("recent", QStringList{"~/Library/Caches/one", "~/Library/Caches/two", longPath});
            QTRY_COMPARE(rows().size(), 3);
            // Three rows being present does not mean that they have come to rest, so positions and
            // opacities are read only after more settling.
            qml.settle(300);
            const auto three = rows();
            // The last path in the list is the newest and stands out at 0.95; the older ones share
            // 0.62 whatever their age.
            QCOMPARE(realProp(three[0], "rowOpacity"), 0.62);
            QCOMPARE(realProp(three[1], "rowOpacity"), 0.62);
            QCOMPARE(realProp(three[2], "rowOpacity"), 0.95);
            // The newest is the bottom row, shortened in the middle on one line.
            QCOMPARE(three[2]->property("text").toString(), longPath);
            QVERIFY(three[2]->property("truncated").toBool());
            QCOMPARE(three[2]->property("lineCount").toInt(), 1);
            QVERIFY(three[2]->width() <= 360);
            qml.screenshot(view, QStringLiteral("ui-scan-progress-") + QString::fromLatin1(choice).toLower());

            activity->setProperty("recent", QStringList{});
            QTRY_VERIFY(!block->isVisible());
            // Exactly the height from the start, so the gap of 12 has to go along with the block.
            QTRY_COMPARE(card->height(), bareHeight);
            QVERIFY2(qml.clean(), qPrintable(qml.report()));
        }
    }

    // Tests the runner's place from a clock set by hand, then lets the clock run.
    void progressBarRunner()
    {
        QmlHarness qml;
        // Not running, so nothing but the test changes seconds.
        QQuickItem *bar = qml.create(QStringLiteral("IndeterminateProgressBar"), {{"running", false}}, QSize(240, 6));
        QVERIFY2(bar && qml.clean(), qPrintable(qml.report()));
        bar->setWidth(240);
        QCOMPARE(bar->height(), 6.0);
        // A whole number of 1.4 second rounds, so the phase is 0 and the runner stands just
        // outside the left end.
        bar->setProperty("seconds", 1.4 * 1000);
        QCOMPARE(realProp(bar, "phase"), 0.0);
        QCOMPARE(realProp(bar, "runnerX"), -realProp(bar, "runnerWidth"));
        // Half a round later: 0.7 / 1.4 = 0.5. The large number of seconds costs some precision,
        // hence the tolerance.
        bar->setProperty("seconds", 1.4 * 1000 + 0.7);
        QVERIFY(std::abs(realProp(bar, "phase") - 0.5) < 1e-6);
        // The runner is 0.38 of the bar, 91.2 of 240, and travels from just outside the left end
        // to just outside the right, 331.2 in all. Half way is 165.6 - 91.2 = 74.4.
        QVERIFY(std::abs(realProp(bar, "runnerX") - (0.5 * (240 + 0.38 * 240) - 0.38 * 240)) < 1e-6);
        qml.screenshot(bar, QStringLiteral("ui-progress-bar-mid"));
        // With no width the runner must shrink to 0 as well.
        bar->setWidth(0);
        QCOMPARE(realProp(bar, "runnerWidth"), 0.0);
        // Running, the clock moves on by itself.
        bar->setWidth(240);
        bar->setProperty("running", true);
        const double before = realProp(bar, "seconds");
        // Only asks that the time grows, not by how much, so a slow machine does not fail it.
        QTRY_VERIFY(realProp(bar, "seconds") > before);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void idleStateAndLogo()
    {
        for (const char *choice : {"Light", "Dark"}) {
            setTheme(QString::fromLatin1(choice));
            QmlHarness qml;
            // Long enough to need several lines, and also the key by which its text item is found
            // below.
            const QString message = QStringLiteral("Grant a folder, then scan it for installers, archives, screenshots and large files you no longer need. Nothing is removed until you confirm.");
            QQuickItem *idle = qml.create(QStringLiteral("ModuleIdleState"),
                                          {{"icon", "folder.badge.minus"}, {"tint", Theme::shared().systemMint()}, {"title", "Clean Folders"}, {"message", message}},
                                          QSize(700, 360));
            QVERIFY2(idle && qml.clean(), qPrintable(qml.report()));
            idle->setSize(QSizeF(700, 360));
            qml.window()->setColor(Theme::shared().windowColor());
            QQuickItem *messageText = nullptr;
            for (QQuickItem *t : allItems(idle))
                if (t->property("text").toString() == message)
                    messageText = t;
            QVERIFY(messageText);
            // The room is 700 wide, so a width of at most 460 shows that the text has its own
            // limit. More than one line shows that it wraps instead of being cut.
            QVERIFY(messageText->width() <= 460);
            QVERIFY(messageText->property("lineCount").toInt() > 1);
            qml.screenshot(idle, QStringLiteral("ui-idle-state-") + QString::fromLatin1(choice).toLower());

            // A second harness gives the logo its own small window and its own report.
            QmlHarness logoQml;
            QQuickItem *logo = logoQml.create(QStringLiteral("AppLogo"), {{"size", 64}}, QSize(64, 64));
            QVERIFY2(logo && logoQml.clean(), qPrintable(logoQml.report()));
            logoQml.window()->setColor(Qt::white);
            QCOMPARE(logo->width(), 64.0);
            QCOMPARE(logo->property("usesImage").toBool(), false);
            // 17.28 is 0.27 of the size 64, and the symbol below is half of it.
            QVERIFY(std::abs(realProp(logo, "cornerRadius") - 17.28) < 1e-9);
            QCOMPARE(realProp(logo, "symbolSize"), 32.0);
            const QImage img = logoQml.screenshot(logo, QStringLiteral("ui-app-logo-") + QString::fromLatin1(choice).toLower());
            // Rounded corners: the very corner is empty, the middle of an edge is not.
            QCOMPARE(img.pixelColor(0, 0), QColor(Qt::white));
            QVERIFY(img.pixelColor(32, 1).red() < 100);
        }
    }

    // The one test that expects a warning. It also shows that the harness notices such messages,
    // which the clean checks elsewhere depend on.
    void unknownSymbolWarns()
    {
        QmlHarness qml;
        QQuickItem *icon = qml.create(QStringLiteral("SymbolIcon"), {{"name", "no.such.symbol"}}, QSize(20, 20));
        // An unknown name must not stop the item from being created; it only leaves a message that
        // names the symbol.
        QVERIFY(icon);
        QVERIFY(!qml.clean());
        QVERIFY(qml.report().contains(QLatin1String("no.such.symbol")));
    }
};

// The class has Q_OBJECT in a source file, so its moc code is included below, after the class it
// describes. Without that include the test would not link.
BRINMOOR_TEST_MAIN(TestUiComponents)
#include "tst_ui_components.moc"
