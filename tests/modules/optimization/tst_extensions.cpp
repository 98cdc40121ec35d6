#include "ScreenBackdrop.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/TrashUndo.h"
#include "modules/optimization/ExtensionScanner.h"
#include "modules/optimization/ExtensionsListModel.h"
#include "modules/optimization/ExtensionsViewModel.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>

namespace {

const QByteArray backdrop = screenOnBackdrop("ExtensionsViewModel", "ExtensionsView", "    readonly property string stateName: screen.stateName\n");

ExtensionItem item(const QString &name, const QString &kind, qint64 size)
{
    return {QUuid::createUuid(), name, kind, QStringLiteral("/nowhere/") + name, size};
}

} // namespace

class TestExtensions : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TrashUndo::resetShared();
        TestSandbox::current()->reset();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase() { TrashUndo::resetShared(); }

    void names_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("bundle") << "Flash Player.plugin" << "Flash Player";
        QTest::newRow("two dots") << "a.b.prefPane" << "a.b";
        QTest::newRow("hidden file") << ".DS_Store" << ".DS_Store";
        QTest::newRow("hidden with extension") << ".cfg.plist" << ".cfg";
        QTest::newRow("no extension") << "Helper" << "Helper";
    }
    void names()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(extensionDisplayName(file), name);
    }

    void scanOfFixtureHome()
    {
        FixtureTree tree(home());
        QVERIFY(scanExtensions().isEmpty()); // none of the folders exists
        tree.sizedFile("Library/Internet Plug-Ins/Flash Player.plugin/Contents/MacOS/flash", 40960);
        tree.sizedFile("Library/PreferencePanes/.DS_Store", 8192);
        // A pane with an application inside: the application counts nothing.
        tree.sizedFile("Library/PreferencePanes/Pane.prefPane/Contents/Resources/icon.icns", 8192);
        tree.sizedFile("Library/PreferencePanes/Pane.prefPane/Contents/Helper.app/Contents/MacOS/big", 65536);
        // A link to a large file counts nothing.
        const QString large = tree.sizedFile("elsewhere/large.bin", 131072);
        tree.folder("Library/Spotlight/Link.mdimporter");
        tree.symlink("Library/Spotlight/Link.mdimporter/large.bin", large);
        // Below Safari (a protected location) nothing is measured.
        tree.sizedFile("Library/Safari/Extensions/Blocker.safariextz", 8192);

        QList<ExtensionItem> first = scanExtensions();
        QStringList got;
        for (const ExtensionItem &i : first)
            got << QStringLiteral("%1|%2|%3").arg(i.name, i.kind).arg(i.sizeBytes);
        // Largest first; the two entries of 8192 bytes in the listing's order, then the two
        // of 0 in folder order.
        QCOMPARE(got.size(), 5);
        QCOMPARE(got.first(), QStringLiteral("Flash Player|Internet Plug-In|40960"));
        QCOMPARE(QSet<QString>(got.begin() + 1, got.begin() + 3),
                 (QSet<QString>{"Pane|Preference Pane|8192", ".DS_Store|Preference Pane|8192"}));
        QCOMPARE(got.mid(3), (QStringList{"Blocker|Safari Extension|0", "Link|Spotlight Importer|0"}));

        const QList<ExtensionItem> second = scanExtensions();
        QCOMPARE(second.size(), first.size());
        QVERIFY(second.first().id != first.first().id);
        QCOMPARE(second.first().path, first.first().path);
    }

    // Removal: a move under "Extensions" with undo; a protected entry's move fails and
    // its row stays; the last removal shows nothing found.
    void removeAndUndo()
    {
        FixtureTree tree(home());
        const QString plugin = tree.sizedFile("Library/Internet Plug-Ins/x.plugin/Contents/x", 8192);
        tree.sizedFile("Library/Safari/Extensions/Blocker.safariextz", 8192);
        ExtensionsViewModel vm;
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());
        QCOMPARE(vm.itemCount(), 2);
        const ExtensionItem safari = vm.items().at(1);
        QCOMPARE(safari.kind, QStringLiteral("Safari Extension"));
        QVERIFY(!vm.remove(safari.id.toString(QUuid::WithoutBraces)));
        QCOMPARE(vm.itemCount(), 2);

        QVERIFY(vm.remove(vm.items().first().id.toString(QUuid::WithoutBraces)));
        QVERIFY(!QFileInfo::exists(tree.path("Library/Internet Plug-Ins/x.plugin")));
        QCoreApplication::sendPostedEvents();
        TrashUndo::shared().commitPending();
        const auto operation = TrashUndo::shared().lastOperation();
        QVERIFY(operation.has_value());
        QCOMPARE(operation->label, QStringLiteral("Extensions"));
        TrashUndo::shared().undoLast();
        QTRY_VERIFY(QFileInfo::exists(plugin));
    }

    void screen_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("look"); // theme and language
        for (const char *state : {"idle", "firstScan", "results", "nothingFound"})
            for (const char *look : {"light", "dark"})
                QTest::addRow("%s-%s", state, look) << state << look;
        QTest::newRow("results-light-de") << "results" << "light-de";
    }
    void screen()
    {
        QFETCH(QString, state);
        QFETCH(QString, look);
        AppSettings::shared().setThemeRaw(look.startsWith("dark") ? "Dark" : "Light");
        if (look.endsWith("-de"))
            AppSettings::shared().setLanguage(QStringLiteral("de"));
        QSemaphore gate;
        QList<ExtensionItem> found;
        if (state == "results")
            found = {item("Flash Player", "Internet Plug-In", 52'400'000),
                     item("<b>Pane</b>", "Preference Pane", 1'200'000), item("Blocker", "Safari Extension", 0)};
        ExtensionsViewModel::Services services;
        services.scan = [&] {
            gate.acquire();
            return found;
        };
        services.moveToTrash = [](const QString &) { return true; };
        ExtensionsViewModel vm(services);
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(900, 640));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(900, 640));
        QObject *button = view->findChild<QObject *>("actionButton");
        if (state != "idle") {
            QMetaObject::invokeMethod(button, "activated");
            QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
        }
        if (state == "results" || state == "nothingFound") {
            gate.release();
            QTRY_VERIFY(vm.hasScanned());
        }
        qml.settle(100);
        if (state == "results") {
            QCOMPARE(visibleNamed(view, "divider").size(), 2);
            QStringList sizes, kinds;
            for (QQuickItem *i : visibleNamed(view, "size"))
                sizes << i->property("text").toString();
            for (QQuickItem *i : visibleNamed(view, "kindLine"))
                kinds << i->property("text").toString();
            QCOMPARE(sizes.last(), QStringLiteral("0 KB"));
            QCOMPARE(kinds.at(1), look.endsWith("-de")
                                      ? QStringLiteral("Preference Pane: Ein Einstellungsbereich in den Systemeinstellungen")
                                      : QStringLiteral("Preference Pane: A settings panel in System Settings"));
            if (!look.endsWith("-de"))
                QCOMPARE(button->property("caption").toString(), QStringLiteral("3 extensions found"));
        }
        if (state == "nothingFound")
            QCOMPARE(button->property("caption").toString(), QStringLiteral("No extensions found"));
        qml.settle(150);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("extensions-%1").arg(QTest::currentDataTag())).isNull());
        if (state == "firstScan") {
            gate.release();
            QTRY_VERIFY(!vm.isScanning());
        }
        if (state == "results" && !look.endsWith("-de")) {
            QMetaObject::invokeMethod(visibleNamed(view, "trashButton").first(), "clicked");
            QCOMPARE(button->property("caption").toString(), QStringLiteral("2 extensions found"));
            while (!visibleNamed(view, "trashButton").isEmpty())
                QMetaObject::invokeMethod(visibleNamed(view, "trashButton").first(), "clicked");
            QCOMPARE(button->property("caption").toString(), QStringLiteral("No extensions found"));
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("nothingFound"));
        }
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
};

BRINMOOR_TEST_MAIN(TestExtensions)
#include "tst_extensions.moc"
