/*
 * Drives the Applications screen with its view model on scripted apps, leftovers, installers and
 * updates, and compares what the QML items show with what was scripted. Screen tests fill a
 * ScriptedApps, build the view model from its services, load the screen through QmlHarness with
 * that model as "vm", start a scan and wait for the background work before they look. The services
 * read the script live, so a test can append to it and rescan behind an open dialog. Actions go
 * through view model calls or by invoking QML functions and signals by name. The shared sandbox,
 * undo store and progress counts are reset before each test, so expected counts start from zero.
 */
#include "ScreenBackdrop.h"
#include "QuickTree.h"
#include "TestMain.h"

#include "AppFixtures.h"
#include "FakeServices.h"
#include "GermanScreenCheck.h"
#include "QmlHarness.h"
#include "engine/ProgressTracker.h"
#include "engine/DesktopEntryFormat.h"
#include "engine/TrashUndo.h"
#include "modules/applications/AppIconImage.h"
#include "settings/AppSettings.h"
#include "platform/UserDefaults.h"
#include "settingsui/DemoData.h"

#include <QQuickItem>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>

namespace {

// Built once and shared by the screen tests. The tests find the screen in it under the object name
// "screen" and pass the view model in as the property "vm".
const QByteArray backdrop = screenOnBackdrop("UninstallerViewModel", "ApplicationsView");

// Searches the whole object tree below root and gives the first match, or null. Names used by
// repeated delegates need allNamed instead, because this one would look at a single row.
QObject *child(QQuickItem *root, const QString &name) { return root->findChild<QObject *>(name); }

bool shown(QQuickItem *root, const QString &name)
{
    // A name that is not found gives false, the same as a hidden item. A check with !shown
    // therefore also passes for something the screen never created, such as a dialog not yet
    // loaded.
    auto *o = qobject_cast<QQuickItem *>(child(root, name));
    if (!o)
        return false;
    // Visibility here does not cover opacity, clipping or a place outside the window, so an item
    // scrolled out of view still counts as shown.
    for (QQuickItem *i = o; i; i = i->parentItem())
        if (!i->isVisible())
            return false;
    return true;
}

// Shown: visible itself and every item above it (list and repeater delegates included).
bool shownItem(QQuickItem *item)
{
    // The walk ends with a null parent. A null item gives true, because the loop is not entered,
    // so a count of the items found belongs beside this check.
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible())
            return false;
    return true;
}

// The text of a dialog's title or message.
QString dialogText(QQuickItem *view, const QString &dialog, const QString &field)
{
    QObject *d = view->findChild<QObject *>(dialog);
    // Any field other than "dialogTitle" reads the message. A dialog that is not there gives a
    // text such as "<missing confirmUninstall>", so the failed comparison names what was not
    // found.
    return d ? d->property(field == "dialogTitle" ? "title" : "message").toString() : "<missing " + dialog + ">";
}

QString textOf(QQuickItem *root, const QString &name)
{
    QObject *o = child(root, name);
    // An item without a text property gives an empty string, while a missing item gives the marked
    // text. The two cases stay apart in the test output.
    return o ? o->property("text").toString() : "<missing " + name + ">";
}

InstalledApp app(const QString &name, qint64 size, const QString &id = {}, bool store = false)
{
    InstalledApp a;
    // The path is also the id, so app("One", ...) is chosen or ticked as "/Applications/One.app".
    // A test that moves an app elsewhere has to change both fields together.
    a.id = a.path = "/Applications/" + name + ".app";
    a.name = name;
    // bundleID stays unset rather than empty, which gives the tests an app without an identifier.
    if (!id.isEmpty())
        a.bundleID = id;
    a.version = "1.0";
    a.sizeBytes = size;
    a.isFromAppStore = store;
    // Dates are counted back from now, so the scripted app is 40 days old whenever the test runs.
    a.installDate = QDateTime::currentDateTimeUtc().addDays(-40);
    return a;
}

LeftoverItem leftover(const QString &name, qint64 size, bool ai, const QString &parent = {})
{
    LeftoverItem l;
    // Nothing is created at this path. Tests that really delete, or that compare folders, put
    // their own sandbox path into both id and path.
    l.id = l.path = "/home/user/Library/Preferences/" + name;
    l.name = name;
    l.sizeBytes = size;
    l.isAI = ai;
    l.created = QDateTime::currentDateTimeUtc().addDays(-200);
    l.lastUsed = QDateTime::currentDateTimeUtc().addDays(-3);
    // Without a parent the field keeps its default, which is how script() makes an orphan whose
    // former app is unknown.
    if (!parent.isEmpty())
        l.parentName = parent;
    return l;
}

AppUpdate update(const QString &name, UpdateSource source, const QString &notes = {})
{
    AppUpdate u;
    // The source is part of the id, so one app offered by both sources would still give two
    // distinct updates.
    u.id = (source == UpdateSource::appStore ? "store-" : "sparkle-") + name;
    u.name = name;
    u.installedVersion = "1.0";
    u.latestVersion = "2.0";
    u.source = source;
    u.downloadURL = QUrl("https://example.org/" + name);
    u.appPath = "/Applications/" + name + ".app";
    // isNull is tested, not isEmpty: the default {} leaves releaseNotes unset, while "" sets them
    // to an empty text. Both forms matter, because What's New must stay hidden for notes that
    // exist but are empty.
    if (!notes.isNull())
        u.releaseNotes = notes;
    return u;
}

} // namespace

