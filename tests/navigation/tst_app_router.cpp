#include "QmlHarness.h"
#include "TestMain.h"

#include "navigation/Module.h"
#include "navigation/AppRouter.h"
#include "menubar/MenuBarSelection.h"
#include "platform/UserDefaults.h"

#include <QSignalSpy>

using MonitorDetailState::Monitor;

// Stands in for the main window: acts on each request and puts it back, as the
// real window does, and records what it did.
class WindowStandIn : public QObject
{
public:
    explicit WindowStandIn(AppRouter &router)
        : m_router(router)
    {
        // Clearing the request inside the slot emits the same signal again. The nested call finds
        // an empty optional and does nothing, which ends the recursion. The value is noted before
        // it is cleared.
        connect(&router, &AppRouter::requestedModuleChanged, this, [this] {
            if (const auto m = m_router.requestedModule()) {
                shown.append(*m);
                m_router.setRequestedModule(std::nullopt);
            }
        });
        // Each raise flips the panel instead of opening it, so two raises in a row leave it
        // closed. The flag is lowered first, and the nested call then sees false and leaves the
        // panel alone.
        connect(&router, &AppRouter::requestZelvieChanged, this, [this] {
            if (m_router.requestZelvie()) {
                m_router.setRequestZelvie(false);
                panelOpen = !panelOpen;
            }
        });
        connect(&router, &AppRouter::showPaletteChanged, this, [this] {
            if (m_router.showPalette()) {
                ++palettesOpened;
                m_router.setShowPalette(false);
            }
        });
    }
    QList<Module> shown;
    bool panelOpen = false;
    int palettesOpened = 0;

private:
    // Not owned: the router has to live as long as its signals can reach this object.
    AppRouter &m_router;
};

class TestAppRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. Since the shared router is
    // reset here, a test has to fetch it anew with AppRouter::shared().
    void init()
    {
        TestSandbox::current()->reset();
        AppRouter::resetShared();
    }

    // Modules travel through the table as int. In rows with known set to false the 0 is only a
    // filler and is never compared.
    void moduleRawValues_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("module");
        QTest::newRow("home") << "Home" << true << int(Module::home);
        QTest::newRow("assistant by persona name") << "Zelvie" << true << int(Module::assistant);
        QTest::newRow("protection raw value") << "Protection" << true << int(Module::privacy);
        QTest::newRow("title is not a raw value") << "Privacy" << false << 0;
        QTest::newRow("case matters") << "smart scan" << false << 0;
        QTest::newRow("whole text only") << "Smart Scan " << false << 0;
        QTest::newRow("ampersand name") << "Large & Old Files" << true << int(Module::largeFiles);
    }
    // Checks both directions: a raw name that is found must convert back to exactly the same text.
    // Unknown names must give an empty optional, not a default module.
    void moduleRawValues()
    {
        QFETCH(QString, raw);
        QFETCH(bool, known);
        QFETCH(int, module);
        const auto found = Modules::fromRawValue(raw);
        QCOMPARE(found.has_value(), known);
        if (known) {
            QCOMPARE(int(*found), module);
            QCOMPARE(Modules::rawValue(*found), raw);
        }
        QCOMPARE(Modules::allCases().size(), 15);
        QCOMPARE(Modules::allCases().first(), Module::home);
        QCOMPARE(Modules::allCases().last(), Module::assistant);
    }

    void routerIsOneInstanceStartingEmpty()
    {
        AppRouter &router = AppRouter::shared();
        QCOMPARE(&router, &AppRouter::shared());
        // create() is the factory the QML engine calls for a singleton. It has to hand out the
        // same object as shared(), or requests raised in QML would never reach a window listening
        // to the C++ instance.
        QCOMPARE(AppRouter::create(nullptr, nullptr), &router);
        QVERIFY(!router.requestedModule());
        QVERIFY(!router.showPalette());
        QVERIFY(!router.requestZelvie());
        QCOMPARE(router.requestedModuleRaw(), QString());
    }

    // Requests are edges: the window resets each one, so repeating it reaches it again.
    void repeatedRequestsAllReachTheWindow()
    {
        AppRouter &router = AppRouter::shared();
        WindowStandIn window(router);

        router.setRequestedModule(Module::smartScan);
        router.setRequestedModule(Module::smartScan);
        router.setRequestedModuleRaw(QStringLiteral("Darud Orod"));
        QCOMPARE(window.shown, (QList<Module>{Module::smartScan, Module::smartScan, Module::darudOrod}));
        QVERIFY(!router.requestedModule());

        router.setRequestZelvie(true);
        QVERIFY(window.panelOpen);
        router.setRequestZelvie(true);
        QVERIFY(!window.panelOpen);
        QVERIFY(!router.requestZelvie());

        router.setShowPalette(true);
        router.setShowPalette(true);
        QCOMPARE(window.palettesOpened, 2);
    }

    void unknownModuleNameKeepsPendingRequest()
    {
        AppRouter &router = AppRouter::shared();
        // No window is attached here, so nothing consumes the request and it stays pending. The
        // spy is created after this call and counts only what follows.
        router.setRequestedModule(Module::privacy);
        QSignalSpy spy(&router, &AppRouter::requestedModuleChanged);
        QTest::ignoreMessage(QtWarningMsg, "AppRouter: no module is named \"Privacy\"");
        router.setRequestedModuleRaw(QStringLiteral("Privacy"));
        QCOMPARE(router.requestedModule(), std::optional<Module>(Module::privacy));
        QCOMPARE(spy.count(), 0);
        // Empty text is not treated as an unknown name: it clears the pending request without a
        // warning and announces that one change.
        router.setRequestedModuleRaw(QString());
        QVERIFY(!router.requestedModule());
        QCOMPARE(spy.count(), 1);
    }

    // A request raised before the window exists is not lost: the window replays it
    // once it is built.
    void pendingRequestsAreReplayedForANewWindow()
    {
        AppRouter &router = AppRouter::shared();
        router.setRequestedModule(Module::home);
        router.setRequestZelvie(true);
        WindowStandIn window(router);
        QVERIFY(window.shown.isEmpty());
        router.replayPending();
        QCOMPARE(window.shown, QList<Module>{Module::home});
        QVERIFY(window.panelOpen);
        QCOMPARE(window.palettesOpened, 0);
        QVERIFY(!router.requestedModule());
        QVERIFY(!router.requestZelvie());

        // Nothing pending: a replay announces nothing.
        QSignalSpy spy(&router, &AppRouter::requestedModuleChanged);
        router.replayPending();
        QCOMPARE(spy.count(), 0);
    }

    void qmlRaisesRequestsThroughTheSingleton()
    {
        AppRouter &router = AppRouter::shared();
        WindowStandIn window(router);
        QmlHarness qml;
        QQuickItem *item = qml.createFromSource(
            "import QtQuick\nimport Brinmoor\n"
            "Item { function raise() { AppRouter.requestedModule = \"Smart Scan\";"
            " AppRouter.requestZelvie = true; AppRouter.showPalette = true } }");
        QVERIFY2(item, qPrintable(qml.report()));
        // The function runs directly in this thread, so all three requests have been handled when
        // the call returns and can be checked without waiting.
        QMetaObject::invokeMethod(item, "raise");
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QCOMPARE(window.shown, QList<Module>{Module::smartScan});
        QVERIFY(window.panelOpen);
        QCOMPARE(window.palettesOpened, 1);
    }

    void monitorsAndTitles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("title");
        QTest::newRow("en storage") << "en" << "storage" << "Storage";
        QTest::newRow("de memory") << "de" << "memory" << "Arbeitsspeicher";
        QTest::newRow("de sensors") << "de" << "sensors" << "Sensoren";
        QTest::newRow("fr falls back to en") << "fr" << "battery" << "Battery";
        QTest::newRow("unknown monitor") << "en" << "gpu" << "";
    }
    // An unknown monitor has an empty title, so the title column also says whether fromRawValue()
    // must succeed. A language without its own text, here "fr", yields the English title.
    void monitorsAndTitles()
    {
        QFETCH(QString, language);
        QFETCH(QString, raw);
        QFETCH(QString, title);
        UserDefaults::standard().setString(QStringLiteral("app.language"), language);
        MenuBarSelection selection;
        QCOMPARE(selection.allMonitors(),
                 QStringList({"storage", "memory", "cpu", "battery", "network", "sensors"}));
        QCOMPARE(selection.monitorTitle(raw), title);
        QCOMPARE(MonitorDetailState::fromRawValue(raw).has_value(), !title.isEmpty());
        QVERIFY(!MonitorDetailState::fromRawValue(QStringLiteral("Storage")));
    }

    // Setting the same section again is silent: cpu gives one signal, the second cpu none, network
    // the second and clearing the third. No section reads as empty text, also through the Qt
    // property.
    void selectionPublishesChangesOnly()
    {
        MenuBarSelection selection;
        QSignalSpy spy(&selection, &MenuBarSelection::sectionChanged);
        QCOMPARE(selection.sectionRaw(), QString());
        selection.setSection(Monitor::cpu);
        selection.setSection(Monitor::cpu);
        QCOMPARE(spy.count(), 1);
        selection.setSection(Monitor::network);
        QCOMPARE(selection.sectionRaw(), QStringLiteral("network"));
        selection.setSection(std::nullopt);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(selection.property("section").toString(), QString());
    }
};

// The .moc include after this line is needed because the Q_OBJECT classes are declared in a source
// file and not in a header.
BRINMOOR_TEST_MAIN(TestAppRouter)
#include "tst_app_router.moc"
