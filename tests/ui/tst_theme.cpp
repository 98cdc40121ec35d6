/*
 * Checks the colours, sizes and motion values that Theme computes, and the sources those depend
 * on. Static helpers are fed tables of inputs, including NaN and infinities, and their results
 * compared with numbers worked out by hand. Other tests write to the shared AppSettings or to a
 * fixed desktop preference, then read Theme's properties and count its appearanceChanged signals.
 * The portal reader is driven over a real session bus by a small fake service in the same process.
 * Settings, desktop preference and application palette are shared by the whole process, so init()
 * resets the first two before each row and the palette test restores the third itself.
 */
#include "FakeServices.h"
#include "TestMain.h"
#include "TestTime.h"

#include "platform/ColorSchemeSource.h"
#include "settings/AppSettings.h"
#include "ui/Theme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <cmath>
#include <limits>

using Pref = ColorSchemeSource::Preference;
// Lets the enum sit in a QVariant, which is how addColumn() and QFETCH carry it through the
// darkByChoice table.
Q_DECLARE_METATYPE(ColorSchemeSource::Preference)

namespace {
// NaN compares unequal even to itself, so it serves only as an input here and the rows pair it
// with a finite result.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cast is unchecked. It holds because initTestCase() puts a FixedColorSchemeSource into the
// service; a test that installs another source must put a fixed one back before init() runs again.
FixedColorSchemeSource &desktop()
{
    return static_cast<FixedColorSchemeSource &>(ColorSchemeSource::shared());
}
} // namespace

// A desktop portal's Settings interface, on a bus connection of its own.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The number Read() hands out for the colour scheme. Set it before a source is created to
    // choose what its first read finds.
    uint value = 0;
    // Counts each call of Read(), also those for other keys, because it goes up before the key is
    // checked.
    int reads = 0;
    void change(const QString &nameSpace, const QString &key, uint v)
    {
        // Stored whatever the key is, so after a change to a foreign key a second Read() of the
        // colour scheme would return that foreign number. This lets the test notice a source that
        // reads again on signals it should ignore.
        value = v;
        // The signal wraps the number once, unlike the answer of Read(), so the receiver has to
        // cope with both depths.
        Q_EMIT SettingChanged(nameSpace, key, QDBusVariant(QVariant(v)));
    }
public Q_SLOTS:
    // The real portal wraps the value twice.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        ++reads;
        // Both the namespace and the key must match. Other requests get text instead of a number,
        // in the same double wrapping.
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(QString()))));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(value))));
    }
Q_SIGNALS:
    // Leaves the process as a D-Bus signal through ExportAllSignals, under the interface named in
    // Q_CLASSINFO. Its name and argument types are what the client matches on, so neither can
    // change freely.
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