// The Applications screen in each state and tab, light and dark, loaded offscreen with
// no QML warning; each form is saved as a picture.
class TestApplicationsView : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

    // A scripted machine: three apps (one the system's, one named with markup), three
    // leftovers of the first, two orphans, two installers, one update of each source.
    void script(ScriptedApps &fx)
    {
        // Positions matter: the lines below change records[1] and key the leftovers by records[0],
        // and other tests also use records[0]. The sizes of 480,000,000 and 0 bytes reappear in
        // the expected texts as "480 MB" and "0 KB".
        fx.records = {app("Photo Studio", 480'000'000, "com.example.photo"), app("<b>x</b>", 0),
                      app("Finder", 12'000'000, "com.apple.finder"), app("Claude", 220'000'000, "com.anthropic.claude", true)};
        // With version and install date gone, this app shows what the panel prints for unknown
        // values. It has no bundle identifier either.
        fx.records[1].version.reset();
        fx.records[1].installDate.reset();
        fx.leftovers[fx.records[0].id] = {leftover("Caches", 120'000'000, false), leftover("com.example.photo.plist", 4096, false)};
        // Of the three, only the one at index 1 is marked as AI. The filter "other" therefore
        // shows two and "ai" one, and removing index 1 leaves the AI list empty.
        fx.orphans = {leftover("com.gone.app.plist", 8192, false, "com.gone.app"), leftover("ChatGPT", 64'000'000, true, "ChatGPT"),
                      leftover("bare.plist", 4096, false)};
        fx.orphans[2].created.reset();
        fx.orphans[2].lastUsed.reset();
        // The installers are real files of 3000 bytes in the sandbox, so moving them to the Trash
        // can succeed and their sum is 6000 bytes. A failed QVERIFY in here leaves only this
        // helper: the failure is recorded, but the calling test goes on.
        for (const QString n : {"Setup.dmg", "tool.pkg"}) {
            const QString path = home() + "/Downloads/" + n;
            QDir().mkpath(home() + "/Downloads");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(3000, 'x'));
            fx.installers.append({QUuid::createUuid(), path, n, 3000});
        }
    }

    // The info panel as the screen shows it (the window's frames as drawn, each one only
    // where something changed; a grab of the window would draw it all anew) on a machine
    // with these apps, once the screen has shown the first and the apps named were chosen
    // one after the other. Null if the screen never got ready.
    QImage panelOnScreen(const QList<InstalledApp> &apps, const QStringList &chosen)
    {
        ScriptedApps fx;
        fx.records = apps;
        // Declaration order is also lifetime order: the harness with its QML items goes first,
        // then the view model they are bound to, then the script its services read. The other
        // screen tests keep the same order.
        UninstallerViewModel vm(fx.services());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        if (!root)
            return {};
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        // Failure is passed on as a null image, because QVERIFY and the QTRY macros leave with a
        // plain return and do not fit a function that returns a value. The caller checks all its
        // images for null.
        if (!QTest::qWaitFor([&] { return vm.stateName() == "ready" && !vm.isScanningLeftovers() && !vm.isLoadingLeftovers(); }, 10000))
            return {};
        for (const QString &name : chosen) {
            // The names are turned into the ids that app() gives, so this helper only works for
            // apps that kept their /Applications path.
            vm.selectApp("/Applications/" + name + ".app");
            if (!QTest::qWaitFor([&] { return !vm.isLoadingLeftovers(); }))
                return {};
            // The pause lets the window draw each choice before the next one is made. Without it
            // the earlier panel might never reach the screen and there would be no old picture to
            // replace.
            qml.settle(150);
        }
        auto *panel = qobject_cast<QQuickItem *>(child(view, "infoPanel"));
        QQuickWindow *window = qml.window();
        // Takes the picture from the screen, not from the window's own grab, which would redraw
        // the scene and hide an outdated layer. The common format makes pixels of separate runs
        // comparable.
        const QImage screen = window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_ARGB32);
        // The panel's rectangle is mapped to window coordinates and rounded outward to whole
        // pixels. This cut fits the picture where one scene unit is one pixel.
        const QImage shown = screen.copy(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).toAlignedRect());
        QStringList names;
        for (const InstalledApp &a : apps)
            names << a.name;
        // Apps and choices are both in the name, so the calls of one test do not overwrite each
        // other: "chat" for one app alone, "chat-photo studio-photo studio" for two apps with the
        // second chosen.
        shown.save(QmlHarness::screenshotFolder() + "/applications-panel-on-screen-" + (names + chosen).join('-').toLower() + ".png");
        return shown;
    }

    static UninstallerViewModel::Services withUpdates(ScriptedApps &fx)
    {
        // Starts from the scripted services and replaces the two update sources only. Both answer
        // with a future that is already finished, so no network or delay is involved.
        auto s = fx.services();
        s.storeUpdates = [](const QList<InstalledApp> &) {
            // The future is taken first and outlives the promise, which ends with the lambda.
            // finish() has to come before that, as a promise destroyed unfinished cancels its
            // future and the updates would be lost.
            QPromise<QList<AppUpdate>> p;
            auto f = p.future();
            p.start();
            p.addResult(QList<AppUpdate>{update("Claude", UpdateSource::appStore, "Faster answers.")});
            p.finish();
            return f;
        };
        s.feedUpdates = [](const QList<InstalledApp> &) {
            QPromise<QList<AppUpdate>> p;
            auto f = p.future();
            p.start();
            // The two entries cover notes with bullets and literal markup, and notes that are
            // present but empty. With the store's one that makes three updates, two of them with
            // something to read.
            p.addResult(QList<AppUpdate>{update("Photo Studio", UpdateSource::independent,
                                                "New brushes.\n\u2022 Layers\n\u2022 <b>bold</b> stays text"),
                                         update("Sketch Pad", UpdateSource::independent, "")});
            p.finish();
            return f;
        };
        return s;
    }

    static void waitReady(UninstallerViewModel &vm)
    {
        // A timeout in here ends only the helper, so the test goes on and fails at a later check
        // as well.
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        // The installer list must not be empty, so a test that uses this wait has to script at
        // least one installer. That is why tests about other things still add a Setup.dmg; without
        // one this would run into its ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoadingLeftovers() && !vm.isScanningLeftovers() && !vm.isCheckingUpdates()
                                     && !vm.installers().isEmpty(),
                                 10000);
    }

