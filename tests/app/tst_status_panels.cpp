/*
 * Checks the tray icon with its menu and figure, the geometry of the pop-up and its detail panel,
 * and how clicks, focus changes, pinning and Esc open and close them. The texts, the figure and
 * the frames are tested by direct calls, mostly from tables. The behaviour tests drive an
 * AppDelegate through PanelFixture, which replaces its timer, screen area, icon position and key
 * window. Delayed work therefore happens only when a test calls runPending(), and a test must set
 * the key window before it does so. Stored settings are shared by all the tests, so they are reset
 * before each.
 */
#include "TestMain.h"

#include "FakeClock.h"
#include "app/AppDelegate.h"
#include "app/Application.h"
#include "app/PanelPlacement.h"
#include "app/StatusItem.h"
#include "app/StatusTitle.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickWindow>

using MonitorDetailState::Monitor;

// A delegate with its panels on a given screen area, its delayed work held back until
// the test runs it, and a key window the test chooses.
class PanelFixture
{
public:
    // The default area begins at y 25, as if a bar lay above it, so a panel hanging from the top
    // must show y 25 and not 0.
    explicit PanelFixture(const QRect &screenArea = QRect(0, 25, 1600, 975))
    {
        setupQmlEngine(engine);
        LaunchServices none;
        delegate = std::make_unique<AppDelegate>(&engine, none);
        AppDelegate::Environment &env = delegate->environment();
        // The functions capture this and read the members when called, so a test can change the
        // key window later. They are put in place before setUpStatusItem(), so that nothing there
        // works with the real environment.
        env.postDelayed = [this](int ms, std::function<void()> work) { pending.append({ms, std::move(work)}); };
        env.screenArea = [this] { return area; };
        // An empty rectangle means that the icon's place is unknown, which puts the pop-up at the
        // top right: 1600 - 452 = 1148 for the default area.
        env.iconGeometry = [] { return QRect(); };
        env.keyWindow = [this] { return key; };
        area = screenArea;
        delegate->setUpStatusItem();
    }

    // Runs the delayed work that is due; work queued while running waits for the next call.
    void runPending()
    {
        // The list is swapped for an empty one first, because work that queues more work would
        // otherwise change the list being walked. The delays are ignored: entries run in the order
        // they were queued.
        const auto due = std::exchange(pending, {});
        for (const auto &entry : due)
            entry.second();
    }

    // Declared before the delegate, which holds a pointer to it, so that the engine is destroyed
    // after the delegate.
    QQmlEngine engine;
    std::unique_ptr<AppDelegate> delegate;
    // Each entry is the delay in milliseconds and the work. Tests clear it to drop what opening a
    // panel queued, before they cause the event they mean to study.
    QList<std::pair<int, std::function<void()>>> pending;
    QRect area;
    // Null stands for the focus having gone to no window of the program.
    QWindow *key = nullptr;
};

class TestStatusPanels : public QObject
{
    Q_OBJECT

private:
    UserDefaults &defaults() { return UserDefaults::standard(); }

private Q_SLOTS:
    // Qt Test calls this before every data row as well. The pinning test ends with the pin stored
    // and the compact test with the small height stored; carried over, either would change what
    // later tests see.
    void init() { TestSandbox::current()->reset(); }

