/*
 * Checks the extension scan, the removal rules and the list screen against homes built for the
 * purpose. The scan tests write file trees below the sandbox home, call scanExtensions() and
 * compare names, kinds, sizes and paths. The removal tests use a view model with its default
 * services, so files really leave their place and come back by undo. The screen test replaces the
 * services with lambdas and holds the scan on a semaphore, which keeps the working phase on screen
 * as long as needed. Undo state, sandbox, trash bin and language are shared, so init sets them
 * before each test or row.
 */
#include "ScreenBackdrop.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "SystemFixture.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "modules/optimization/ExtensionScanner.h"
#include "modules/optimization/ExtensionsListModel.h"
#include "modules/optimization/ExtensionsViewModel.h"
#include "platform/SystemSources.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {

// The added line of QML repeats the screen's stateName on the root object, where the screen test
// reads it from the view.
const QByteArray backdrop = screenOnBackdrop("ExtensionsViewModel", "ExtensionsView", "    readonly property string stateName: screen.stateName\n");

// Makes a row with no file behind it, fit only for the screen test, whose moveToTrash touches
// nothing. Each call gives a new id, because rows are removed by id.
ExtensionItem item(const QString &name, const QString &kind, qint64 size)
{
    return {QUuid::createUuid(), name, kind, QStringLiteral("/nowhere/") + name, size, {}};
}

// Chromium ids are 32 letters from a to p and name the folders below Extensions. brokenId is also
// the name expected on screen, since its manifest gives none.
const QString darkReaderId = QStringLiteral("eimadpbcbfnmbkopoojfekhnkhdbieeh");
const QString tabGroupsId = QStringLiteral("aaaabbbbccccddddeeeeffffgggghhhh");
const QString brokenId = QStringLiteral("ppppoooonnnnmmmmllllkkkkjjjjiiii");

// A Linux home with one add-on of each kind: a Firefox profile with two add-ons and its
// extensions.json, Chromium's Default (a localized name, an older version beside the
// newest, one of the browser's own components) and Profile 1 (a plain name and a
// manifest that is no JSON), a GNOME Shell extension, a Plasma widget, a Mozilla
// plug-in and a Nautilus script; two extensions whose metadata is too deep or too large
// to read. Sizes differ so that the order is fixed.
void buildLinuxAddons(FixtureTree &tree)
{
    // With IsRelative=1 the Path counts from the folder of profiles.ini, so it leads to the
    // profile filled below.
    tree.file(".mozilla/firefox/profiles.ini", "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-esr\n"
                                              "IsRelative=1\nPath=k3x9.default-esr\nDefault=1\n");
    const QString profile = ".mozilla/firefox/k3x9.default-esr/";
    // The large files fall in size from 200704 bytes here to 32768 for the Nautilus script. The
    // small manifests beside them do not change that order, so the first eight rows of a scan are
    // fixed.
    tree.sizedFile(profile + "extensions/uBlock0@raymondhill.net.xpi", 200704);
    tree.sizedFile(profile + "extensions/{446900e4-71c2-419f-a6a7-df9c091e268b}.xpi", 151552);
    // The third add-on has the location app-builtin and no file in the extensions folder; it must
    // not turn up in the result.
    tree.file(profile + "extensions.json",
              R"({"schemaVersion":36,"addons":[
                 {"id":"uBlock0@raymondhill.net","location":"app-profile","defaultLocale":{"name":"uBlock Origin"}},
                 {"id":"{446900e4-71c2-419f-a6a7-df9c091e268b}","location":"app-profile",
                  "defaultLocale":{"name":"Bitwarden Password Manager"}},
                 {"id":"formautofill@mozilla.org","location":"app-builtin","defaultLocale":{"name":"Form Autofill"}}]})");

    const QString chromium = ".config/chromium/";
    const QString reader = chromium + "Default/Extensions/" + darkReaderId + "/";
    // The name is a placeholder to be looked up in the messages of default_locale. The key there
    // is written EXTNAME, so the lookup has to ignore case to arrive at "Dark Reader".
    tree.file(reader + "4.9.10_0/manifest.json", R"({"name":"__MSG_extName__","default_locale":"en_US"})");
    tree.file(reader + "4.9.10_0/_locales/en_US/messages.json", R"({"EXTNAME":{"message":"Dark Reader"}})");
    tree.sizedFile(reader + "4.9.10_0/background.js", 73728);
    // Versions must be compared number by number: as text "4.9.9" sorts after "4.9.10", and the
    // scan would then show "Dark Reader, old".
    tree.file(reader + "4.9.9_0/manifest.json", R"({"name":"Dark Reader, old"})");
    tree.sizedFile(chromium + "Default/Extensions/nmmhkkegccagdldgiimedpiccmgmieda/1.0.0.6_0/manifest.json", 4096);
    tree.file(chromium + "Profile 1/Extensions/" + tabGroupsId + "/2.1_0/manifest.json", R"({"name":"Tab Groups"})");
    tree.sizedFile(chromium + "Profile 1/Extensions/" + tabGroupsId + "/2.1_0/popup.js", 65536);
    tree.file(chromium + "Profile 1/Extensions/" + brokenId + "/1.0_0/manifest.json", "{\"name\": \"Trunc");

    const QString share = ".local/share/";
    tree.file(share + "gnome-shell/extensions/dash-to-dock@micxgx.gmail.com/metadata.json",
              R"({"name":"Dash to Dock","uuid":"dash-to-dock@micxgx.gmail.com"})");
    tree.sizedFile(share + "gnome-shell/extensions/dash-to-dock@micxgx.gmail.com/extension.js", 57344);
    tree.file(share + "plasma/plasmoids/org.kde.netspeedWidget/metadata.json",
              R"({"KPlugin":{"Id":"org.kde.netspeedWidget","Name":"Network Speed"}})");
    tree.sizedFile(share + "plasma/plasmoids/org.kde.netspeedWidget/contents/ui/main.qml", 49152);
    tree.sizedFile(".mozilla/plugins/libflashplayer.so", 40960);
    tree.sizedFile(share + "nautilus/scripts/Open in Terminal", 32768);
    // 20000 opening brackets that are never closed: a reader that recursed once per bracket would
    // go that deep before it met the end of the file.
    tree.file(share + "gnome-shell/extensions/deep@example.org/metadata.json", QByteArray(20000, '['));
    // The length is 50 * 1024 * 1024 = 52428800 bytes, yet a sparse file takes up hardly any disk
    // space. The scan test expects this row behind the script of 32768 bytes, so the size shown
    // must not come from the file's length.
    tree.sparseFile(share + "cinnamon/applets/huge@example.org/metadata.json", 50LL * 1024 * 1024);
}

} // namespace