private slots:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Runs before each test function and each of its data rows. The shared undo and progress
    // objects live as long as the process, so without the reset a check such as "4 items removed"
    // would include earlier tests.
    void init()
    {
        TestSandbox::current()->reset();
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
    }

    // Demo mode's default scene: the sample apps with PixelForge and its leftovers shown.
    void demoDefaultScene_data() { QmlHarness::addThemeAndLanguageRows(); }
    void demoDefaultScene()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        // Set before the view model and the screen exist. The test never calls loadApps(), so the
        // sample scene has to come up from this setting alone.
        UserDefaults::standard().setBool("demo.mode", true);
        ScriptedApps fx;
        UninstallerViewModel::Services services = fx.services();
        // The sample data come in through the same services as scripted data. The script itself
        // stays empty, so PixelForge can only come from these two functions.
        services.demoApps = &demoInstalledApps;
        services.demoLeftovers = &demoLeftovers;
        UninstallerViewModel vm(services);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        qml.settle(150);
        QCOMPARE(vm.selectedApp()->name, QString("PixelForge"));
        QVERIFY(shown(view, "tabBar") && shown(view, "infoPanel") && shown(view, "leftoverSection"));
        // Demo mode must not list the installed applications, so the counter of the scripted
        // listing stays at zero.
        QCOMPARE(fx.listings.load(), 0);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(root, "applications-demo-" + QString(QTest::currentDataTag())).isNull());
        // Both settings are removed so that the tests after this one run outside demo mode and in
        // the default language, whose English texts they compare.
        UserDefaults::standard().remove("demo.mode");
        UserDefaults::standard().remove("app.language");
    }

    // A desktop entry's long German name ("Textbearbeitungs-Einstellungen") is shown
    // whole in the list, the info panel and the updates list, in the window at its
    // smallest (the list narrow beside the panel) and at its usual size.
    void longGermanNamesAreShownWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("smallest window") << 816;
        QTest::newRow("usual window") << 1172;
    }
    void longGermanNamesAreShownWhole()
    {
        QFETCH(int, width);
        // The language is set before the entry is parsed, because the German line of the file is
        // the one expected back below.
        AppSettings::shared().setLanguage("de");
        const QString entry = home() + "/.local/share/applications/org.example.TextSettings.desktop";
        const QByteArray text = "[Desktop Entry]\nType=Application\nName=Text Editing Settings\n"
                                "Name[de]=Textbearbeitungs-Einstellungen\nExec=text-settings\n";
        QDir().mkpath(QFileInfo(entry).absolutePath());
        QFile file(entry);
        // The written length is compared too, so a partly written entry stops the test here and
        // not later as a puzzling wrong name.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        file.close();
        // The name goes through the real parser and is then compared with the literal, so the
        // screen is tested with what a desktop entry really yields.
        const QString german = DesktopEntryFormat::localizedName(text);
        QCOMPARE(german, QString("Textbearbeitungs-Einstellungen"));

        ScriptedApps fx;
        InstalledApp settings = app(german, 90'000'000);
        // Replaces the /Applications path from app() with the entry's own file, in both fields.
        // selectApp(entry) below relies on the id being that path.
        settings.id = settings.path = entry;
        fx.records = {settings, app("Paint", 480'000'000)};
        auto services = fx.services();
        // The name is captured by value, so the stored service does not depend on a local variable
        // of the test.
        services.feedUpdates = [german](const QList<InstalledApp> &) {
            QPromise<QList<AppUpdate>> p;
            auto f = p.future();
            p.start();
            p.addResult(QList<AppUpdate>{update(german, UpdateSource::independent, "")});
            p.finish();
            return f;
        };
        UninstallerViewModel vm(services);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(width, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        // waitReady() does not fit here: this script has no installers, and that helper waits for
        // at least one.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoadingLeftovers() && !vm.isScanningLeftovers() && !vm.isCheckingUpdates(), 10000);
        vm.selectApp(entry);
        QTRY_VERIFY(!vm.isLoadingLeftovers());
        qml.settle(100);
        // Counts the visible items of one name whose text is exactly the German name. The
        // comparison binds tighter than +=, so each item adds 0 or 1, and a hidden delegate or the
        // row for Paint adds nothing.
        const auto shownNamed = [&](const QString &name) {
            int n = 0;
            for (QQuickItem *i : allNamed(view, name))
                n += shownItem(i) && i->property("text").toString() == german;
            return n;
        };
        QCOMPARE(shownNamed("name"), 1);
        QCOMPARE(shownNamed("panelName"), 1);
        // A QML label that is cut with dots keeps its full text property, so the text comparisons
        // above cannot notice it. This asks for the labels that are drawn shortened.
        QStringList cut = GermanScreenCheck::elidedLabels(view, "apps");
        QVERIFY(!qml.screenshot(root, "applications-long-german-name-" + QString::number(width)).isNull());
        vm.setModeName("updates");
        qml.settle(100);
        QCOMPARE(shownNamed("updateName"), 1);
        cut << GermanScreenCheck::elidedLabels(view, "updates");
        // The language goes back before the collected labels are checked, so a cut label does not
        // leave German set for the tests that follow.
        AppSettings::shared().setLanguage("en");
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // What the window shows of the info panel follows the app chosen: after the first
    // app's panel was drawn, choosing another shows that one's, as a window that showed
    // it from the start does (the panel's card draws its content into a layer, whose
    // image on screen must be refreshed when the content changes).
    void infoPanelOnScreenFollowsTheChoice_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "Light";
        QTest::newRow("dark") << "Dark";
    }
    void infoPanelOnScreenFollowsTheChoice()
    {
        QFETCH(QString, theme);
        AppSettings::shared().setThemeRaw(theme);
        const InstalledApp chat = app("Chat", 90'000'000, "org.example.chat");
        const InstalledApp photo = app("Photo Studio", 480'000'000, "com.example.photo");
        // Three pictures are compared: the photo panel shown from the start, the chat panel, and
        // the photo panel after the chat panel. Each comes from its own view model and window, so
        // nothing drawn carries over between them.
        const QImage direct = panelOnScreen({photo}, {});
        const QImage other = panelOnScreen({chat}, {});
        const QImage afterOther = panelOnScreen({chat, photo}, {"Photo Studio"});
        QVERIFY(!direct.isNull() && !other.isNull() && !afterOther.isNull());
        // The comparison below walks the first picture's pixels and reads the same positions in
        // the second, so both must have one size.
        QCOMPARE(afterOther.size(), direct.size());
        // The largest difference of a channel, pixel by pixel.
        const auto difference = [](const QImage &a, const QImage &b) {
            int most = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                    // For (200, 100, 50) against (190, 130, 50) the channels differ by 10, 30 and
                    // 0, so this pixel counts 30. Taking the largest value keeps a small wrong
                    // spot visible that an average over the panel would hide.
                    most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                     std::abs(p.blue() - q.blue())});
                }
            return most;
        };
        // Shows first that the test can tell the panels apart. If they differed by little, an
        // outdated chat panel would pass the next check as the photo panel.
        QVERIFY2(difference(other, direct) > 60, "the two apps' panels look alike");
        const int stale = difference(afterOther, direct);
        // A difference of up to 8 is accepted as drawing noise. A leftover chat panel would be far
        // above it, as the two panels were just found to differ by more than 60.
        QVERIFY2(stale <= 8, qPrintable(QString("the panel chosen second differs by %1 from the same panel shown first").arg(stale)));
    }

    // A Linux machine: the panel names where each app came from, and the Leftovers tab
    // lists the data of a removed Flatpak application and of a removed snap.
    void linuxSourcesAndPackageData_data() { QmlHarness::addThemeAndLanguageRows(); }
    void linuxSourcesAndPackageData()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        DesktopEntries::Locations where;
        where.systemRoot = home() + "/sysroot";
        where.userFlatpakApps = home() + "/.local/share/flatpak/app";
        where.snapRoot = home() + "/sysroot/snap";
        // These locations apply to the whole process, not to one view model. They are set before
        // the apps are scripted under them and put back with nullopt at the end.
        DesktopEntries::setLocationsForTesting(where);

        ScriptedApps fx;
        // The place of each app on disk is the point of this test, so app() supplies the other
        // fields and its /Applications path is replaced.
        auto add = [&](const QString &name, const QString &path) {
            InstalledApp a = app(name, 90'000'000);
            a.id = a.path = path;
            fx.records.append(a);
        };
        add("Paint", where.userFlatpakApps + "/org.example.Paint");
        add("Chat", where.snapRoot + "/chat");
        add("Viewer", where.systemRoot + "/usr/share/applications/org.distro.Viewer.desktop");
        add("Local Tool", where.systemRoot + "/usr/local/share/applications/local-tool.desktop");
        add("Mine", home() + "/.local/share/applications/mine.desktop");
        LeftoverItem editor = leftover("org.gone.Editor", 310'000'000, false, "org.gone.Editor");
        // Here the path holds the data folder of the removed package, while the name and parent
        // are its identifier. The tab is expected to show the name and to say that the parent is
        // not installed.
        editor.id = editor.path = home() + "/.var/app/org.gone.Editor";
        LeftoverItem snap = leftover("gone", 42'000'000, false, "gone");
        snap.id = snap.path = home() + "/snap/gone";
        fx.orphans = {editor, snap};
        auto services = fx.services();
        // Viewer and Local Tool have the same kind of removal, yet the panel must name different
        // sources for them. Local Tool and Mine differ in kind and share one source text. The
        // source shown thus cannot be derived from the removal kind.
        const QHash<QString, UninstallerViewModel::Removal> removals{
            {"Paint", UninstallerViewModel::Removal::flatpak},    {"Chat", UninstallerViewModel::Removal::snap},
            {"Viewer", UninstallerViewModel::Removal::packaged},  {"Local Tool", UninstallerViewModel::Removal::packaged},
            {"Mine", UninstallerViewModel::Removal::program}};
        // The table is captured by value and holds all five scripted names, so the lookup never
        // falls back to a default kind.
        services.removal = [removals](const InstalledApp &a) { return removals.value(a.name); };
        UninstallerViewModel vm(services);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        QTRY_COMPARE_WITH_TIMEOUT(vm.stateName(), QString("ready"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isScanningLeftovers() && !vm.isLoadingLeftovers(), 10000);

        const bool de = language == "de";
        const QHash<QString, QString> sources{
            {"Paint", "Flatpak"}, {"Chat", "Snap"},
            {"Viewer", de ? "Paket der Distribution" : "Distribution package"},
            {"Local Tool", de ? "Von dir installiert" : "Installed by you"},
            {"Mine", de ? "Von dir installiert" : "Installed by you"}};
        // Goes through the apps the view model really holds and selects each in turn. The wait and
        // the pause come before the facts are read, which otherwise could still belong to the app
        // before.
        for (const InstalledApp &a : vm.apps()) {
            vm.selectApp(a.id);
            QTRY_VERIFY(!vm.isLoadingLeftovers());
            qml.settle(50);
            QVERIFY(shown(view, "infoPanel"));
            QStringList facts;
            for (QQuickItem *f : allNamed(view, "factValue"))
                if (shownItem(f))
                    facts.append(f->property("text").toString());
            // The source has to equal one whole fact, not a part of one. On failure the message
            // lists all visible facts of that app.
            QVERIFY2(facts.contains(sources.value(a.name)), qPrintable(a.name + ": " + facts.join(" | ")));
            if (a.name == "Paint" || a.name == "Viewer")
                QVERIFY(!qml.screenshot(root, "applications-source-" + a.name.toLower() + "-" + QString(QTest::currentDataTag())).isNull());
        }

        vm.setModeName("leftovers");
        qml.settle(150);
        QCOMPARE(vm.orphanedLeftovers().size(), 2);
        // The leftover rows are collected from the visual tree, with no need to know their object
        // names. Items without a text add an empty string, which does no harm, since the checks
        // look for exact texts.
        QList<QQuickItem *> all;
        visualTree(view, all);
        QStringList texts;
        for (QQuickItem *i : std::as_const(all))
            if (shownItem(i))
                texts.append(i->property("text").toString());
        QVERIFY2(texts.contains("org.gone.Editor") && texts.contains("gone"), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(de ? "org.gone.Editor nicht installiert" : "org.gone.Editor not installed"),
                 qPrintable(texts.join(" | ")));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(root, "applications-package-data-" + QString(QTest::currentDataTag())).isNull());
        // nullopt returns to the normal locations, so later tests do not look into this test's
        // sandbox folders.
        DesktopEntries::setLocationsForTesting(std::nullopt);
        UserDefaults::standard().remove("app.language");
    }

    void states_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("form");
        const QStringList forms{"idle", "loading", "apps", "updates", "installers", "leftovers", "leftovers-ai-empty",
                                "confirm-uninstall", "confirm-leftovers", "confirm-installers"};
        // Ten forms in two themes give twenty rows. The row's name, such as "apps-light", also
        // ends up in the picture's name, so it has to be unique.
        for (const char *theme : {"Light", "Dark"})
            for (const QString &form : forms)
                QTest::newRow(qPrintable(form + "-" + QString(theme).toLower())) << QString(theme) << form;
    }

    void states()
    {
        QFETCH(QString, theme);
        QFETCH(QString, form);
        AppSettings::shared().setThemeRaw(theme);
        ScriptedApps fx;
        script(fx);
        // Index 1 is the one AI item, so two orphans stay in the script and the AI filter has
        // nothing to show.
        if (form == "leftovers-ai-empty")
            fx.orphans.removeAt(1);
        // Starts without permits, so a listing that is handed this semaphore waits until the end
        // of the test. It is declared before the view model and so outlives it.
        QSemaphore listing;
        UninstallerViewModel vm(withUpdates(fx));
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));

        if (form == "idle") {
            QVERIFY(shown(view, "idleBlock") && shown(view, "scanButton"));
            // Before the first scan there is one way forward, the scan button in the idle block;
            // tabs, hint bar and action button have to be absent.
            QVERIFY(!shown(view, "tabBar") && !shown(view, "inlineBar") && !shown(view, "actionButton"));
            QVERIFY(!shown(view, "progress"));
        } else if (form == "loading") {
            fx.holdListing = &listing;
            // The installers tab is chosen before the scan to show that the action button follows
            // the tab and stays enabled while the listing is still held back.
            vm.setModeName("installers");
            vm.loadApps();
            qml.settle(50);
            QVERIFY(shown(view, "progress"));
            QCOMPARE(child(view, "progress")->property("label").toString(), QString("Scanning applications…"));
            QVERIFY(!shown(view, "tabBar") && !shown(view, "inlineBar") && !shown(view, "idleBlock"));
            QVERIFY(shown(view, "actionButton"));
            QVERIFY(child(view, "actionButton")->property("enabled").toBool());
            QCOMPARE(textOf(view, "actionButton"), QString("Scan Installers"));
        } else {
            // Starting from another tab makes the return to Apps visible; from Apps the check
            // below would prove nothing.
            vm.setModeName("leftovers");
            vm.loadApps();
            waitReady(vm);
            // A finished scan returns to the Apps tab.
            QCOMPARE(vm.modeName(), QString("apps"));
            QVERIFY(shown(view, "tabBar") && shown(view, "inlineBar"));
            // Both leftovers forms use the leftovers tab, and the confirm forms begin on the Apps
            // tab. "confirm-leftovers" and "confirm-installers" change to their own tab further
            // down, just before the dialog opens.
            const QString mode = form.startsWith("leftovers") ? "leftovers" : form.startsWith("confirm") ? "apps" : form;
            vm.setModeName(mode);
            if (form == "leftovers-ai-empty")
                vm.setLeftoverFilterName("ai");
            qml.settle(100);
            // For each tab: the subtitle, the title of the hint bar and the label of the action
            // button, in the order the three checks below read them.
            const QHash<QString, QStringList> expected{
                {"apps", {"Browse and uninstall apps.", "Want to know which apps are safe to uninstall?", "Rescan"}},
                {"updates", {"Apps with a newer version available.", "Want to know which updates are safe to install?", "Check for Updates"}},
                {"installers", {"Installers (.deb, .rpm, .AppImage, disk images) left in Downloads.", "Want to know which installers are safe to delete?", "Scan Installers"}},
                {"leftovers", {"Files left behind by removed apps.", "Want to know which leftovers are safe to delete?", "Scan Leftovers"}},
            };
            QCOMPARE(textOf(view, "subtitle"), expected[mode][0]);
            QCOMPARE(child(view, "inlineBar")->property("title").toString(), expected[mode][1]);
            QCOMPARE(textOf(view, "actionButton"), expected[mode][2]);
        }

        if (form == "apps") {
            vm.selectApp("/Applications/Photo Studio.app");
            QTRY_VERIFY(!vm.isLoadingLeftovers());
            qml.settle(50);
            // The information panel with the leftovers; the list column at most 420 wide.
            QVERIFY(shown(view, "infoPanel") && shown(view, "leftoverSection"));
            QVERIFY(child(view, "listColumn")->property("width").toReal() <= 420);
            // Selecting and ticking are separate: the panel shows Photo Studio through the
            // selection, while the button counts the ticks, here two apps, and uses the plural.
            vm.toggleApp("/Applications/Photo Studio.app");
            vm.toggleApp("/Applications/<b>x</b>.app");
            qml.settle(50);
            QVERIFY(shown(view, "uninstallButton"));
            QCOMPARE(textOf(view, "uninstallButton"), QString("Uninstall 2 Apps"));
        }
        if (form == "updates") {
            QCOMPARE(allNamed(view, "section_appStore").size(), 1);
            QVERIFY(shownItem(allNamed(view, "section_appStore").value(0)));
            QVERIFY(shownItem(allNamed(view, "section_independent").value(0)));
            // What's New: only where notes are there and not empty; open the first appcast one.
            QList<QQuickItem *> groups = allNamed(view, "whatsNew");
            int withNotes = 0;
            for (QQuickItem *g : groups)
                withNotes += g->isVisible() ? 1 : 0;
            // Claude and Photo Studio have notes. Sketch Pad has an empty text, so its What's New
            // stays hidden although the item exists.
            QCOMPARE(withNotes, 2);
            QList<QQuickItem *> rows;
            visualTree(view, rows);
            // The row is recognised by the update it carries. Opening it puts the literal
            // "<b>bold</b>" of its notes on the screen, where the markup check at the end can see
            // it.
            for (QQuickItem *i : std::as_const(rows))
                if (i->property("update").toMap().value("name") == "Photo Studio")
                    i->setProperty("expanded", true);
            // Open only for an appcast update with an application path.
            int opens = 0;
            for (QQuickItem *o : allNamed(view, "openButton"))
                opens += o->isVisible() ? 1 : 0;
            // Photo Studio and Sketch Pad come from the independent source and have a path. Claude
            // comes from the store and gets no such button.
            QCOMPARE(opens, 2);
        }
        if (form == "installers") {
            // Two files of 3000 bytes make 6000, shown as 6 KB because sizes are counted in
            // thousands.
            QCOMPARE(textOf(view, "installerSummary"), QString::fromUtf8("2 × · 6 KB"));
            QVERIFY(child(view, "deleteAll")->property("enabled").toBool());
        }
        if (form == "leftovers") {
            QCOMPARE(textOf(view, "leftoverSummary"), QString("3 leftover items found (1 from AI)."));
        }
        if (form == "leftovers-ai-empty") {
            QCOMPARE(textOf(view, "leftoverSummary"), QString("0 AI leftovers."));
            QVERIFY(shown(view, "noneInCategory"));
            QVERIFY(!child(view, "deleteAll")->property("enabled").toBool());
            // The filter only hides: the two other orphans are still in the view model. The delete
            // button has to follow the filtered list and not this one.
            QCOMPARE(vm.orphanedLeftovers().size(), 2);
        }
        if (form == "confirm-uninstall") {
            vm.toggleApp("/Applications/<b>x</b>.app"); // 0 bytes
            // The call runs directly, as both sides are on the test's thread, so the dialog can be
            // checked on the next line without waiting.
            QMetaObject::invokeMethod(view, "openUninstallConfirm");
            QVERIFY(shown(view, "confirmUninstall"));
            QCOMPARE(dialogText(view, "confirmUninstall", "dialogTitle"), QString("Delete apps permanently?"));
            QCOMPARE(dialogText(view, "confirmUninstall", "dialogMessage"),
                     QString("Deletes 1 app (0 KB) permanently. This cannot be undone.\n\n"
                             "Their leftover files, found by name, go to the Trash, recoverable until you empty it."));
        }
        if (form == "confirm-leftovers") {
            vm.setModeName("leftovers");
            // Leaves the two orphans not marked as AI, so the picture shows the dialog for a
            // filtered list.
            vm.setLeftoverFilterName("other");
            QMetaObject::invokeMethod(view, "openLeftoverDelete");
            QVERIFY(shown(view, "confirmLeftovers"));
        }
        if (form == "confirm-installers") {
            vm.setModeName("installers");
            QMetaObject::invokeMethod(view, "openInstallerDelete");
            QVERIFY(shown(view, "confirmInstallers"));
        }
        qml.settle(150);
        // The idle and loading forms have no scripted names on the screen yet, so there is nothing
        // to look for.
        if (form != "idle" && form != "loading") {
            // Names from outside are shown as they are, never as markup.
            bool literal = false, any = false;
            QList<QQuickItem *> all;
            visualTree(view, all);
            for (QQuickItem *item : std::as_const(all)) {
                if (item->property("text").toString().contains("<b>")) {
                    any = true;
                    // Text format 0 is plain text. Text edit items are accepted by their type
                    // alone, whatever format they report. The first item that fails leaves literal
                    // at false and ends the search.
                    literal = item->property("textFormat").toInt() == 0 || item->inherits("QQuickTextEdit");
                    if (!literal)
                        break;
                }
            }
            // A form that shows no such name passes too: the rule applies to names that are on the
            // screen and does not demand one.
            QVERIFY(!any || literal);
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(root, "applications-" + QString(QTest::currentDataTag())).isNull());
        // Lets the held listing go on once the picture is taken, so its work can end before the
        // view model and the semaphore are destroyed.
        if (form == "loading")
            listing.release();
    }

    // The confirmations act on what they showed: a scan that finishes behind an open
    // dialog adds nothing to what it removes; Cancel changes nothing.
    void confirmationsActOnWhatTheyShowed()
    {
        ScriptedApps fx;
        script(fx);
        // The orphans exist in the sandbox, so shredding them succeeds.
        for (LeftoverItem &o : fx.orphans) {
            // script() gives the orphans paths outside the sandbox. Here they move into it and get
            // a file each, so a removal can be told from a failure by looking at the disk.
            o.id = o.path = home() + "/Library/Preferences/" + o.name;
            QDir().mkpath(home() + "/Library/Preferences");
            QFile f(o.path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        UninstallerViewModel vm(fx.services());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        waitReady(vm);

        // Leftovers: the title counts the filtered list; a rescan adds one behind the dialog.
        vm.setLeftoverFilterName("other");
        QMetaObject::invokeMethod(view, "openLeftoverDelete");
        QCOMPARE(dialogText(view, "confirmLeftovers", "dialogTitle"), QString("Delete all 2 leftovers?"));
        LeftoverItem late = leftover("late.plist", 1, false);
        late.id = late.path = home() + "/Library/Preferences/late.plist";
        // The late orphan needs a real file as well. If the removal took it along, the file would
        // be gone, which the check after the removal would show.
        QFile lateFile(late.path);
        QVERIFY(lateFile.open(QIODevice::WriteOnly));
        lateFile.close();
        fx.orphans.append(late);
        vm.scanOrphans();
        // Waits until the fourth orphan has arrived. Only then does the unchanged title below
        // prove anything, since the list behind the dialog has really grown.
        QTRY_COMPARE(vm.orphanedLeftovers().size(), 4);
        QCOMPARE(dialogText(view, "confirmLeftovers", "dialogTitle"), QString("Delete all 2 leftovers?"));
        // Watches before the choice is made, so a removal that finishes quickly is not missed.
        QSignalSpy orphansDone(&vm, &UninstallerViewModel::orphansDeleted);
        // Invoking the dialog's signal does what its button would do, with the button's id as the
        // argument.
        QMetaObject::invokeMethod(child(view, "confirmLeftovers"), "chosen", Q_ARG(QString, "shred"));
        QTRY_COMPARE(orphansDone.count(), 1);
        // The two it counted are gone; the late one and the AI one stay.
        QCOMPARE(vm.orphanedLeftovers().size(), 2);
        QVERIFY(QFile::exists(late.path));
        QVERIFY(!QFile::exists(home() + "/Library/Preferences/bare.plist"));
        QVERIFY(!shown(view, "confirmLeftovers"));

        // Installers: Cancel changes nothing; Move to Trash removes the two it counted only.
        QMetaObject::invokeMethod(view, "openInstallerDelete");
        QMetaObject::invokeMethod(child(view, "confirmInstallers"), "chosen", Q_ARG(QString, "cancel"));
        QVERIFY(!shown(view, "confirmInstallers"));
        // The list still holds both installers after Cancel. The dialog opened next is about the
        // same two.
        QCOMPARE(vm.installers().size(), 2);
        QMetaObject::invokeMethod(view, "openInstallerDelete");
        const QString lateInstaller = home() + "/Downloads/late.dmg";
        QFile f(lateInstaller);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // The script's entry and the file on disk belong together: the entry makes the rescan find
        // a third installer, and the file shows later that it was spared.
        fx.installers.append({QUuid::createUuid(), lateInstaller, "late.dmg", 0});
        vm.scanInstallers();
        QTRY_COMPARE(vm.installers().size(), 3);
        QSignalSpy installersDone(&vm, &UninstallerViewModel::installersDeleted);
        QMetaObject::invokeMethod(child(view, "confirmInstallers"), "chosen", Q_ARG(QString, "trash"));
        QTRY_COMPARE(installersDone.count(), 1);
        QVERIFY(QFile::exists(lateInstaller));
        // Cancel and the two late arrivals must not be counted. The sum starts at zero because
        // init() resets the tracker.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 4); // two leftovers, two installers

        // Uninstall: ticked before; another tick after the dialog opened is not removed.
        vm.toggleApp("/Applications/<b>x</b>.app");
        QMetaObject::invokeMethod(view, "openUninstallConfirm");
        vm.toggleApp("/Applications/Photo Studio.app");
        // The ids are fixed when the dialog opens. Photo Studio was ticked after that, so it is
        // not among them; no button is chosen here, so nothing is uninstalled.
        QCOMPARE(view->property("confirmIDs").toStringList(), QStringList{"/Applications/<b>x</b>.app"});
    }

    // The panel of an application that cannot be uninstalled says why and its tick box is
    // not offered; the confirmation says what happens to each kind it removes: the user's
    // copy of a system launcher goes to the Trash and the system's returns.
    void uninstallConfirmation_data() { QmlHarness::addThemeAndLanguageRows(); }
    void uninstallConfirmation()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        ScriptedApps fx;
        script(fx);
        InstalledApp vim = app("Vim", 3'600'000, "vim");
        vim.id = vim.path = "/usr/share/applications/vim.desktop";
        InstalledApp copy = app("Firefox Private", 4096, "firefox");
        // An entry in the user's own applications folder, with an id and path that differ from
        // those of a launcher in /usr/share. Its 4096 bytes are the "4 KB" in the texts below.
        copy.id = copy.path = home() + "/.local/share/applications/firefox.desktop";
        fx.records += {vim, copy};
        auto services = withUpdates(fx);
        // Decides the kind by name for the two added apps, then by identifier: "com.apple." makes
        // Finder part of the system, and the rest are bundles. value_or covers the app without an
        // identifier.
        services.removal = [](const InstalledApp &a) {
            if (a.name == "Vim")
                return UninstallerViewModel::Removal::packaged;
            if (a.name == "Firefox Private")
                return UninstallerViewModel::Removal::ownCopy;
            return a.bundleID.value_or(QString()).startsWith("com.apple.") ? UninstallerViewModel::Removal::system
                                                                           : UninstallerViewModel::Removal::bundle;
        };
        UninstallerViewModel vm(services);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        QVERIFY2(root, qPrintable(qml.report()));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        waitReady(vm);
        const bool de = language == "de";

        vm.selectApp(vim.id);
        QTRY_VERIFY(!vm.isLoadingLeftovers());
        qml.settle(50);
        QVERIFY(shown(view, "removalNote"));
        QCOMPARE(textOf(view, "removalNote"),
                 de ? QString("Vom Paketmanager des Systems für alle Benutzer installiert: deinstalliere es dort "
                              "(Softwarezentrale oder Paketmanager).")
                    : QString("Installed for all users by the system's package manager: uninstall it there "
                              "(software center or package manager)."));
        // Counts the tick boxes that cannot be used. The other four apps, the user's own launcher
        // copy among them, keep theirs enabled.
        int disabledTicks = 0;
        for (QQuickItem *tick : allNamed(view, "tick"))
            disabledTicks += tick->isEnabled() ? 0 : 1;
        QCOMPARE(disabledTicks, 2); // Vim and the system's Finder
        // The tick box not offered says why when the pointer rests on it.
        QStringList reasons;
        // Hidden reasons are left out, because a tick box that is offered may still have its
        // reason item.
        for (QQuickItem *reason : allNamed(view, "tickReason")) {
            if (reason->isVisible())
                reasons.append(reason->property("reason").toString());
        }
        QStringList expectedReasons{de ? QString::fromUtf8("Teil des Systems: lässt sich nicht deinstallieren.")
                                       : QString("Part of the system: it cannot be uninstalled."),
                                    textOf(view, "removalNote")};
        // The order of the rows does not matter here, so both lists are sorted before they are
        // compared. The packaged app's reason must be the very text of its panel note.
        reasons.sort();
        expectedReasons.sort();
        QCOMPARE(reasons, expectedReasons);
        QVERIFY(!qml.screenshot(root, "applications-packaged-" + QString(QTest::currentDataTag())).isNull());

        // Only the user's copy: to the Trash, the system's launcher returns, no leftovers.
        vm.toggleApp(copy.id);
        QMetaObject::invokeMethod(view, "openUninstallConfirm");
        qml.settle(50);
        QVERIFY(shown(view, "confirmUninstall"));
        QCOMPARE(dialogText(view, "confirmUninstall", "dialogTitle"),
                 de ? QString("In den Papierkorb legen?") : QString("Move to the Trash?"));
        QCOMPARE(dialogText(view, "confirmUninstall", "dialogMessage"),
                 de ? QString::fromUtf8("Legt 1 eigene Kopie eines System-Starters (4 KB) in den Papierkorb, "
                                        "wiederherstellbar, bis du ihn leerst. Der Starter des Systems kehrt zurück; das "
                                        "Programm bleibt samt seinen Dateien installiert.")
                    : QString("Moves 1 copy you made of a system launcher (4 KB) to the Trash, recoverable until you "
                              "empty it. The system's launcher returns; the program stays installed, with its files."));
        QVERIFY(!qml.screenshot(root, "applications-confirm-copy-" + QString(QTest::currentDataTag())).isNull());
        // Cancel keeps the tick on the copy. The next dialog depends on that: it has to cover the
        // copy and Photo Studio together.
        QMetaObject::invokeMethod(child(view, "confirmUninstall"), "chosen", Q_ARG(QString, "cancel"));

        // With an app deleted for good the dialog names that, with its size, first.
        vm.toggleApp("/Applications/Photo Studio.app");
        QMetaObject::invokeMethod(view, "openUninstallConfirm");
        qml.settle(50);
        QCOMPARE(dialogText(view, "confirmUninstall", "dialogTitle"),
                 de ? QString::fromUtf8("Apps endgültig löschen?") : QString("Delete apps permanently?"));
        // The paragraphs are parted by blank lines. The first has to name the 480 MB deleted for
        // good and the third the copy's 4 KB, so the two sizes are given apart and not as one sum.
        const QStringList lines = dialogText(view, "confirmUninstall", "dialogMessage").split("\n\n");
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].contains("480 MB") && lines[0].contains(de ? QString::fromUtf8("endgültig") : QString("permanently")),
                 qPrintable(lines[0]));
        // The leftovers follow the app whose files go; the copy keeps its program's files.
        QVERIFY2(lines[2].contains("4 KB"), qPrintable(lines[2]));
        QVERIFY(!qml.screenshot(root, "applications-confirm-mixed-" + QString(QTest::currentDataTag())).isNull());

        // Neither is on this disk, so neither can go: the screen names both after the rescan.
        QVERIFY(!shown(view, "notRemoved"));
        QMetaObject::invokeMethod(child(view, "confirmUninstall"), "chosen", Q_ARG(QString, "delete"));
        // The passing state has to be seen first. waitReady() on its own could be content with the
        // ready state from before the removal and return too early.
        QTRY_COMPARE(vm.stateName(), QString("uninstalling"));
        waitReady(vm);
        qml.settle(50);
        // Names and order are both compared, and the line on the screen repeats them with their
        // number.
        QCOMPARE(vm.notRemoved(), (QStringList{"Firefox Private", "Photo Studio"}));
        QVERIFY(shown(view, "notRemoved"));
        QCOMPARE(textOf(view, "notRemoved"), de ? QString("Nicht entfernt (2): Firefox Private, Photo Studio")
                                                : QString("Could not remove 2: Firefox Private, Photo Studio"));
        QVERIFY(!qml.screenshot(root, "applications-not-removed-" + QString(QTest::currentDataTag())).isNull());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        UserDefaults::standard().remove("app.language");
    }

    // A drop never removes anything by itself: a dropped program that is a listed row
    // opens the same question as the Uninstall button for that row, and a dropped one
    // that is no row is named in the result line.
    void drop_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("message");
        // Of the four, the text file and "X.APP" are ignored, as the ending is matched by case.
        // One.app is a row and gets the question. Two.app, written with a closing slash as folder
        // links are, is no row, so the message counts one item and names it without the slash.
        QTest::newRow("mix") << QStringList{"file:///tmp/a.txt", "file:///Applications/One.app", "file:///Downloads/X.APP",
                                            "file:///Downloads/Two.app/"}
                             << true << "1 dropped item matches no listed application, so nothing was removed: Two.app";
        QTest::newRow("launcher of no row") << QStringList{"file:///tmp/other.desktop"} << true
                                            << "1 dropped item matches no listed application, so nothing was removed: other.desktop";
        // The two ignored kinds on their own: the drop is refused and no message appears.
        QTest::newRow("no program") << QStringList{"file:///tmp/a.txt", "file:///Downloads/X.APP"} << false << QString();
    }

    void drop()
    {
        QFETCH(QStringList, urls);
        QFETCH(bool, accepted);
        QFETCH(QString, message);
        ScriptedApps fx;
        fx.records = {app("One", 4096, "com.example.one")};
        // Needed for waitReady(), which wants an installer in the list. The file itself is never
        // created, since this test does not touch it.
        fx.installers.append({QUuid::createUuid(), home() + "/Downloads/Setup.dmg", "Setup.dmg", 3000});
        fx.leftovers[fx.records[0].id] = {leftover("com.example.one.plist", 4096, false)};
        auto services = fx.services();
        services.removal = [](const InstalledApp &) { return UninstallerViewModel::Removal::bundle; };
        UninstallerViewModel vm(services);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        waitReady(vm);
        QVariantList list;
        for (const QString &u : urls)
            list.append(QUrl(u));
        QVariant result;
        // The QML function takes and returns untyped values, so the argument and the result both
        // have to be passed as QVariant for the call to match.
        QMetaObject::invokeMethod(view, "handleDrop", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, list));
        QCOMPARE(result.toBool(), accepted);
        const bool asks = urls.contains("file:///Applications/One.app");
        // The question and the result line may appear only after background work, so each expected
        // one is waited for.
        if (asks)
            QTRY_VERIFY(shown(view, "confirmUninstall"));
        if (!message.isEmpty())
            QTRY_COMPARE(textOf(view, "removalResult"), message);
        // Checks for something that must not appear need an end point. Once the workers are done
        // and their events handled, a dialog that is still absent will not come late.
        QThreadPool::globalInstance()->waitForDone();
        qml.settle(30);
        QCOMPARE(shown(view, "confirmUninstall"), asks);
        QCOMPARE(vm.stateName(), QString("ready"));
        if (asks) {
            QCOMPARE(view->property("confirmIDs").toStringList(), QStringList{"/Applications/One.app"});
            QCOMPARE(dialogText(view, "confirmUninstall", "dialogTitle"), QString("Delete apps permanently?"));
            // The leftovers are waited for separately, as the dialog can be open before its list
            // is filled.
            QTRY_COMPARE(allNamed(view, "questionLeftover").size(), 1);
            QMetaObject::invokeMethod(child(view, "confirmUninstall"), "chosen", Q_ARG(QString, "cancel"));
            QVERIFY(!shown(view, "confirmUninstall"));
            // Cancel has to clear the question in the view model too, not just hide the dialog.
            QVERIFY(vm.removalQuestion().isEmpty());
        }
        QCOMPARE(vm.stateName(), QString("ready"));
        QCOMPARE(fx.listings.load(), 1); // nothing was uninstalled, so nothing was listed again
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The uninstall question lists each leftover with its size and its own tick box; a
    // click on one unticks it. After the removal the result line says what went and
    // offers Undo.
    void questionAndResult_data() { QmlHarness::addThemeAndLanguageRows(); }
    void questionAndResult()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QmlHarness::applyThemeAndLanguage(theme, language);
        const bool de = language == "de";
        ScriptedApps fx;
        // Two files make up this application: the launcher, which is the listed row, and the
        // program its Exec line starts. Both are removed and both count in the result.
        const QString program = home() + "/bin/notes-app";
        const QString launcher = home() + "/.local/share/applications/notes-app.desktop";
        InstalledApp notes = app("Notes", 4096, "notes-app");
        notes.id = notes.path = launcher;
        fx.records = {notes};
        fx.installers.append({QUuid::createUuid(), home() + "/Downloads/Setup.dmg", "Setup.dmg", 3000});
        QList<LeftoverItem> found;
        // The scripted size is 0, but each folder gets a file of 4096 bytes. The heading below
        // expects 8 KB, so the question has to measure the folders itself: 2 × 4096 = 8192.
        for (const char *folder : {"/.config/notes-app", "/.cache/notes-app"}) {
            LeftoverItem l = leftover("notes-app", 0, false);
            l.id = l.path = home() + folder;
            QDir().mkpath(l.path);
            QFile f(l.path + "/data");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x')); // one block each
            found.append(l);
        }
        fx.leftovers[launcher] = found;
        // The user's own launcher of a program in the home folder.
        for (const QString &file : {launcher, program}) {
            // The program's path is written into the launcher, which ties the two files together.
            // Both exist, so this removal can succeed, unlike the one in uninstallConfirmation().
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file == launcher ? ("[Desktop Entry]\nType=Application\nName=Notes\nExec=" + program + "\n").toUtf8()
                                     : QByteArray("x"));
        }
        auto services = fx.services();
        services.removal = [](const InstalledApp &) { return UninstallerViewModel::Removal::program; };
        UninstallerViewModel vm(services);
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        waitReady(vm);
        vm.toggleApp(launcher);
        QMetaObject::invokeMethod(view, "openUninstallConfirm");
        // Waits for both folders, which also makes index 1 valid below.
        QTRY_COMPARE(allNamed(view, "questionLeftover").size(), 2);
        qml.settle(50);
        QCOMPARE(textOf(view, "leftoverHeading"),
                 de ? QString("Reste (8 KB angehakt). Entferne den Haken bei allem, was bleiben soll:")
                    : QString("Leftover files (8 KB ticked). Untick what you want to keep:"));
        // Untick the second one: it stays.
        QQuickItem *tick = allNamed(view, "leftoverTick").at(1);
        QVERIFY(tick->property("checked").toBool());
        // Invokes the tick's signal as a click would. The tick is then looked up again, so the
        // check also holds if the list made its rows anew.
        QMetaObject::invokeMethod(tick, "toggled");
        qml.settle(30);
        QVERIFY(!allNamed(view, "leftoverTick").at(1)->property("checked").toBool());
        QVERIFY(!qml.screenshot(root, "applications-question-leftovers-" + QString(QTest::currentDataTag())).isNull());
        // The path is read while the question still holds its list, before the choice that ends
        // it. It is the second entry, the one just unticked.
        const QString kept = vm.removalQuestion().value("leftovers").toList().at(1).toMap().value("path").toString();

        QMetaObject::invokeMethod(child(view, "confirmUninstall"), "chosen", Q_ARG(QString, "delete"));
        // The old ready state may already satisfy this wait, so the Undo button is waited for as
        // well. It appears once the removal has a result.
        waitReady(vm);
        QTRY_VERIFY(shown(view, "undoRemoval"));
        QVERIFY(QFileInfo::exists(kept));
        QCOMPARE(ProgressTracker::shared().sessions(), 1);
        // Three items went: the launcher, the program and the one folder still ticked. The
        // unticked folder is not counted and still exists.
        QVERIFY2(textOf(view, "removalResult").startsWith(de ? QString("3 Objekte (") : QString("Moved 3 items (")),
                 qPrintable(textOf(view, "removalResult")));
        QCOMPARE(textOf(view, "undoRemoval"), de ? QString::fromUtf8("Rückgängig") : QString("Undo"));
        QVERIFY(!qml.screenshot(root, "applications-result-" + QString(QTest::currentDataTag())).isNull());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        UserDefaults::standard().remove("app.language");
    }

    // A bundle's own icon file is read; a link in its place or a missing name gives none.
    void icons()
    {
        const QString root = home() + "/Applications";
        QVariantMap info = infoPlist("com.example.icon", "Icon", {}, "1.0");
        info.insert("CFBundleIconFile", "AppIcon");
        const QString withIcon = makeBundle(root, "Icon.app", info);
        QImage picture(256, 256, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        // The icon is written at 256 pixels and asked for at 64, so the size check below also
        // covers the scaling. Writing this format depends on Qt's image plugin for it, hence the
        // check.
        QVERIFY(picture.save(withIcon + "/Contents/Resources/AppIcon.icns", "icns"));
        const auto source = AppIconImage::loadSource(withIcon, 64);
        QCOMPARE(source.image.size(), QSize(64, 64));
        QCOMPARE(source.image.pixelColor(32, 32), QColor(Qt::red));

        const QString linked = makeBundle(root, "Linked.app", info);
        // The link leads to an icon that was just read successfully, so an empty result can only
        // mean that the link was not followed.
        QVERIFY(QFile::link(withIcon + "/Contents/Resources/AppIcon.icns", linked + "/Contents/Resources/AppIcon.icns"));
        QVERIFY(AppIconImage::loadSource(linked, 64).image.isNull());

        // From Contents/Resources three steps up lead to the folder with the bundles, so this name
        // reaches the real icon of Icon.app. The empty result therefore comes from refusing such a
        // name, not from a missing target.
        info.insert("CFBundleIconFile", "../../../Icon.app/Contents/Resources/AppIcon.icns");
        const QString escaping = makeBundle(root, "Escaping.app", info);
        QVERIFY(AppIconImage::loadSource(escaping, 64).image.isNull());
        // Without an icon entry there is neither a picture nor a theme name to fall back on.
        const auto plain = AppIconImage::loadSource(makeBundle(root, "Plain.app", infoPlist("com.example.plain")), 64);
        QVERIFY(plain.image.isNull() && plain.themeName.isEmpty());
    }

    void appsTabEdges()
    {
        ScriptedApps fx;
        script(fx);
        UninstallerViewModel vm(fx.services());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        waitReady(vm);
        // The system's app cannot be ticked; one without identifier can.
        vm.toggleApp("/Applications/Finder.app");
        qml.settle(30);
        QVERIFY(!shown(view, "uninstallButton"));
        vm.toggleApp("/Applications/<b>x</b>.app");
        qml.settle(30);
        QVERIFY(shown(view, "uninstallButton"));
        // The button counts ticked apps that the filter hides.
        vm.setFilterName("appStore");
        qml.settle(30);
        QCOMPARE(textOf(view, "uninstallButton"), QString("Uninstall 1 App"));
        // A search without match.
        vm.setFilterName("all");
        vm.setSearchText("zzz");
        qml.settle(30);
        QVERIFY(shown(view, "emptySearch"));
        QCOMPARE(child(view, "emptySearch")->property("message").toString(), QString("No apps match your search."));
        // Cleared before an app is selected, so the row is back in the list for the checks on the
        // panel.
        vm.setSearchText("");
        // Without version and dates: "Version —" and "—"; no leftover section.
        vm.selectApp("/Applications/<b>x</b>.app");
        QTRY_VERIFY(!vm.isLoadingLeftovers());
        qml.settle(30);
        QCOMPARE(textOf(view, "panelVersion"), QString::fromUtf8("Version \u2014"));
        QStringList facts;
        for (QQuickItem *v : allNamed(view, "factValue"))
            facts.append(v->property("text").toString());
        // The facts come in a fixed order: the size first, then two unknown dates, then the
        // source. This app is not marked as from the store, so "Downloaded" is expected.
        QCOMPARE(facts, (QStringList{"0 KB", QString::fromUtf8("\u2014"), QString::fromUtf8("\u2014"), "Downloaded"}));
        QVERIFY(!shown(view, "leftoverSection"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Leftovers of one name tell their folders apart; a name with a line break is shown
    // whole on one line; a birth time of 0 is an unknown date.
    void leftoverNamesAndFolders()
    {
        ScriptedApps fx;
        script(fx);
        // Second 0 of 1970 is a valid date for Qt, so the panel has to recognise it as unknown
        // itself. This is another case than the unset date in appsTabEdges().
        fx.records[0].installDate = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        QList<LeftoverItem> found;
        for (const QString folder : {"/.config", "/.cache", "/.local/share"}) {
            LeftoverItem l = leftover("mytool", 4096, false);
            // The name is the same three times and only the folder differs. Since the id is the
            // path, the three stay separate entries.
            l.id = l.path = home() + folder + "/mytool";
            found.append(l);
        }
        LeftoverItem odd = leftover("two\nlines", 4096, false);
        odd.id = odd.path = home() + "/.config/two\nlines";
        found.append(odd);
        fx.leftovers[fx.records[0].id] = found;
        // The same odd item serves as an orphan too, so both places that list leftovers are tested
        // with the line break.
        fx.orphans = {odd};
        UninstallerViewModel vm(fx.services());
        QmlHarness qml;
        QQuickItem *root = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 660));
        auto *view = qobject_cast<QQuickItem *>(child(root, "screen"));
        vm.loadApps();
        waitReady(vm);
        vm.setModeName("apps");
        vm.selectApp(fx.records[0].id);
        QTRY_VERIFY(!vm.isLoadingLeftovers());
        qml.settle(50);
        // The line break is expected as a visible sign between the two words. The escape ends
        // after its four digits, so "lines" follows it unchanged.
        const QString oneLine = QString::fromUtf8("two\u23CElines");
        QCOMPARE(textsOf(visibleNamed(view, "leftoverName")), (QStringList{"mytool", "mytool", "mytool", oneLine}));
        // The home folder is shortened to "~" here, and the rows keep the scripted order.
        QCOMPARE(textsOf(visibleNamed(view, "leftoverFolder")),
                 (QStringList{"~/.config", "~/.cache", "~/.local/share", "~/.config"}));
        // The last row is the odd one. A count of one line shows that the break was replaced and
        // did not wrap the label.
        QCOMPARE(visibleNamed(view, "leftoverName").last()->property("lineCount").toInt(), 1);
        // The second fact is the install date, which has to be a dash and not a day in 1970.
        QCOMPARE(allNamed(view, "factValue").value(1)->property("text").toString(), QString::fromUtf8("\u2014"));
        qml.screenshot(root, "applications-leftover-folders");
        // The leftovers tab's rows show the name and its path on one line each.
        vm.setModeName("leftovers");
        qml.settle(50);
        QCOMPARE(textsOf(visibleNamed(view, "leftoverName")), QStringList{oneLine});
        // Unlike the folder in the panel, this row gives the full path with the home folder
        // written out, with the break replaced in the same way.
        QVERIFY(shownTexts(view).contains(home() + QString::fromUtf8("/.config/two\u23CElines")));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The test class with its Q_OBJECT is defined in this source, so the moc output has to be included
// at the end; without it the program would not link.
BRINMOOR_TEST_MAIN(TestApplicationsView)
#include "tst_applications_view.moc"