    // The right-click menu reads as words, never as keys; French (the table keeps only
    // module names in it) falls back to English.
    void trayMenuTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("en") << "en" << QStringList{"Open Brinmoor", "Settings", "", "Quit Brinmoor"};
        QTest::newRow("de") << "de" << QStringList{"Brinmoor öffnen", "Einstellungen", "", "Brinmoor beenden"};
        QTest::newRow("fr") << "fr" << QStringList{"Open Brinmoor", "Settings", "", "Quit Brinmoor"};
    }
    void trayMenuTexts()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        defaults().setValue("app.language", language);
        StatusItem item;
        item.create();
        QVERIFY(item.menu());
        QStringList shown;
        // All actions are compared in order, so the entry with no text between Settings and Quit
        // counts too.
        for (QAction *action : item.menu()->actions())
            shown.append(action->text());
        QCOMPARE(shown, texts);
    }

    void titleTable_data()
    {
        QTest::addColumn<QString>("metric");
        QTest::addColumn<double>("cpu");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QVariant>("battery");
        QTest::addColumn<bool>("hasTemps");
        QTest::addColumn<QVariant>("cpuTemp");
        QTest::addColumn<QVariant>("hottest");
        QTest::addColumn<QString>("title");
        const QVariant none;
        // 0.125 is 12.5 percent and becomes 13, while 0.124 is 12.4 and becomes 12. Both eighths
        // used in this table, 0.125 and 0.875, are exact in binary, so the half is a true half.
        QTest::newRow("cpu half rounds up") << "cpu" << 0.125 << 0LL << 0LL << none << false << none << none << "13%";
        QTest::newRow("cpu below half") << "cpu" << 0.124 << 0LL << 0LL << none << false << none << none << "12%";
        QTest::newRow("cpu 0.374") << "cpu" << 0.374 << 0LL << 0LL << none << false << none << none << "37%";
        QTest::newRow("cpu full") << "cpu" << 1.0 << 0LL << 0LL << none << false << none << none << "100%";
        QTest::newRow("memory share") << "memory" << 0.0 << 6LL << 8LL << none << false << none << none << "75%";
        // A total of 0 must give 0% and not a division by zero.
        QTest::newRow("memory total 0") << "memory" << 0.0 << 5LL << 0LL << none << false << none << none << "0%";
        // The CPU reading wins although the hottest sensor is higher: 61.5 rounds to 62 and the
        // 80.0 is not used. The next row has no CPU reading and falls back to the hottest, 48.2,
        // shown as 48.
        QTest::newRow("temp from cpu") << "temp" << 0.0 << 0LL << 0LL << none << true << QVariant(61.5) << QVariant(80.0)
                                       << QString("62") + QChar(0xB0);
        QTest::newRow("temp from hottest") << "temp" << 0.0 << 0LL << 0LL << none << true << none << QVariant(48.2)
                                           << QString("48") + QChar(0xB0);
        QTest::newRow("temp without readings") << "temp" << 0.0 << 0LL << 0LL << none << false << none << none << "";
        // Temperatures are marked as present but neither value is set, so the title stays empty
        // and does not read as 0 degrees.
        QTest::newRow("temp record without either") << "temp" << 0.0 << 0LL << 0LL << none << true << none << none << "";
        QTest::newRow("battery") << "battery" << 0.0 << 0LL << 0LL << QVariant(0.875) << false << none << none << "88%";
        QTest::newRow("no battery") << "battery" << 0.0 << 0LL << 0LL << none << false << none << none << "";
        QTest::newRow("icon") << "icon" << 0.5 << 1LL << 2LL << QVariant(0.5) << false << none << none << "";
        // Metric names are matched with their case: "CPU" is not "cpu" and gives no title, though
        // figures are there.
        QTest::newRow("unknown metric") << "CPU" << 0.5 << 1LL << 2LL << QVariant(0.5) << false << none << none << "";
    }
    void titleTable()
    {
        QFETCH(QString, metric);
        QFETCH(double, cpu);
        QFETCH(qint64, used);
        QFETCH(qint64, total);
        QFETCH(QVariant, battery);
        QFETCH(bool, hasTemps);
        QFETCH(QVariant, cpuTemp);
        QFETCH(QVariant, hottest);
        QFETCH(QString, title);
        StatusFigures f;
        f.cpuUsage = cpu;
        f.memoryUsed = used;
        f.memoryTotal = total;
        // An invalid QVariant in the table means no value. The field is then left unset, which is
        // not the same as 0.
        if (battery.isValid())
            f.batteryLevel = battery.toDouble();
        f.hasTemperatures = hasTemps;
        if (cpuTemp.isValid())
            f.cpuTemperature = cpuTemp.toDouble();
        if (hottest.isValid())
            f.hottestTemperature = hottest.toDouble();
        QCOMPARE(statusTitle(metric, f), title);
    }

    // The figure is drawn into the icon; without one the icon is the plain drawing.
    void titleIsDrawnIntoTheIcon()
    {
        for (auto appearance : {StatusItem::Appearance::light, StatusItem::Appearance::dark}) {
            const QImage plain = StatusItem::renderIcon(appearance, QString(), 64);
            const QImage figure = StatusItem::renderIcon(appearance, QStringLiteral("100%"), 64);
            QCOMPARE(plain.size(), QSize(64, 64));
            // QImage compares the pixels, so this fails if the figure is left out without notice.
            QVERIFY(plain != figure);
            // The figure fills the lower part, which the plain icon leaves to its drawing.
            auto inked = [](const QImage &img, int fromRow) {
                int n = 0;
                for (int y = fromRow; y < img.height(); ++y)
                    for (int x = 0; x < img.width(); ++x)
                        n += qAlpha(img.pixel(x, y)) > 128;
                return n;
            };
            // Only pixels more than half opaque count. The figure is looked for from row 30 of 64
            // down, the plain drawing over the whole image; the bounds are low, so small changes
            // in font or drawing do not matter.
            QVERIFY(inked(figure, 30) > 100);
            QVERIFY(inked(plain, 0) > 300);
            const QString dir = QString::fromLocal8Bit(qgetenv("BRINMOOR_SCREENSHOTS"));
            // Without the variable nothing is written; with it, both images of each appearance are
            // saved for a look by eye.
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                const QString name = appearance == StatusItem::Appearance::dark ? "dark" : "light";
                figure.save(dir + "/status-icon-" + name + "-figure.png");
                plain.save(dir + "/status-icon-" + name + ".png");
            }
        }
        QVERIFY(StatusItem::iconResource(StatusItem::Appearance::dark).endsWith("MenuBarIcon-Dark.svg"));
        QVERIFY(StatusItem::iconResource(StatusItem::Appearance::light).endsWith("MenuBarIcon-Light.svg"));
    }

    // A window the program opens (the settings) lies wholly on the screen.
    void windowInsideScreen_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("preferred");
        QTest::addColumn<QPoint>("at");
        const QRect area(0, 25, 1600, 975);
        // QRect's centre rounds down, hence 441 and not 440: 800 - 719 / 2 = 800 - 359 = 441, and
        // 500 - 559 / 2 = 500 - 279 = 221.
        QTest::newRow("centred on the main window") << area << QPoint(800, 500) << QPoint(441, 221);
        // Centring would give x 1500 - 359 = 1141; the window is pushed back to 1600 - 720 = 880,
        // and y is left alone.
        QTest::newRow("main window at the right edge") << area << QPoint(1500, 500) << QPoint(880, 221);
        QTest::newRow("main window at the top") << area << QPoint(300, 60) << QPoint(0, 25);
        // A point outside the area is dropped and not clamped, or the window would end up in a
        // corner. The area's own centre is (799, 512), which gives 799 - 359 = 440 and 512 - 279 =
        // 233.
        QTest::newRow("main window off the screen: area centre") << area << QPoint(4000, 4000) << QPoint(440, 233);
        QTest::newRow("second screen") << QRect(1600, 0, 1280, 1024) << QPoint(2000, 500) << QPoint(1641, 221);
        // 720 x 560 does not fit into 600 x 400, so the top left corner is kept in view and the
        // rest runs over.
        QTest::newRow("larger than the area") << QRect(0, 0, 600, 400) << QPoint(300, 200) << QPoint(0, 0);
    }
    void windowInsideScreen()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, preferred);
        QFETCH(QPoint, at);
        const QSize size(720, 560);
        const QPoint got = PanelPlacement::windowPositionInside(size, area, preferred);
        QCOMPARE(got, at);
        // A window larger than the area cannot lie inside it, so that row is held to its position
        // alone.
        if (size.width() <= area.width() && size.height() <= area.height())
            QVERIFY(area.contains(QRect(got, size)));
    }

    void placement_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QRect>("menu");
        QTest::addColumn<QRect>("detail");
        // The pop-up ends at the right edge, 1600 - 452 = 1148. The detail panel stands to its
        // left with a gap of 8: 1148 - 8 - 396 = 744.
        QTest::newRow("unknown icon: top right") << QRect(0, 25, 1600, 975) << QRect() << false
                                                << QRect(1148, 25, 452, 660) << QRect(744, 25, 396, 660);
        QTest::newRow("compact") << QRect(0, 25, 1600, 975) << QRect() << true << QRect(1148, 25, 452, 392)
                                 << QRect(744, 25, 396, 660);
        QTest::newRow("second screen") << QRect(1920, 0, 1280, 1000) << QRect() << false
                                       << QRect(2748, 0, 452, 660) << QRect(2344, 0, 396, 660);
        // With a known icon the right edges line up: 1200 + 22 - 452 = 770.
        QTest::newRow("icon in a top bar") << QRect(0, 28, 1600, 972) << QRect(1200, 2, 22, 24) << false
                                           << QRect(770, 28, 452, 660) << QRect(366, 28, 396, 660);
        // Lining up would give 1590 + 22 - 452 = 1160, which runs past the screen, so x is held at
        // 1148.
        QTest::newRow("icon at the right end") << QRect(0, 28, 1600, 972) << QRect(1590, 2, 22, 24) << false
                                               << QRect(1148, 28, 452, 660) << QRect(744, 28, 396, 660);
        // The icon lies below the area, so the pop-up hangs from the bottom edge: 960 - 392 = 568.
        QTest::newRow("icon in a bottom bar") << QRect(0, 0, 1600, 960) << QRect(1500, 970, 22, 24) << true
                                              << QRect(1070, 568, 452, 392) << QRect(666, 568, 396, 660);
        // Lining up would give 26 - 452, which is negative, so the pop-up starts at 0. That leaves
        // no room on its left, and the detail panel goes to 452 + 8 = 460.
        QTest::newRow("icon at the left end: detail on the right")
            << QRect(0, 28, 1600, 972) << QRect(4, 2, 22, 24) << false << QRect(0, 28, 452, 660)
            << QRect(460, 28, 396, 660);
        // No room on either side: the detail panel lies over the whole pop-up.
        QTest::newRow("narrow screen: detail over the pop-up")
            << QRect(0, 0, 800, 600) << QRect() << false << QRect(348, 0, 452, 660) << QRect(348, 0, 452, 660);
        // Neither side has room: the left would need x 270 - 8 - 396 = -134, and the right would
        // reach 270 + 452 + 8 + 396 = 1126 in an area 800 wide. The detail panel takes the
        // pop-up's x and width and shares its bottom edge: 1000 - 660 = 340, against 1000 - 392 =
        // 608.
        QTest::newRow("narrow screen, bottom bar: over the compact pop-up")
            << QRect(0, 0, 800, 1000) << QRect(700, 1010, 22, 24) << true << QRect(270, 608, 452, 392)
            << QRect(270, 340, 452, 660);
    }
    void placement()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, icon);
        QFETCH(bool, compact);
        QFETCH(QRect, menu);
        QFETCH(QRect, detail);
        const QRect m = PanelPlacement::menuPanelFrame(area, icon, compact);
        QCOMPARE(m, menu);
        QCOMPARE(PanelPlacement::detailPanelFrame(m, area), detail);
        // Beside the pop-up with its gap, or over all of it: never a strip of it showing.
        QVERIFY(!detail.intersects(m) || detail.contains(m));
        // A change of height keeps the edge the panel hangs from.
        const QRect resized = PanelPlacement::resizedMenuPanelFrame(m, area, !compact);
        // In the bottom bar row the pop-up grows from 392 to 660, so its top moves from 568 to 960
        // - 660 = 300 while the bottom stays. Panels that start at the top of the area keep y
        // instead.
        if (m.y() == area.y())
            QCOMPARE(resized.y(), m.y());
        else
            QCOMPARE(resized.bottom(), m.bottom());
        QCOMPARE(resized.height(), PanelPlacement::menuHeightFor(!compact));
    }

    void clickTogglesWithFreshContentAndNoDetail()
    {
        PanelFixture f;
        AppDelegate &d = *f.delegate;
        d.toggleMenuBarPanel();
        QVERIFY(d.menuPanelVisible());
        QCOMPARE(d.menuPanel()->geometry(), QRect(1148, 25, 452, 660));
        QCOMPARE(d.menuContentBuilds(), 1);
        // The hosted view gets the delegate and the selection.
        QCOMPARE(d.menuPanel()->property("host").value<QObject *>(), &d);
        QCOMPARE(d.menuPanel()->property("selection").value<QObject *>(), &d.menuSelection());
        QCOMPARE(d.menuPanel()->flags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
        d.onSelect(QStringLiteral("cpu"));
        QVERIFY(d.detailPanelVisible());

        // The second click closes both panels and clears the selection, or the next opening would
        // start with an old monitor chosen.
        d.toggleMenuBarPanel();
        QVERIFY(!d.menuPanelVisible());
        QVERIFY(!d.detailPanelVisible());
        QVERIFY(!d.menuSelection().section());
        // Closing by a click records no time. The reopen guard stays off, so the click that
        // follows opens the panel at once.
        QVERIFY(!d.lastPanelClose());

        d.toggleMenuBarPanel();
        QVERIFY(d.menuPanelVisible());
        QCOMPARE(d.menuPanel()->geometry(), QRect(1148, 25, 452, 660));
        // The content is built anew for each opening and not on closing: one build so far, now
        // two.
        QCOMPARE(d.menuContentBuilds(), 2);
        QVERIFY(!d.detailPanelVisible());
        QVERIFY(!d.menuSelection().section());
    }

    // The click on the status item that took the focus away must not reopen the panel.
    void reopenGuardAfterLostFocus()
    {
        FakeClock clock;
        PanelFixture f;
        AppDelegate &d = *f.delegate;
        d.toggleMenuBarPanel();
        // Drops what the opening queued, so that the count below sees only the close caused by the
        // lost focus.
        f.pending.clear();
        d.menuPanelResignedKey();
        QCOMPARE(f.pending.size(), 1);
        QCOMPARE(f.pending.first().first, 120);
        f.runPending();
        QVERIFY(!d.menuPanelVisible());
        // The time comes from the fake clock, which has not moved since, so it can be compared
        // exactly.
        QCOMPARE(d.lastPanelClose(), std::optional<QDateTime>(clock.now()));

        // 249 ms after the close a click is still taken for the one that removed the focus. The 2
        // ms added below make 251, and the panel opens.
        clock.advanceMs(249);
        d.toggleMenuBarPanel();
        QVERIFY(!d.menuPanelVisible());
        clock.advanceMs(2);
        d.toggleMenuBarPanel();
        QVERIFY(d.menuPanelVisible());
    }

    void staleCloseIsCancelledAndKeyPanelStays()
    {
        PanelFixture f;
        AppDelegate &d = *f.delegate;
        d.toggleMenuBarPanel();
        f.pending.clear();
        // Closing and opening again in between cancels the pending close.
        d.menuPanelResignedKey();
        // Two clicks close and reopen the panel while the earlier close still waits in the list.
        // When that runs it must see that it belongs to an older state, and leave the new panel
        // and the generation alone.
        d.toggleMenuBarPanel();
        d.toggleMenuBarPanel();
        const qint64 generation = d.focusGeneration();
        f.runPending();
        QVERIFY(d.menuPanelVisible());
        QCOMPARE(d.focusGeneration(), generation);

        // Focus went to the detail panel: the pop-up stays.
        d.onSelect(QStringLiteral("memory"));
        f.pending.clear();
        // The key window is set before the delayed work runs, because that work decides by where
        // the focus is by then.
        f.key = d.detailPanel();
        d.menuPanelResignedKey();
        f.runPending();
        QVERIFY(d.menuPanelVisible());
        QVERIFY(d.detailPanelVisible());

        // The detail panel losing the focus to another window closes both, without
        // arming the reopen guard.
        f.key = nullptr;
        d.detailPanelResignedKey();
        f.runPending();
        QVERIFY(!d.menuPanelVisible());
        QVERIFY(!d.detailPanelVisible());
        QVERIFY(!d.lastPanelClose());
    }

    void pinnedPanelsStayAndStatusClickUnpins()
    {
        PanelFixture f;
        AppDelegate &d = *f.delegate;
        d.toggleMenuBarPanel();
        // Pinning takes effect at once and is stored, so both the live state and the stored value
        // are checked.
        d.onPinChange(true);
        QCOMPARE(defaults().boolValue("app.menuBarPinned"), std::optional<bool>(true));
        QVERIFY(d.isPinned());
        d.onSelect(QStringLiteral("battery"));
        f.pending.clear();
        d.menuPanelResignedKey();
        d.detailPanelResignedKey();
        // Both panels have lost the focus and the key window is null, which would close them if
        // they were not pinned.
        f.runPending();
        QVERIFY(d.menuPanelVisible());
        QVERIFY(d.detailPanelVisible());

        d.toggleMenuBarPanel();
        QVERIFY(!d.menuPanelVisible());
        QVERIFY(!d.detailPanelVisible());
        QVERIFY(!d.isPinned());
        QCOMPARE(defaults().boolValue("app.menuBarPinned"), std::optional<bool>(false));

        // Closing from the panel's own control keeps the pin; the next opening reads it.
        defaults().setBool("app.menuBarPinned", true);
        // The value was changed behind the delegate's back while the panel was closed; opening
        // must pick it up.
        d.toggleMenuBarPanel();
        QVERIFY(d.isPinned());
        d.onClose();
        QVERIFY(!d.menuPanelVisible());
        QVERIFY(d.isPinned());
        QCOMPARE(defaults().boolValue("app.menuBarPinned"), std::optional<bool>(true));
    }

    void choosingMonitors()
    {
        PanelFixture f;
        AppDelegate &d = *f.delegate;
        d.onSelect(QStringLiteral("cpu")); // no pop-up: no detail panel
        QVERIFY(!d.detailPanelVisible());
        d.toggleMenuBarPanel();
        // The earlier choice without a pop-up must leave no selection behind, or this one would
        // count as a second click on the same monitor and close the detail panel.
        d.onSelect(QStringLiteral("cpu"));
        QVERIFY(d.detailPanelVisible());
        QCOMPARE(d.menuSelection().sectionRaw(), QStringLiteral("cpu"));
        // The geometry is final only once the slide-in has ended, so the check comes after the
        // delayed work.
        f.runPending(); // the end of the slide-in
        QCOMPARE(d.detailPanel()->geometry(), QRect(744, 25, 396, 660));

        d.onSelect(QStringLiteral("network"));
        QVERIFY(d.detailPanelVisible());
        QCOMPARE(d.menuSelection().sectionRaw(), QStringLiteral("network"));
        // Changing the monitor swaps the content in the open panel with no new slide: the frame is
        // right without runPending().
        QCOMPARE(d.detailPanel()->geometry(), QRect(744, 25, 396, 660));

        d.onSelect(QStringLiteral("network"));
        QVERIFY(!d.detailPanelVisible());
        QVERIFY(!d.menuSelection().section());
        QVERIFY(d.menuPanelVisible());

        d.onSelect(QStringLiteral("sensors"));
        d.onDetailClose();
        QVERIFY(!d.detailPanelVisible());
        QVERIFY(!d.menuSelection().section());
        // The closed panel must be left fully opaque, or it could come back faint at the next
        // opening.
        QCOMPARE(d.detailPanel()->opacity(), 1.0);
    }

    // Where the detail panel lies over the pop-up it opens in place (a slide would
    // uncover a strip of the pop-up) and covers all of it.
    void narrowScreenDetailCoversThePopup()
    {
        PanelFixture f(QRect(0, 0, 800, 600));
        AppDelegate &d = *f.delegate;
        d.toggleMenuBarPanel();
        d.onSelect(QStringLiteral("storage"));
        // Checked before runPending() as well as after it, since a slide would show itself here as
        // a different x. The pop-up is at 800 - 452 = 348 and has no room beside it.
        QCOMPARE(d.detailPanel()->geometry(), QRect(348, 0, 452, 660));
        QVERIFY(d.detailPanel()->geometry().contains(d.menuPanel()->geometry()));
        f.runPending();
        QCOMPARE(d.detailPanel()->geometry(), QRect(348, 0, 452, 660));
    }

    // Esc closes the detail panel (the pop-up stays and takes the keys back), then the
    // pop-up; with both open, Esc in the pop-up closes both.
    void escapeClosesThePanels()
    {
        PanelFixture f;
        AppDelegate &d = *f.delegate;
        d.toggleMenuBarPanel();
        d.onSelect(QStringLiteral("cpu"));
        f.runPending();
        QVERIFY(QTest::qWaitForWindowActive(d.detailPanel()));
        QTest::keyClick(d.detailPanel(), Qt::Key_Escape);
        QVERIFY(!d.detailPanelVisible());
        QVERIFY(!d.menuSelection().section());
        QVERIFY(d.menuPanelVisible());
        // Nothing here asks for the activation: closing the detail panel must itself hand the
        // focus back to the pop-up.
        QVERIFY(QTest::qWaitForWindowActive(d.menuPanel()));
        QTest::keyClick(d.menuPanel(), Qt::Key_Escape);
        QVERIFY(!d.menuPanelVisible());

        d.toggleMenuBarPanel();
        d.onSelect(QStringLiteral("memory"));
        QVERIFY(d.detailPanelVisible());
        // Here the focus has to be moved by hand, to send Esc to the pop-up while the detail panel
        // is still open.
        d.menuPanel()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(d.menuPanel()));
        QTest::keyClick(d.menuPanel(), Qt::Key_Escape);
        QVERIFY(!d.menuPanelVisible());
        QVERIFY(!d.detailPanelVisible());
    }

    // Compact mode shrinks the open pop-up over 0.18 s, keeping its top edge, whether
    // the view asks or the stored value changes.
    void compactModeKeepsTheTopEdge()
    {
        PanelFixture f;
        AppDelegate &d = *f.delegate;
        d.applicationDidFinishLaunching();
        d.toggleMenuBarPanel();
        d.onCompactChange(true);
        // The height changes over time, so the comparison is repeated until it holds or times out.
        QTRY_COMPARE(d.menuPanel()->geometry(), QRect(1148, 25, 452, 392));

        // From here only the stored value changes; the open panel has to follow it without a call
        // to the delegate.
        defaults().setBool("app.menuBarCompact", false);
        QTRY_COMPARE(d.menuPanel()->geometry(), QRect(1148, 25, 452, 660));

        defaults().setBool("app.menuBarCompact", true);
        QTRY_COMPARE(d.menuPanel()->height(), 392);
        d.toggleMenuBarPanel();
        d.toggleMenuBarPanel();
        // A panel that opens in compact mode has the small height at once, so a plain comparison
        // is enough.
        QCOMPARE(d.menuPanel()->geometry(), QRect(1148, 25, 452, 392));
    }
};

BRINMOOR_TEST_MAIN(TestStatusPanels)
#include "tst_status_panels.moc"