// Qt Test runs a slot once per row of its _data partner and calls init before each, so the rows of
// one test can write the same paths again.
class TestExtensions : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // Undo entries of an earlier test point at files of its home, so they are dropped before
        // the sandbox is reset.
        TrashUndo::resetShared();
        TestSandbox::current()->reset();
        // Put in place before any view model exists, so that no test moves a file to another bin.
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase() { TrashUndo::resetShared(); }

    void names_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        // Only the last extension is cut off, and a dot at the very start does not begin one:
        // "a.b.prefPane" gives "a.b", ".cfg.plist" gives ".cfg", while ".DS_Store" stays whole.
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
        // A bundle is one entry with the size of what lies inside it, here 40960 bytes three
        // folders down.
        tree.sizedFile("Library/Internet Plug-Ins/Flash Player.plugin/Contents/MacOS/flash", 40960);
        tree.sizedFile("Library/PreferencePanes/.DS_Store", 8192);
        // A pane with an application inside: the application counts nothing.
        tree.sizedFile("Library/PreferencePanes/Pane.prefPane/Contents/Resources/icon.icns", 8192);
        // If these bytes counted, Pane would have 8192 + 65536 = 73728 and stand ahead of Flash
        // Player with 40960.
        tree.sizedFile("Library/PreferencePanes/Pane.prefPane/Contents/Helper.app/Contents/MacOS/big", 65536);
        // A link to a large file counts nothing.
        const QString large = tree.sizedFile("elsewhere/large.bin", 131072);
        // The folder itself is a real entry and is listed; only the link inside it adds nothing,
        // which leaves a size of 0.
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
        // Positions 1 and 2 tie at 8192 bytes and the listing's order is not fixed, so they are
        // compared as a set.
        QCOMPARE(QSet<QString>(got.begin() + 1, got.begin() + 3),
                 (QSet<QString>{"Pane|Preference Pane|8192", ".DS_Store|Preference Pane|8192"}));
        // Entries of equal size have to keep the order in which the folders are scanned; a sort
        // that is not stable could swap these two.
        QCOMPARE(got.mid(3), (QStringList{"Blocker|Safari Extension|0", "Link|Spotlight Importer|0"}));

        const QList<ExtensionItem> second = scanExtensions();
        QCOMPARE(second.size(), first.size());
        // Each scan makes new ids. An id kept from an earlier scan no longer finds its entry,
        // while the path stays the same.
        QVERIFY(second.first().id != first.first().id);
        QCOMPARE(second.first().path, first.first().path);
    }

    // The Linux places: every kind with the name its browser, shell or file manager
    // gives it; a manifest that cannot be read (no JSON, too deep, too large) gives the
    // folder's own name; the browser's own components are left out.
    void scanOfLinuxHome()
    {
        FixtureTree tree(home());
        buildLinuxAddons(tree);
        const QList<ExtensionItem> items = scanExtensions();
        QStringList got;
        for (const ExtensionItem &i : items)
            got << QStringLiteral("%1|%2|%3").arg(i.name, i.kind, i.browser);
        const QStringList expected{
            "uBlock Origin|Firefox Extension|Firefox",
            "Bitwarden Password Manager|Firefox Extension|Firefox",
            "Dark Reader|Chromium Extension|Chromium",
            "Tab Groups|Chromium Extension|Chromium",
            "Dash to Dock|Desktop Shell Extension|",
            "Network Speed|Desktop Shell Extension|",
            "libflashplayer|Internet Plug-In|",
            "Open in Terminal|File Manager Extension|",
        };
        // The first eight rows differ clearly in size and are compared in order. The rest, from
        // index 8 on, are small and compared as a set, where an unexpected further name still
        // fails.
        QCOMPARE(got.mid(0, expected.size()), expected);
        QCOMPARE(QSet<QString>(got.begin() + expected.size(), got.end()),
                 (QSet<QString>{brokenId + "|Chromium Extension|Chromium", "deep@example.org|Desktop Shell Extension|",
                                "huge@example.org|Desktop Shell Extension|"}));
        // A Chromium entry points at the folder of its id and not at one version, so older
        // versions belong to it. A Firefox entry points at the .xpi file.
        QCOMPARE(items.at(2).path, home() + "/.config/chromium/Default/Extensions/" + darkReaderId);
        QCOMPARE(items.at(0).path, home() + "/.mozilla/firefox/k3x9.default-esr/extensions/uBlock0@raymondhill.net.xpi");
        // A kind without a description key would leave the line under the name incomplete, so a
        // newly added kind fails here until it has one.
        for (const ExtensionItem &i : items)
            QVERIFY2(!extensionKindDescriptionKey(i.kind).isEmpty(), qPrintable(i.kind));
    }

    // Without a readable profiles.ini the profiles holding an extensions folder are
    // found; without extensions.json an add-on goes by its file's name.
    void firefoxWithoutItsLists()
    {
        FixtureTree tree(home());
        // The path is 300000 characters long and names no existing folder, so the profile can only
        // be found by its extensions folder.
        tree.file(".librewolf/profiles.ini", QByteArray("[Profile0]\nPath=") + QByteArray(300000, 'x'));
        tree.sizedFile(".librewolf/a1.default/extensions/addon@example.org.xpi", 8192);
        // This is valid JSON but an array where an object with "addons" is expected. The name then
        // comes from the file, without ".xpi".
        tree.file(".librewolf/a1.default/extensions.json", "[]");
        const QList<ExtensionItem> items = scanExtensions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().name, QStringLiteral("addon@example.org"));
        QCOMPARE(items.first().kind, QStringLiteral("Firefox Extension"));
        // The browser's name follows from the folder .librewolf, while the kind is the one shared
        // with Firefox.
        QCOMPARE(items.first().browser, QStringLiteral("LibreWolf"));
    }

    // Names from manifests are shown cleaned: no control or format characters (ESC, a
    // right-to-left override), white space made one space, cut to a sane length; a name
    // with nothing left shows the entry's own.
    void outsideNamesAreShownClean_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        // With the override left in, the characters after it would be drawn from right to left and
        // the name would read "Safeexe.jpg". Only the mark is removed; the stored order stays.
        QTest::newRow("right-to-left override") << QStringLiteral("Safe\u202Egpj.exe") << QStringLiteral("Safegpj.exe");
        // Only the ESC character goes. The rest of the sequence is printable and stays as plain
        // text.
        QTest::newRow("escape sequence") << QStringLiteral("\x1B[31mRed\x1B[0m") << QStringLiteral("[31mRed[0m");
        QTest::newRow("line breaks and tabs") << QStringLiteral("  Two\n\tLines  ") << QStringLiteral("Two Lines");
        QTest::newRow("zero-width marks") << QStringLiteral("Zero\u200BWidth\uFEFF") << QStringLiteral("ZeroWidth");
        // 100000 characters are cut to the first 200.
        QTest::newRow("100,000 characters") << QString(100000, QLatin1Char('x')) << QString(200, QLatin1Char('x'));
        // Both characters are removed, nothing is left, and the file's name without ".xpi" takes
        // over.
        QTest::newRow("nothing printable") << QStringLiteral("\u202E\a") << QStringLiteral("addon@example.org");
    }
    void outsideNamesAreShownClean()
    {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        FixtureTree tree(home());
        tree.file(".librewolf/profiles.ini", "[Profile0]\nPath=a1.default\n");
        tree.sizedFile(".librewolf/a1.default/extensions/addon@example.org.xpi", 8192);
        // The entry has no "location", and that alone must not exclude it. Going through
        // QJsonDocument escapes control characters, so the raw name comes back unchanged when the
        // file is parsed.
        QJsonObject addon{{"id", "addon@example.org"}, {"defaultLocale", QJsonObject{{"name", raw}}}};
        tree.file(".librewolf/a1.default/extensions.json",
                  QJsonDocument(QJsonObject{{"addons", QJsonArray{addon}}}).toJson());
        const QList<ExtensionItem> items = scanExtensions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().name, shown);
    }

    // A profile path of profiles.ini through a linked subfolder would lead out of the
    // home: it is not followed, and nothing outside is listed or offered for removal.
    void aProfileThroughALinkedFolderIsNotFollowed()
    {
        FixtureTree tree(home());
        // Built without the home as its root, so this tree lies outside it.
        FixtureTree outside;
        outside.sizedFile("prof/extensions/outside@example.org.xpi", 8192);
        // Profile1 shows that a refused profile does not end the scan: the next one is still read.
        tree.file(".librewolf/profiles.ini", "[Profile0]\nPath=sub/prof\n\n[Profile1]\nPath=a1.default\n");
        // Read as text, "sub/prof" stays below the home. The link is in the middle of the path, so
        // testing the last folder alone would not notice it.
        QVERIFY(QFile::link(outside.root(), tree.path(".librewolf/sub")));
        tree.sizedFile(".librewolf/a1.default/extensions/inside@example.org.xpi", 8192);
        const QList<ExtensionItem> items = scanExtensions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().name, QStringLiteral("inside@example.org"));
        QVERIFY(QFileInfo::exists(outside.path("prof/extensions/outside@example.org.xpi")));
    }

    // A Firefox extension is moved only while Firefox is closed: with a firefox-esr
    // process in the process table the row stays, nothing moves and the screen says to
    // quit Firefox; with only other processes it goes to the Trash with undo. A Chromium
    // extension is left to the browser.
    void browserExtensionRemoval()
    {
        FixtureTree tree(home());
        buildLinuxAddons(tree);
        SystemFixture machine;
        machine.processStat(1, "systemd", 10);
        machine.processStat(4242, "firefox-esr", 500);
        machine.processStat(4250, "Web Content", 600);
        Service<SystemSources>::set(std::make_unique<LinuxSystemSources>(machine.root()));
        // Runs on an early return from a failed check too, so later tests do not see this process
        // table. Being declared before the view model, it acts after that is destroyed.
        auto restore = qScopeGuard([] { Service<SystemSources>::set(nullptr); });

        ExtensionsViewModel vm;
        // Checks the model's signals and indexes at each change and reports an inconsistency as a
        // test failure.
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy notices(&vm, &ExtensionsViewModel::noticeChanged);
        vm.startScan();
        QTRY_VERIFY(vm.hasScanned());
        const ExtensionItem ublock = vm.items().at(0);
        QCOMPARE(ublock.name, QStringLiteral("uBlock Origin"));
        // The same id serves for the refused and for the later accepted attempt; there is no new
        // scan in between that would replace it.
        const QString id = ublock.id.toString(QUuid::WithoutBraces);

        QVERIFY(!vm.remove(id));
        QVERIFY(QFileInfo::exists(ublock.path));
        QCOMPARE(vm.items().first().id, ublock.id);
        QVERIFY(vm.notice().startsWith(QStringLiteral("Quit Firefox first")));
        // One refusal gives exactly one change of the notice.
        QCOMPARE(notices.size(), 1);

        // Rows are sorted by size, which puts Dark Reader at index 2, behind the two Firefox
        // add-ons.
        const ExtensionItem reader = vm.items().at(2);
        QCOMPARE(reader.kind, QStringLiteral("Chromium Extension"));
        QVERIFY(!vm.remove(reader.id.toString(QUuid::WithoutBraces)));
        QVERIFY(QFileInfo::exists(reader.path));
        QVERIFY(vm.notice().startsWith(QStringLiteral("Remove this extension in Chromium")));

        // Firefox has quit: the other processes do not hold the move back.
        QVERIFY(QFile::remove(machine.path("proc/4242/stat")));
        // The process table has to be read anew for each removal: the id refused above is accepted
        // now without another scan.
        QVERIFY(vm.remove(id));
        QVERIFY(vm.notice().isEmpty());
        QVERIFY(!QFileInfo::exists(ublock.path));
        // Queued calls are delivered first and pending moves committed after that, so
        // lastOperation() holds a value when it is dereferenced.
        QCoreApplication::sendPostedEvents();
        TrashUndo::shared().commitPending();
        QCOMPARE(TrashUndo::shared().lastOperation()->label, QStringLiteral("module.Extensions"));
        TrashUndo::shared().undoLast();
        QTRY_VERIFY(QFileInfo::exists(ublock.path));

        // A desktop-shell extension goes whatever runs.
        machine.processStat(4242, "firefox-esr", 500);
        // One copy supplies both begin and end, and dock stays valid in it while remove changes
        // the view model's own rows.
        const QList<ExtensionItem> left = vm.items();
        const auto dock
            = std::find_if(left.begin(), left.end(), [](const ExtensionItem &i) { return i.name == "Dash to Dock"; });
        QVERIFY(dock != left.end());
        QVERIFY(vm.remove(dock->id.toString(QUuid::WithoutBraces)));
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
        // The protected entry is measured as 0 bytes and so stands behind the plug-in of 8192, at
        // index 1.
        const ExtensionItem safari = vm.items().at(1);
        QCOMPARE(safari.kind, QStringLiteral("Safari Extension"));
        QVERIFY(!vm.remove(safari.id.toString(QUuid::WithoutBraces)));
        QCOMPARE(vm.itemCount(), 2);
        // A refused move is said, never an empty notice.
        QCOMPARE(vm.notice(), QStringLiteral("Couldn't move “Blocker” to the Trash. Check that Brinmoor may change its "
                                             "folder, then scan again."));

        // Starts the statistics from zero, so that the count of 1 below belongs to the next
        // removal alone.
        ProgressTracker::resetShared();
        QVERIFY(vm.remove(vm.items().first().id.toString(QUuid::WithoutBraces)));
        QVERIFY(!QFileInfo::exists(tree.path("Library/Internet Plug-Ins/x.plugin")));
        // Counted once in the statistics, and said with Undo.
        QVERIFY(ProgressTracker::shared().totalFreed() >= 8192);
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        QVERIFY(vm.lastRemoval().value("message").toString().startsWith("Moved 1 item"));
        QCoreApplication::sendPostedEvents();
        TrashUndo::shared().commitPending();
        const auto operation = TrashUndo::shared().lastOperation();
        QVERIFY(operation.has_value());
        QCOMPARE(operation->label, QStringLiteral("module.Extensions"));
        TrashUndo::shared().undoLast();
        // The awaited path is the file inside the bundle, so the folder must return with its
        // contents. Undo may finish later, hence the wait.
        QTRY_VERIFY(QFileInfo::exists(plugin));
    }

    void screen_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("look"); // theme and language
        // Four states in two looks give 8 rows; the three added below bring the total to 11.
        for (const char *state : {"idle", "firstScan", "results", "nothingFound"})
            for (const char *look : {"light", "dark"})
                QTest::addRow("%s-%s", state, look) << state << look;
        QTest::newRow("results-light-de") << "results" << "light-de";
        // The add-ons of a Linux home, as the scan finds them.
        QTest::newRow("linux-light") << "linux" << "light";
        QTest::newRow("linux-dark-de") << "linux" << "dark-de";
    }
    void screen()
    {
        QFETCH(QString, state);
        QFETCH(QString, look);
        AppSettings::shared().setThemeRaw(look.startsWith("dark") ? "Dark" : "Light");
        if (look.endsWith("-de"))
            AppSettings::shared().setLanguage(QStringLiteral("de"));
        // gate and found are captured by reference in the scan, so they are declared before the
        // view model and outlive it.
        QSemaphore gate;
        QList<ExtensionItem> found;
        if (state == "results")
            found = {item("Flash Player", "Internet Plug-In", 52'400'000),
                     item("<b>Pane</b>", "Preference Pane", 1'200'000), item("Blocker", "Safari Extension", 0)};
        if (state == "linux") {
            FixtureTree tree(home());
            buildLinuxAddons(tree);
            // The real scanner runs here, ahead of the screen; the replaced scan service only
            // hands over the finished list.
            found = scanExtensions();
        }
        ExtensionsViewModel::Services services;
        // This must run outside the GUI thread. On it, acquire() would block the click below for
        // good, because release() comes later on that same thread.
        services.scan = [&] {
            gate.acquire();
            return found;
        };
        // Reports success without touching a file, so rows disappear although their paths lead
        // nowhere.
        services.moveToTrash = [](const QString &) { return true; };
        // A Chromium extension is refused as on the machine; no process table is read.
        services.refusal = [](const ExtensionItem &i) {
            // An empty text means that nothing speaks against the removal.
            return i.kind == chromiumExtensionKind ? extensionRemovalRefusal(i) : LocalizedText();
        };
        ExtensionsViewModel vm(services);
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        // The Linux list has 11 rows instead of 3 and gets a taller view, since the checks below
        // count visible items.
        const QSize size(900, state == "linux" ? 1060 : 640);
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, size);
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(size);
        QObject *button = view->findChild<QObject *>("actionButton");
        if (state != "idle") {
            QMetaObject::invokeMethod(button, "activated");
            // The closed gate makes this check reliable: the scan cannot finish before the phase
            // is read.
            QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
        }
        if (state == "results" || state == "nothingFound" || state == "linux") {
            gate.release();
            QTRY_VERIFY(vm.hasScanned());
        }
        qml.settle(100);
        if (state == "results") {
            // Dividers stand only between rows, so three rows have two.
            QCOMPARE(visibleNamed(view, "divider").size(), 2);
            QStringList sizes, kinds;
            for (QQuickItem *i : visibleNamed(view, "size"))
                sizes << i->property("text").toString();
            for (QQuickItem *i : visibleNamed(view, "kindLine"))
                kinds << i->property("text").toString();
            QCOMPARE(sizes.last(), QStringLiteral("0 KB"));
            QCOMPARE(kinds.at(1), look.endsWith("-de")
                                      ? QStringLiteral("Einstellungsbereich: Ein Einstellungsbereich in den Systemeinstellungen")
                                      : QStringLiteral("Preference Pane: A settings panel in System Settings"));
            if (!look.endsWith("-de"))
                QCOMPARE(button->property("caption").toString(), QStringLiteral("3 extensions found"));
        }
        // No branch above fills found for this state, so the scan ends with an empty list.
        if (state == "nothingFound")
            QCOMPARE(button->property("caption").toString(), QStringLiteral("No extensions found"));
        if (state == "linux") {
            QStringList kinds;
            for (QQuickItem *i : visibleNamed(view, "kindLine"))
                kinds << i->property("text").toString();
            // The eight named rows and the three that fall back to their folder's name make 11.
            QCOMPARE(kinds.size(), 11);
            QCOMPARE(kinds.first(), look.endsWith("-de")
                                        ? QStringLiteral("Firefox-Erweiterung: Erweitert Firefox oder einen darauf "
                                                         "aufbauenden Browser um Funktionen")
                                        : QStringLiteral("Firefox Extension: Adds features to Firefox or a browser "
                                                         "built on it"));
            // A refused removal says why above the list.
            QMetaObject::invokeMethod(visibleNamed(view, "trashButton").at(2), "clicked");
            // The button at index 2 belongs to Dark Reader, a Chromium extension, which the
            // refusal service turns down. One notice appears and all 11 rows stay.
            QCOMPARE(visibleNamed(view, "notice").size(), 1);
            QCOMPARE(visibleNamed(view, "trashButton").size(), 11);
        }
        qml.settle(150);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("extensions-%1").arg(QTest::currentDataTag())).isNull());
        // The scan still waits at the gate. It is let go and awaited here, before gate, found and
        // the view model leave scope.
        if (state == "firstScan") {
            gate.release();
            QTRY_VERIFY(!vm.isScanning());
        }
        // Removing comes after the picture, which is meant to show the full list.
        if (state == "results" && !look.endsWith("-de")) {
            QMetaObject::invokeMethod(visibleNamed(view, "trashButton").first(), "clicked");
            QCOMPARE(button->property("caption").toString(), QStringLiteral("2 extensions found"));
            // The buttons are looked up again on each pass, because a click removes a row and
            // pointers from an earlier lookup may no longer be valid.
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
