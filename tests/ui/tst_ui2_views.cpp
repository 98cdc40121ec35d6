/*
 * Loads QML components one by one through QmlHarness, moves and clicks a simulated pointer over
 * them, and reads the outcome from properties of items found by objectName. It covers the prompt
 * pill, the inline bar, the tab bar, the masked address view and the Markdown text, and takes
 * pictures of a scene in both appearances. Settings, router, network privacy and motion preference
 * are shared by the process, so init() renews them before each row. Values that change at once are
 * compared directly, while animated ones are polled, and this difference is itself part of what is
 * tested. Most tests end by asking the harness whether it has anything to report.
 */
#include "FixtureTree.h"
#include "QmlHarness.h"
#include "TestMain.h"

#include "navigation/AppRouter.h"
#include "platform/MotionPreference.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "ui/NetworkPrivacy.h"

#include <QPainter>
#include <QSignalSpy>

namespace {

// Stands in for the system's motion setting so that a test can choose it. It starts with motion
// allowed.
class FakeMotionPreference : public MotionPreference
{
public:
    bool reduceMotion() const override { return reduce; }
    // The value is stored before the signal, so a listener that reads it back sees the new one.
    // The signal goes out even when nothing changed.
    void setReduce(bool r)
    {
        reduce = r;
        Q_EMIT reduceMotionChanged();
    }
    bool reduce = false;
};

// The service takes ownership. The returned pointer is valid only until another preference is
// installed, which init() does before each test.
FakeMotionPreference *installFakeMotion()
{
    auto motion = std::make_unique<FakeMotionPreference>();
    // Taken before the move, after which the unique_ptr is empty.
    FakeMotionPreference *raw = motion.get();
    Service<MotionPreference>::set(std::move(motion));
    return raw;
}

// Gives the item's middle in scene coordinates, which the mouse functions take as positions in the
// window. Mapping also accounts for an item that is offset or scaled.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Searches the whole object tree below root by objectName and returns null if nothing matches. The
// root itself must exist, so check a component's creation before calling this.
QQuickItem *child(QQuickItem *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

// Each test builds its own harness, so windows and items vanish when the test returns and do not
// carry pointers over to the next.
class TestUi2Views : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Runs before each test and each data row, and must come before components are created,
    // because they pick up these shared objects while loading.
    void init()
    {
        TestSandbox::current()->reset();
        installFakeMotion();
        NetworkPrivacy::resetShared();
        AppRouter::resetShared();
    }

    void pillText_data()
    {
        QTest::addColumn<QVariant>("title"); // invalid: none given
        QTest::addColumn<bool>("hasContext");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no title, no context") << QVariant() << false << "en" << "Ask Zelvie about this page";
        QTest::newRow("no title, context") << QVariant() << true << "en" << "Want to know what is safe to clean?";
        // An explicit null counts as no title, just like leaving the property out, so the context
        // still chooses the text.
        QTest::newRow("null title, context") << QVariant::fromValue(nullptr) << true << "en"
                                             << "Want to know what is safe to clean?";
        QTest::newRow("title, no context") << QVariant("Explain duplicates") << false << "en" << "Explain duplicates";
        QTest::newRow("title, context") << QVariant("Explain duplicates") << true << "en" << "Explain duplicates";
        // Only an absent or null title falls back to the built-in wording. Empty text is respected
        // and shown as it is.
        QTest::newRow("empty title is a title") << QVariant("") << true << "en" << "";
        QTest::newRow("German, context") << QVariant() << true << "de" << "Möchtest du wissen, was sicher zu reinigen ist?";
        QTest::newRow("German, no context") << QVariant() << false << "de" << "Frage Zelvie zu dieser Seite";
    }
    void pillText()
    {
        QFETCH(QVariant, title);
        QFETCH(bool, hasContext);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        // Written before the pill is loaded, so its very first text is already in the chosen
        // language.
        UserDefaults::standard().setValue("app.language", language);
        QmlHarness qml;
        QVariantMap props{{"hasContext", hasContext}};
        // An invalid variant means the property is not passed at all, which tests the component's
        // own default and not an assigned value.
        if (title.isValid())
            props.insert("title", title);
        QQuickItem *pill = qml.create("ZelviePromptPill", props);
        // The item is null if the QML failed to load. Checking here shows the harness's report
        // instead of crashing on the next line.
        QVERIFY2(pill, qPrintable(qml.report()));
        QCOMPARE(pill->property("shownText").toString(), shown);
        // The property could be right while the label shows something else, so both are compared.
        QCOMPARE(child(pill, "label")->property("text").toString(), shown);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void pillNudgeAndLongTitle()
    {
        QmlHarness qml;
        QQuickItem *plain = qml.create("ZelviePromptPill", {{"title", "Ask"}});
        // Serves as the baseline for the nudged pill below, which has the same title and so the
        // same text width.
        const qreal plainWidth = plain->implicitWidth();
        QVERIFY(!child(plain, "nudge")->isVisible());
        QCOMPARE(plain->height(), 34.0);

        // The first harness stays alive, so the plain and the nudged pill exist side by side and
        // differ only in the dot.
        QmlHarness qml2;
        QQuickItem *nudged = qml2.create("ZelviePromptPill", {{"title", "Ask"}, {"nudge", true}});
        QVERIFY(child(nudged, "nudge")->isVisible());
        QCOMPARE(nudged->implicitWidth() - plainWidth, 15.0); // the dot and its gap, nothing when off

        QmlHarness qml3;
        // This text is pasted between single quotes in the QML below, so it must not contain an
        // apostrophe, a backslash or a line break.
        const QString longTitle = QStringLiteral("A very long title that goes on and on about every file in the folder");
        QQuickItem *narrow = qml3.createFromSource(
            "import QtQuick\nimport Brinmoor\nItem { width: 420; height: 60\n"
            " ZelviePromptPill { objectName: 'pill'; width: 220; title: '" + longTitle.toUtf8() + "' } }");
        QQuickItem *pill = child(narrow, "pill");
        QQuickItem *label = child(pill, "label");
        // The fixed width of 220 is too small for the title. It must be cut off on one line and
        // end inside the pill, not wrap or run over its edge.
        QVERIFY(label->property("truncated").toBool());
        QCOMPARE(label->property("lineCount").toInt(), 1);
        QVERIFY(label->x() + label->width() <= pill->width());
        QVERIFY2(qml.clean() && qml2.clean() && qml3.clean(), qPrintable(qml.report() + qml2.report() + qml3.report()));
    }

    // Hovering is a state and changes with the pointer event itself, so it is checked at once. The
    // scale is animated towards 1.025 and back, so it is polled.
    void pillGrowsUnderThePointer()
    {
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource("import QtQuick\nimport Brinmoor\nItem { width: 400; height: 100\n"
                                                " ZelviePromptPill { objectName: 'pill'; x: 40; y: 30 } }");
        QQuickItem *pill = child(root, "pill");
        QCOMPARE(pill->scale(), 1.0);
        QTest::mouseMove(qml.window(), centreOf(pill));
        QVERIFY(pill->property("hovering").toBool());
        QTRY_COMPARE(pill->scale(), 1.025);
        // The pill starts at 40, 30 and is 34 high, so this point near the lower right corner lies
        // below it.
        QTest::mouseMove(qml.window(), QPoint(390, 90));
        QVERIFY(!pill->property("hovering").toBool());
        QTRY_COMPARE(pill->scale(), 1.0);
    }

    void inlineBarHiddenWithoutContext()
    {
        // The bar sits in a Column because that shows whether a hidden bar still claims space in
        // its parent's layout.
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource("import QtQuick\nimport Brinmoor\nColumn { width: 400\n"
                                                " ZelvieInlineBar { objectName: 'bar'; width: 400; hasContext: false } }");
        QQuickItem *bar = child(root, "bar");
        QVERIFY(!bar->isVisible());
        QCOMPARE(bar->implicitHeight(), 0.0);
        QCOMPARE(root->implicitHeight(), 0.0); // no row, no bottom padding
        bar->setProperty("hasContext", true);
        // The pill's 34 and the 10 beneath it make 44. The height returns as soon as the property
        // changes, with no reload.
        QCOMPARE(bar->implicitHeight(), 44.0); // the pill and 10 below
        // The pill keeps its left inset of 24 even though the bar was created hidden.
        QCOMPARE(child(bar, "pill")->x(), 24.0);
    }

    // Each click raises the request again once the main window has put it back, so
    // two clicks toggle the panel twice; a click on the capsule's padding counts.
    void inlineBarClicksRaiseRequests()
    {
        AppRouter &router = AppRouter::shared();
        int raised = 0;
        connect(&router, &AppRouter::requestZelvieChanged, this, [&] {
            // Putting the flag back inside the handler can raise the signal a second time. The
            // nested call then finds false and does nothing, so each click counts once.
            if (router.requestZelvie()) {
                ++raised;
                router.setRequestZelvie(false); // what the main window does
            }
        });
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource("import QtQuick\nimport Brinmoor\nItem { width: 500; height: 100\n"
                                                " ZelvieInlineBar { objectName: 'bar'; width: 500; y: 20; hasContext: true;"
                                                " title: 'What can go?' } }");
        QQuickItem *pill = child(child(root, "bar"), "pill");
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centreOf(pill));
        QCOMPARE(raised, 1);
        // Four units from the left edge and halfway down is inside the capsule but beside the
        // text.
        const QPoint padding = pill->mapToScene(QPointF(4, pill->height() / 2)).toPoint();
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, padding);
        QCOMPARE(raised, 2);
        // The flag must be down again between clicks. If it stayed up, setting it to true once
        // more would be no change and the second click would go unnoticed.
        QVERIFY(!router.requestZelvie());
        // The corner outside the capsule's rounded end is not part of the button.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, pill->mapToScene(QPointF(1, 1)).toPoint());
        // The ends have a radius of 17 around a centre at 17, 17. The point 1, 1 is about 22.6
        // away from it, so it lies in the bounding box but outside the shape.
        QCOMPARE(raised, 2);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // An index of −1 stands for no selected segment, whether the selection is unknown, missing or
    // there are no items at all.
    void tabBarGlider_data()
    {
        QTest::addColumn<QVariantList>("items");
        QTest::addColumn<QVariant>("selection");
        QTest::addColumn<int>("selectedIndex");
        QTest::newRow("middle") << QVariantList{"All", "Large", "Old"} << QVariant("Large") << 1;
        QTest::newRow("one item") << QVariantList{"Only"} << QVariant("Only") << 0;
        QTest::newRow("not among the items") << QVariantList{"All", "Large", "Old"} << QVariant("Huge") << -1;
        QTest::newRow("no selection") << QVariantList{"All", "Large"} << QVariant() << -1;
        QTest::newRow("no items") << QVariantList{} << QVariant("All") << -1;
        // Objects are matched by their id alone: the selection differs from the second item in its
        // name and still selects index 1.
        QVariantMap a{{"id", "a"}, {"name", "Apps"}}, b{{"id", "b"}, {"name", "Books"}};
        QVariantMap sameIdAsB{{"id", "b"}, {"name", "another object"}};
        QTest::newRow("objects by id") << QVariantList{a, b} << QVariant(sameIdAsB) << 1;
    }
    void tabBarGlider()
    {
        QFETCH(QVariantList, items);
        QFETCH(QVariant, selection);
        QFETCH(int, selectedIndex);
        QmlHarness qml;
        QVariantMap props{{"items", items}};
        // Leaving the property out tests the bar's own default, as opposed to a selection that
        // matches no item.
        if (selection.isValid())
            props.insert("selection", selection);
        QQuickItem *bar = qml.create("GlassTabBar", props);
        QVERIFY2(bar, qPrintable(qml.report()));
        QCOMPARE(bar->property("selectedIndex").toInt(), selectedIndex);
        QCOMPARE(bar->property("gliderShown").toBool(), selectedIndex >= 0);
        // The shadow is an item of its own, so it has to disappear together with the glider or it
        // would be left behind alone.
        QCOMPARE(child(bar, "gliderShadow")->isVisible(), selectedIndex >= 0);
        if (selectedIndex >= 0) {
            // The glider sits exactly behind the selected segment.
            QQuickItem *glider = child(bar, "glider");
            QQuickItem *segment = bar->property("selectedSegment").value<QQuickItem *>();
            QVERIFY(segment);
            // The segment may be nested deeper than the glider, so its position is mapped into the
            // bar first. No waiting is needed, since the glider must start in place and not slide
            // in.
            QCOMPARE(glider->x(), segment->mapToItem(bar, QPointF(0, 0)).x());
            QCOMPARE(glider->width(), segment->width());
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A click only reports the choice; the owner's binding of `selection` decides and
    // keeps holding afterwards.
    void tabBarClickReportsAndKeepsTheBinding()
    {
        QmlHarness qml;
        // The owner holds the chosen value and the bar is only bound to it. With follow set to
        // false the owner hears the click but leaves the value alone.
        QQuickItem *owner = qml.createFromSource(
            "import QtQuick\nimport Brinmoor\nItem { width: 300; height: 60\n"
            " property var chosen: 'All'\n property bool follow: true\n"
            " GlassTabBar { objectName: 'bar'; items: ['All', 'Large', 'Old']; selection: parent.chosen\n"
            "   onActivated: (item) => { if (parent.follow) parent.chosen = item } } }");
        QVERIFY2(owner, qPrintable(qml.report()));
        QQuickItem *bar = child(owner, "bar");
        // The signal is declared in QML and has no C++ member to point to, so the spy needs the
        // string form.
        QSignalSpy activated(bar, SIGNAL(activated(QVariant)));
        QQuickItem *glider = child(bar, "glider");
        const qreal firstX = glider->x();
        // The owner's state moves the glider at once.
        owner->setProperty("chosen", "Old");
        // Taken while "Old" is selected, which makes it the third segment. The pointer is reused
        // for the clicks below, as the list of items does not change.
        QQuickItem *third = bar->property("selectedSegment").value<QQuickItem *>();
        // Compared without waiting: a change made by the owner must jump, whereas the click
        // further down may slide.
        QCOMPARE(glider->x(), third->mapToItem(bar, QPointF(0, 0)).x());
        owner->setProperty("chosen", "All");
        QCOMPARE(glider->x(), firstX);

        // Click near the edge of the third segment's padding, not on its text.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, third->mapToScene(QPointF(3, 3)).toPoint());
        // The click reports exactly one activation, carrying the item itself and not its index.
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toString(), QStringLiteral("Old"));
        // This value came the long way: the click was reported, the owner stored it, and the
        // binding brought it back to the bar.
        QCOMPARE(bar->property("selection").toString(), QStringLiteral("Old"));
        QTRY_COMPARE(glider->x(), third->mapToItem(bar, QPointF(0, 0)).x()); // slid there

        // The binding still holds after the click.
        owner->setProperty("chosen", "Large");
        // Had the bar assigned its own selection on the click, QML would have dropped the binding
        // and this change would not arrive.
        QCOMPARE(bar->property("selection").toString(), QStringLiteral("Large"));
        QQuickItem *second = bar->property("selectedSegment").value<QQuickItem *>();
        QTRY_COMPARE(glider->x(), second->mapToItem(bar, QPointF(0, 0)).x());
        // The flag allows the slide after a click. Waiting for it to drop makes sure the refused
        // click below starts from a resting state.
        QTRY_VERIFY(!bar->property("_animateGlider").toBool());

        // An owner that refuses the choice keeps the bar where it was.
        owner->setProperty("follow", false);
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, third->mapToScene(QPointF(3, 3)).toPoint());
        QCOMPARE(activated.count(), 2);
        QCOMPARE(bar->property("selection").toString(), QStringLiteral("Large"));
        // A refused choice moves nothing, yet the flag must still fall. Otherwise the owner's next
        // change would slide instead of jumping.
        QTRY_VERIFY(!bar->property("_animateGlider").toBool());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Walks through one view's states in sequence. Where the pointer rests matters at each step,
    // because hovering alone reveals the address.
    void addressViewStates()
    {
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(
            "import QtQuick\nimport Brinmoor\nItem { width: 300; height: 80\n"
            " PrivacyIPView { objectName: 'view'; x: 20; y: 30; ip: '192.168.1.23'; showSparkles: true } }");
        QQuickItem *view = child(root, "view");
        QQuickItem *address = child(view, "address");
        QQuickItem *sparkles = child(view, "sparkles");
        // The first two groups stay and the others become two dots each. The group "1" also gets
        // two, so the mask does not tell how many digits it hides.
        const QString masked = QStringLiteral("192.168.\u2022\u2022.\u2022\u2022");
        QCOMPARE(address->property("text").toString(), masked);
        // The sparkles belong to the mask and must go whenever the address is readable.
        QVERIFY(sparkles->isVisible());

        QTest::mouseMove(qml.window(), centreOf(view)); // hover reveals
        QCOMPARE(address->property("text").toString(), QStringLiteral("192.168.1.23"));
        QVERIFY(!sparkles->isVisible());
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centreOf(view)); // pin
        // The pointer leaves the view, so from here on only the pin can keep the address visible.
        QTest::mouseMove(qml.window(), QPoint(290, 5));
        QVERIFY(view->property("pinned").toBool());
        QCOMPARE(address->property("text").toString(), QStringLiteral("192.168.1.23"));

        // Masking off and on again elsewhere: the pin is gone, the address hidden.
        UserDefaults::standard().setValue("app.privacyMaskNetwork", false);
        QCOMPARE(address->property("text").toString(), QStringLiteral("192.168.1.23"));
        // Turning masking off clears the pin. If it survived, the address would stay open when
        // masking returns.
        QVERIFY(!view->property("pinned").toBool());
        QVERIFY(!sparkles->isVisible());
        UserDefaults::standard().setValue("app.privacyMaskNetwork", true);
        // The pointer is still away from the view since the move above; with it resting there,
        // hovering would reveal the address again.
        QCOMPARE(address->property("text").toString(), masked);

        // Pin, then unpin while still pointing at it: revealed by the hover.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centreOf(view));
        // The click pins and unpins without moving the pointer, so the view is still hovered.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, centreOf(view));
        QVERIFY(!view->property("pinned").toBool());
        QCOMPARE(address->property("text").toString(), QStringLiteral("192.168.1.23"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void addressViewWithoutAddress_data()
    {
        QTest::addColumn<QVariant>("ip");
        QTest::addColumn<bool>("sparkles");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("null") << QVariant::fromValue(nullptr) << false;
        // Empty text shows the same dash as a missing address but still brings the sparkles, so
        // presence is decided by null and not by length.
        QTest::newRow("empty text counts as present") << QVariant("") << true;
    }
    void addressViewWithoutAddress()
    {
        QFETCH(QVariant, ip);
        QFETCH(bool, sparkles);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource("import QtQuick\nimport Brinmoor\nItem { width: 300; height: 80\n"
                                                " PrivacyIPView { objectName: 'view'; x: 20; y: 30; showSparkles: true } }");
        QVERIFY2(root, qPrintable(qml.report()));
        // An earlier test may have left the pointer where this view appears, and a hovered view
        // would not count as hidden.
        QTest::mouseMove(qml.window(), QPoint(290, 75)); // the pointer is elsewhere
        QQuickItem *view = child(root, "view");
        // Set after creation, so the null and the empty row also test the change from the default
        // value.
        if (ip.isValid())
            view->setProperty("ip", ip);
        QVERIFY(view->property("hidden").toBool());
        QCOMPARE(child(view, "address")->property("text").toString(), QStringLiteral("\u2014"));
        QCOMPARE(view->property("sparklesShown").toBool(), sparkles);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The twinkle runs only while the address's window is the active one: a window left
    // open behind others must not redraw for it many times a second.
    void sparklesTwinkleOnlyInTheActiveWindow()
    {
        // The cast relies on init() having installed the fake. Motion must be allowed here, as
        // reduced motion would stop the twinkle for another reason.
        static_cast<FakeMotionPreference *>(&MotionPreference::shared())->setReduce(false);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource("import QtQuick\nimport Brinmoor\nItem { width: 300; height: 80\n"
                                                " PrivacyIPView { objectName: 'view'; x: 20; y: 30; ip: '10.0.0.4'; showSparkles: true } }");
        QVERIFY2(root, qPrintable(qml.report()));
        QTest::mouseMove(qml.window(), QPoint(290, 75)); // the pointer is elsewhere: masked, sparkles shown
        QQuickItem *view = child(root, "view");
        QVERIFY(child(view, "sparkles")->isVisible());
        QList<QObject *> twinkles;
        // childItems() follows the visual tree and findChildren() the object tree. The icons are
        // found by the first and the animation inside each by the second.
        for (QQuickItem *icon : child(view, "sparkles")->childItems())
            twinkles += icon->findChildren<QObject *>(QStringLiteral("twinkle"));
        // Ensures the loops below check something: with an empty list they would pass without
        // looking at a single animation.
        QCOMPARE(twinkles.size(), 3);
        qml.window()->requestActivate();
        // Activation is granted by the window system some time after the request, so it has to be
        // waited for.
        QTRY_VERIFY(qml.window()->isActive());
        for (QObject *twinkle : twinkles)
            QVERIFY(twinkle->property("running").toBool());

        // A plain second window takes the activation away. It lives until the end of the test, so
        // the first window does not get it back before the checks.
        QWindow other;
        other.resize(50, 50);
        other.show();
        other.requestActivate();
        QTRY_VERIFY(!qml.window()->isActive());
        for (QObject *twinkle : twinkles)
            QVERIFY(!twinkle->property("running").toBool());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void sparklesSteadyWithReducedMotion()
    {
        auto *motion = static_cast<FakeMotionPreference *>(&MotionPreference::shared());
        // Set before the view is created, so no animation has started and the first values read
        // are already the resting ones.
        motion->setReduce(true);
        QmlHarness qml;
        QQuickItem *view = qml.create("PrivacyIPView", {{"ip", "10.0.0.4"}, {"showSparkles", true}});
        QVERIFY(view->property("reduceMotion").toBool());
        QQuickItem *field = child(view, "sparkles");
        const QList<QQuickItem *> icons = field->childItems();
        int count = 0;
        for (QQuickItem *icon : icons) {
            // The field can hold helper items besides the icons, such as a repeater, so only the
            // text items are counted.
            if (!icon->inherits("QQuickText"))
                continue;
            ++count;
            // These are the resting values shown instead of the animation: almost opaque and at
            // natural size.
            QCOMPARE(icon->opacity(), 0.95);
            QCOMPARE(icon->scale(), 1.0);
        }
        QCOMPARE(count, 3);
        // A single reading could catch a running animation at just this value. A second one after
        // 300 ms would show that it moved.
        QTest::qWait(300);
        for (QQuickItem *icon : icons)
            if (icon->inherits("QQuickText"))
                QCOMPARE(icon->opacity(), 0.95); // still: no animation runs
        QVERIFY2(qml.clean(), qPrintable(qml.report()));

        // A close look at the sparkles above the end of the masked text.
        QmlHarness zoom;
        QQuickItem *root = zoom.createFromSource(
            "import QtQuick\nimport Brinmoor\nRectangle { width: 420; height: 120; color: Theme.windowColor\n"
            " PrivacyIPView { x: 10; y: 30; scale: 3; transformOrigin: Item.TopLeft; ip: '192.0.2.42'; showSparkles: true;"
            " font.family: Theme.monoFontFamily; font.pixelSize: 11 } }");
        QVERIFY(root);
        zoom.screenshot(root, "privacy-ip-sparkles-zoomed");
    }

    // The answer's own markup is text: an <img> tag shows literally, nothing is loaded.
    void markdownViewShowsHtmlLiterally()
    {
        QmlHarness qml;
        const QString answer = QStringLiteral("## Result\n- **Caches** are safe\n<img src=\"https://e.com/x.png\">");
        QQuickItem *view = qml.create("MarkdownText", {{"raw", answer}, {"width", 400}});
        QVERIFY2(view, qPrintable(qml.report()));
        QString plain;
        // getText() belongs to the QML text item and is called by name. It returns the visible
        // characters without formatting, from 0 up to the length the item reports.
        QMetaObject::invokeMethod(view, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                  Q_ARG(int, view->property("length").toInt()));
        // A rich text document may use its own line separator and fixed spaces. They are turned
        // into a newline and a plain space so that the text can be compared.
        plain.replace(QChar(0x2028), u'\n').replace(QChar(0x00A0), u' ');
        // The heading and bold marks are consumed and the dash becomes a bullet, while the tag is
        // left character for character.
        QCOMPARE(plain, QStringLiteral("Result\n\u2022 Caches are safe\n<img src=\"https://e.com/x.png\">"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "Light";
        QTest::newRow("dark") << "Dark";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        // Chosen before the scene is loaded, so it is built in the right colours from the start.
        AppSettings::shared().setThemeRaw(theme);
        // Declared before the harness and so destroyed after it, which keeps the picture file in
        // place as long as the scene can load it.
        FixtureTree tree;
        // Drawn here so that the test needs no picture of its own. A gradient with a pale disc has
        // enough detail to show a wrong crop or scale.
        QImage photo(240, 160, QImage::Format_RGB32);
        {
            // The inner block ends the painter before the image is saved, as an image should not
            // be used while it is being painted on.
            QPainter p(&photo);
            QLinearGradient g(0, 0, 240, 160);
            g.setColorAt(0, QColor(255, 170, 60));
            g.setColorAt(1, QColor(60, 90, 200));
            p.fillRect(photo.rect(), g);
            p.setBrush(QColor(250, 250, 250));
            p.drawEllipse(QPointF(120, 80), 40, 40);
        }
        QVERIFY(photo.save(tree.path("photo.jpg")));

        QmlHarness qml;
        // The scene of every component, kept beside this test.
        QFile sceneFile(QFINDTESTDATA("ui2_scene.qml"));
        QVERIFY(sceneFile.open(QIODevice::ReadOnly));
        const QByteArray source = sceneFile.readAll();
        // The file's path is handed over as the scene is created, so the thumbnails have a source
        // from the beginning.
        QQuickItem *scene = qml.createFromSource(source, {{"photo", tree.path("photo.jpg")}}, QSize(600, 700));
        QVERIFY2(scene, qPrintable(qml.report()));
        const auto thumbs = scene->findChildren<QQuickItem *>("thumbnail");
        // Thumbnails load in the background. Without waiting for the last one, the picture could
        // show empty frames.
        QTRY_VERIFY(std::all_of(thumbs.begin(), thumbs.end(), [](QQuickItem *t) {
            return !t->property("loading").toBool();
        }));
        // The row's name becomes part of the picture's name, "ui2-components-light" or
        // "ui2-components-dark", so one row does not overwrite the other.
        const QImage shot = qml.screenshot(scene, "ui2-components-" + theme.toLower());
        QVERIFY(!shot.isNull());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        AppSettings::shared().setThemeRaw("System");
    }
};

// Both the fake preference and the test class use Q_OBJECT in this .cpp, so their moc output is
// included right after this line.
BRINMOOR_TEST_MAIN(TestUi2Views)
#include "tst_ui2_views.moc"