// Qt Test runs the private slots in order of declaration. A slot ending in _data fills the table
// for the slot of the same name, which then runs once for each row.
class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fixed source has to be in place before the first init(), which already casts the shared
    // source to it.
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        Service<ColorSchemeSource>::set(std::make_unique<FixedColorSchemeSource>());
    }
    // Runs before each test and each data row. The fixed source lives through the whole run, so
    // without setting it back to unknown a preference from one row would decide the next.
    void init()
    {
        TestSandbox::current()->reset();
        desktop().setPreference(Pref::unknown);
    }

    void brandPalette()
    {
        // QColor stores each channel in 16 bits, so building the expected colour from the same
        // fractions gives the same rounding and allows an exact comparison.
        QCOMPARE(Theme::brandAccent(), QColor::fromRgbF(0, 0.7f, 1.0f, 1));
        QCOMPARE(Theme::brandPurple(), QColor::fromRgbF(0.55f, 0.36f, 0.96f, 1));
        QCOMPARE(Theme::brandAccent().alphaF(), 1.0f);
    }

    // The card's tint by "app.glass": a = max(0, 1 − glass), black a × 0.12 in the
    // dark appearance, white a × 0.28 in the light one.
    void cardTint_data()
    {
        QTest::addColumn<double>("glass");
        QTest::addColumn<double>("amount");
        QTest::newRow("opaque 0") << 0.0 << 1.0;
        QTest::newRow("0.5") << 0.5 << 0.5;
        // The amount 0.45 gives black at 0.45 × 0.12 = 0.054 and white at 0.45 × 0.28 = 0.126.
        QTest::newRow("0.55 edge") << 0.55 << 0.45;
        QTest::newRow("default 0.85") << 0.85 << 0.15;
        QTest::newRow("clear 1") << 1.0 << 0.0;
        QTest::newRow("above 1") << 1.3 << 0.0;
        // The amount is limited only from below: 1 − (−0.5) = 1.5 stays, giving black at 0.18 and
        // white at 0.42.
        QTest::newRow("below 0") << -0.5 << 1.5;
        // Values that are not finite give no tint. For negative infinity the bare formula would
        // yield an infinite amount, so it cannot be left to max() alone.
        QTest::newRow("NaN") << kNaN << 0.0;
        QTest::newRow("+kInf") << kInf << 0.0;
        QTest::newRow("-kInf") << -kInf << 0.0;
    }
    void cardTint()
    {
        QFETCH(double, glass);
        QFETCH(double, amount);
        // qFuzzyCompare() works relative to the size of its operands and is of no use near zero.
        // Adding 1 to both sides makes the rows that expect 0 comparable.
        QVERIFY(qFuzzyCompare(1 + Theme::tintAmount(glass), 1 + amount));
        const QColor darkTint = Theme::cardTintFor(glass, true);
        const QColor lightTint = Theme::cardTintFor(glass, false);
        // The mask drops the alpha byte, leaving just the colour; the opacity is checked apart
        // from it.
        QCOMPARE(darkTint.rgb() & 0xffffff, 0x000000u);
        QCOMPARE(lightTint.rgb() & 0xffffff, 0xffffffu);
        // The tolerance is a little over one step of 1/255, about 0.0039, so rounding to eight
        // bits passes.
        QVERIFY2(std::abs(darkTint.alphaF() - amount * 0.12) < 0.004, qPrintable(QString::number(darkTint.alphaF())));
        QVERIFY2(std::abs(lightTint.alphaF() - std::min(1.0, amount * 0.28)) < 0.004, qPrintable(QString::number(lightTint.alphaF())));

        // The same through the store: the published properties follow "app.glass".
        AppSettings::shared().setThemeRaw(QStringLiteral("Dark"));
        AppSettings::shared().setGlass(glass);
        Theme &theme = Theme::shared();
        QVERIFY(qFuzzyCompare(1 + theme.cardTintAmount(), 1 + amount));
        // Theme is read straight after each write, with no event loop in between, so the
        // properties must already reflect the store when the setter returns.
        QCOMPARE(theme.cardTint(), darkTint);
        AppSettings::shared().setThemeRaw(QStringLiteral("Light"));
        QCOMPARE(theme.cardTint(), lightTint);
    }

    // However clear the glass is set, the card material keeps a minimum opacity so that text on it
    // stays legible. The values 5.0 and NaN go beyond the slider's normal range of 0 to 1, and the
    // 0.005 allows for rounding.
    void materialStaysReadable()
    {
        for (const char *choice : {"Light", "Dark"}) {
            AppSettings::shared().setThemeRaw(QString::fromLatin1(choice));
            for (double glass : {0.0, 0.85, 1.0, 5.0, kNaN}) {
                AppSettings::shared().setGlass(glass);
                QVERIFY(Theme::shared().cardMaterial().alphaF() >= Theme::materialMinimumOpacity() - 0.005);
            }
        }
    }

    // Counts announcements one step at a time, so each expected number includes the steps before
    // it and a reordered step changes the later counts.
    void changesAreAnnounced()
    {
        // init() has just replaced the store. Reading dark() first makes Theme attach to the new
        // one; otherwise the first glass change could pass unheard.
        Theme &theme = Theme::shared();
        (void)theme.dark(); // connects to the current stores
        QSignalSpy spy(&theme, &Theme::appearanceChanged);
        AppSettings::shared().setGlass(0.3);
        QCOMPARE(spy.count(), 1);
        AppSettings::shared().setThemeRaw(QStringLiteral("Light"));
        QCOMPARE(spy.count(), 2);
        // The desktop's preference only matters while the choice is "System".
        desktop().setPreference(Pref::dark);
        QCOMPARE(spy.count(), 2);
        AppSettings::shared().setThemeRaw(QStringLiteral("System"));
        // The desktop became dark while it was being ignored. Switching to "System" now picks that
        // up, and the switch is announced once.
        QCOMPARE(spy.count(), 3);
        desktop().setPreference(Pref::light);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(theme.dark(), false);
    }

    void followsANewSettingsStore()
    {
        Theme &theme = Theme::shared();
        // "Light" is chosen because it differs from the default of a fresh store, which makes the
        // move to the new store visible in dark().
        AppSettings::shared().setThemeRaw(QStringLiteral("Light"));
        QCOMPARE(theme.dark(), false);
        QSignalSpy spy(&theme, &Theme::appearanceChanged);
        TestSandbox::current()->reset(); // a fresh store: "Dark" by default
        // wait() only notices signals that arrive after it is called, so this expects the
        // announcement from the event loop and not from inside reset().
        QVERIFY(spy.wait(1000));
        QCOMPARE(theme.dark(), true);
        AppSettings::shared().setGlass(0.1);
        // The glass was written to the new store, so a further signal shows Theme listens there.
        // The test asks for at least two and leaves room for extra announcements during the
        // switch.
        QVERIFY(spy.count() >= 2);
    }

    // In the first four rows the palette contradicts the expected result, and in the first two the
    // desktop does as well, so a source consulted wrongly flips the answer. In the last four the
    // portal gives no decision and the palette decides.
    void darkByChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<ColorSchemeSource::Preference>("desktop");
        QTest::addColumn<bool>("darkPalette");
        QTest::addColumn<bool>("dark");
        QTest::newRow("Dark ignores a light desktop") << "Dark" << Pref::light << false << true;
        QTest::newRow("Light ignores a dark desktop") << "Light" << Pref::dark << true << false;
        QTest::newRow("System, portal dark") << "System" << Pref::dark << false << true;
        QTest::newRow("System, portal light") << "System" << Pref::light << true << false;
        QTest::newRow("System, no preference, dark palette") << "System" << Pref::noPreference << true << true;
        QTest::newRow("System, no preference, light palette") << "System" << Pref::noPreference << false << false;
        QTest::newRow("System, no portal, dark palette") << "System" << Pref::unknown << true << true;
        QTest::newRow("System, no portal, light palette") << "System" << Pref::unknown << false << false;
    }
    void darkByChoice()
    {
        QFETCH(QString, choice);
        // This local hides the helper of the same name, which is why the call below is written
        // with a leading ::.
        QFETCH(ColorSchemeSource::Preference, desktop);
        QFETCH(bool, darkPalette);
        QFETCH(bool, dark);
        const QPalette saved = QGuiApplication::palette();
        QPalette palette = saved;
        // Only the window colour is altered, to a dark grey of 30 or a light grey of 240, since
        // that is enough to make the palette count as dark or light.
        palette.setColor(QPalette::Window, darkPalette ? QColor(30, 30, 30) : QColor(240, 240, 240));
        QGuiApplication::setPalette(palette);
        ::desktop().setPreference(desktop);
        AppSettings::shared().setThemeRaw(choice);
        // The result is kept in a variable and the palette put back before comparing. A failed
        // QCOMPARE leaves the function at once and would let the changed palette reach later
        // tests.
        const bool result = Theme::shared().dark();
        QGuiApplication::setPalette(saved);
        QCOMPARE(result, dark);
    }

    void portalValues()
    {
        QCOMPARE(PortalColorSchemeSource::fromPortalValue(0), Pref::noPreference);
        QCOMPARE(PortalColorSchemeSource::fromPortalValue(1), Pref::dark);
        QCOMPARE(PortalColorSchemeSource::fromPortalValue(2), Pref::light);
        // A number outside 0 to 2 means no preference, not unknown. The portal did answer, it just
        // named no scheme that can be used.
        QCOMPARE(PortalColorSchemeSource::fromPortalValue(7), Pref::noPreference);
    }

    // Follows one source from its first read through changes to a bus name that nobody owns.
    // Service and client use separately named connections, so the messages really pass through the
    // bus.
    void portalBackendFollowsTheDesktop()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        if (!bus.isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        // The process id keeps the name unique when several runs share one session bus.
        const QString name = QStringLiteral("org.brinmoor.TestPortal.p%1").arg(QCoreApplication::applicationPid());
        FakePortal portal;
        portal.value = 1;
        // The object is registered before the name is claimed, so a client that finds the name
        // also finds the object behind it.
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(bus.registerService(name));
        QDBusConnection client = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal-client"));
        {
            // The block ends the source's life before the service is withdrawn below, so it never
            // sees its portal vanish.
            PortalColorSchemeSource source(name, client);
            // Portal and source live in the same thread, so the reply can only arrive while
            // QTRY_COMPARE runs the event loop.
            QTRY_COMPARE(source.preference(), Pref::dark);
            QCOMPARE(portal.reads, 1);
            // Created after the first value has arrived, so that one is not among the counted
            // signals.
            QSignalSpy spy(&source, &ColorSchemeSource::preferenceChanged);
            portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
            QTRY_COMPARE(source.preference(), Pref::light);
            QCOMPARE(spy.count(), 1);
            // Other settings are not the colour scheme.
            portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 1);
            // Both foreign changes carry 1, which means dark. A source that checked only the
            // namespace or only the key would turn dark and emit an extra signal.
            portal.change(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 1);
            portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0);
            // D-Bus keeps the order of messages from one sender. Once this last value is seen, the
            // two foreign ones have been delivered too, and the count of 2 shows they were
            // ignored.
            QTRY_COMPARE(source.preference(), Pref::noPreference);
            QCOMPARE(spy.count(), 2);
        }
        bus.unregisterService(name);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));

        // No portal at all: no answer, and nothing waits for one.
        QElapsedTimer clock;
        clock.start();
        PortalColorSchemeSource none(QStringLiteral("org.brinmoor.NoSuchPortal"), client);
        // The constructor must return without waiting for a reply, since it would otherwise hold
        // up the start of the program.
        QVERIFY(clock.elapsed() < timeLimit(500));
        // Gives an error reply time to arrive; it must not be taken for an answer, so the
        // preference stays unknown.
        QTest::qWait(200);
        QCOMPARE(none.preference(), Pref::unknown);
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
    }

    void liquidFill()
    {
        // The fill is white in both cases and only its opacity differs.
        QCOMPARE(Theme::liquidFillFor(true), QColor::fromRgbF(1, 1, 1, 0.055f));
        QCOMPARE(Theme::liquidFillFor(false), QColor::fromRgbF(1, 1, 1, 0.35f));
    }

    // W = max(3, B × clamp(f, 0, 1)); a fraction that is not a number fills nothing.
    void heatFill_data()
    {
        QTest::addColumn<double>("bar");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<double>("width");
        QTest::newRow("-1") << 200.0 << -1.0 << 3.0;
        QTest::newRow("0") << 200.0 << 0.0 << 3.0;
        // NaN passes through ordinary comparisons unnoticed, so it needs a case of its own;
        // infinity does not, as clamping turns it into a full or an empty bar.
        QTest::newRow("NaN") << 200.0 << kNaN << 3.0;
        QTest::newRow("0.5") << 200.0 << 0.5 << 100.0;
        QTest::newRow("1") << 200.0 << 1.0 << 200.0;
        QTest::newRow("1.7") << 200.0 << 1.7 << 200.0;
        QTest::newRow("+kInf") << 200.0 << kInf << 200.0;
        QTest::newRow("-kInf") << 200.0 << -kInf << 3.0;
        // 200 × 0.01 is 2, below the minimum, so the width is raised to 3.
        QTest::newRow("tiny share keeps the stub") << 200.0 << 0.01 << 3.0;
        // The minimum also applies when the bar has no width, so the result can be wider than the
        // bar.
        QTest::newRow("narrow bar") << 0.0 << 0.5 << 3.0;
    }
    void heatFill()
    {
        QFETCH(double, bar);
        QFETCH(double, fraction);
        QFETCH(double, width);
        // QCOMPARE compares doubles with a relative tolerance, which works because no expected
        // width is below 3.
        QCOMPARE(Theme::heatFillWidth(bar, fraction), width);
    }

    void iconTile_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("hovering");
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("baseTop");
        QTest::addColumn<double>("baseBottom");
        QTest::addColumn<double>("sheenTop");
        QTest::addColumn<double>("rimTop");
        QTest::addColumn<double>("shadow");
        QTest::addColumn<double>("shadowRadius");
        QTest::addColumn<bool>("whiteSymbol");
        QTest::newRow("rest") << false << false << "rest" << 0.08 << 0.02 << 0.05 << 0.1 << 0.08 << 5.0 << false;
        // Hovering shares the sheen and rim of the selected state but keeps the shadow radius and
        // symbol colour of the resting one.
        QTest::newRow("hovered") << false << true << "hovered" << 0.38 << 0.2 << 0.22 << 0.6 << 0.3 << 5.0 << false;
        QTest::newRow("selected") << true << false << "selected" << 0.7 << 0.48 << 0.22 << 0.6 << 0.45 << 7.0 << true;
        // Selection wins over hovering: the values repeat the row above.
        QTest::newRow("selected under the pointer") << true << true << "selected" << 0.7 << 0.48 << 0.22 << 0.6 << 0.45 << 7.0 << true;
    }
    void iconTile()
    {
        QFETCH(bool, selected);
        QFETCH(bool, hovering);
        const QColor tint(255, 56, 56);
        const QVariantMap look = Theme::iconTileLook(tint, selected, hovering, 40);
        // A missing key yields a default QColor, whose alpha is 1. The expected opacities are all
        // below that, so a misspelt or dropped entry fails.
        auto alpha = [&](const char *key) { return double(look.value(QLatin1String(key)).value<QColor>().alphaF()); };
        auto near = [](double a, double b) { return std::abs(a - b) < 0.004; };
        QFETCH(QString, state);
        QCOMPARE(look.value("state").toString(), state);
        QFETCH(double, baseTop);
        QFETCH(double, baseBottom);
        QFETCH(double, sheenTop);
        QFETCH(double, rimTop);
        QFETCH(double, shadow);
        QFETCH(double, shadowRadius);
        QFETCH(bool, whiteSymbol);
        QVERIFY(near(alpha("baseTop"), baseTop));
        QVERIFY(near(alpha("baseBottom"), baseBottom));
        QCOMPARE(look.value("baseTop").value<QColor>().rgb() & 0xffffff, tint.rgb() & 0xffffff);
        QVERIFY(near(alpha("sheenTop"), sheenTop));
        QVERIFY(near(alpha("rimTop"), rimTop));
        // The lower rim, shadow offset and rim width are the same in each state, so they are fixed
        // here and not part of the table.
        QVERIFY(near(alpha("rimBottom"), 0.02));
        QVERIFY(near(alpha("shadowColor"), shadow));
        QCOMPARE(look.value("shadowRadius").toDouble(), shadowRadius);
        QCOMPARE(look.value("shadowY").toDouble(), 2.0);
        QCOMPARE(look.value("rimWidth").toDouble(), 0.8);
        QCOMPARE(look.value("symbolColor").value<QColor>(), whiteSymbol ? QColor(Qt::white) : tint);
    }

    // The corner radius is 0.3 of the size and the symbol 0.47 of it: 26 gives 7.8 and 12.22. A
    // negative size counts as 0.
    void iconTileSizes_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("radius");
        QTest::addColumn<double>("symbol");
        QTest::newRow("40") << 40.0 << 12.0 << 18.8;
        QTest::newRow("26") << 26.0 << 7.8 << 12.22;
        QTest::newRow("22") << 22.0 << 6.6 << 10.34;
        QTest::newRow("0") << 0.0 << 0.0 << 0.0;
        QTest::newRow("negative") << -5.0 << 0.0 << 0.0;
    }
    void iconTileSizes()
    {
        QFETCH(double, size);
        QFETCH(double, radius);
        QFETCH(double, symbol);
        const QVariantMap look = Theme::iconTileLook(Theme::brandAccent(), false, false, size);
        // An absolute tolerance is used because two rows expect 0, where a relative one would not
        // work.
        QVERIFY(std::abs(look.value("cornerRadius").toDouble() - radius) < 1e-9);
        QVERIFY(std::abs(look.value("symbolSize").toDouble() - symbol) < 1e-9);
    }

    void scanPhases_data()
    {
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("button");
        QTest::addColumn<bool>("caption");
        QTest::newRow("idle") << "idle" << "scope" << true << false;
        QTest::newRow("working") << "working" << "" << false << false;
        QTest::newRow("ready") << "ready" << "broom.fill" << true << true;
        QTest::newRow("done") << "done" << "arrow.clockwise" << true << true;
        // Phase names are case sensitive, so "Ready" is no known phase and gets neither symbol,
        // button nor caption.
        QTest::newRow("unknown") << "Ready" << "" << false << false;
    }
    void scanPhases()
    {
        QFETCH(QString, phase);
        QFETCH(QString, symbol);
        QFETCH(bool, button);
        QFETCH(bool, caption);
        QCOMPARE(Theme::scanActionSymbol(phase), symbol);
        QCOMPARE(Theme::scanActionShowsButton(phase), button);
        QCOMPARE(Theme::scanActionShowsCaption(phase), caption);
    }

    // The phase is the fractional part of seconds / 1.4. For 1.75 that is 1.25, so 0.25 remains.
    void progressRunner_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("phase");
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("whole period") << 1.4 << 0.0;
        QTest::newRow("many periods") << 1.4 * 600000 << 0.0;
        QTest::newRow("half") << 0.7 << 0.5;
        QTest::newRow("quarter past a period") << 1.75 << 0.25;
        // −0.35 / 1.4 is −0.25, which wraps up to 0.75; a plain remainder would stay negative and
        // place the runner wrongly.
        QTest::newRow("before the reference") << -0.35 << 0.75;
        QTest::newRow("NaN") << kNaN << 0.0;
    }
    void progressRunner()
    {
        QFETCH(double, seconds);
        QFETCH(double, phase);
        const double p = Theme::progressPhase(seconds);
        // The range excludes 1, and NaN fails both comparisons, so this also rejects a phase that
        // is not a number.
        QVERIFY(p >= 0 && p < 1);
        // The phase is circular. After 600000 periods rounding may give 0.9999999 where 0 is
        // expected, and the shifted comparisons count that as a difference of 0.0000001.
        QVERIFY2(std::abs(p - phase) < 1e-6 || std::abs(p - phase - 1) < 1e-6 || std::abs(p + 1 - phase) < 1e-6, qPrintable(QString::number(p)));
    }

    void progressRunnerGeometry()
    {
        QCOMPARE(Theme::progressRunnerWidth(240), 0.38 * 240);
        // p = 0: the runner's right end touches the left edge.
        QCOMPARE(Theme::progressRunnerX(0, 240) + Theme::progressRunnerWidth(240), 0.0);
        // p near 1: its left end nears the right edge.
        QVERIFY(std::abs(Theme::progressRunnerX(0.9999, 240) - 240) < 0.05);
        // No width: nothing to move.
        QCOMPARE(Theme::progressRunnerWidth(0), 0.0);
        QCOMPARE(Theme::progressRunnerX(0.5, 0), 0.0);
        // The clock counts from 1 January 2001 UTC.
        QVERIFY(Theme::referenceSeconds() > 8.0e8);
    }
};

// Classes with Q_OBJECT defined in a .cpp need their moc output included after the definitions,
// hence the include that follows.
BRINMOOR_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
