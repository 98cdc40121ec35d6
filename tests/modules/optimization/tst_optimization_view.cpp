/*
 * Drives the optimization screen from fixed or fixture-backed lists and checks what the user would
 * see: sections, captions, button phases, wording in two languages and pictures in two themes. A
 * test fills a set of service functions, builds the view model from them, loads the view with it
 * and then acts through the view's buttons or the view model. Scans and tasks finish
 * asynchronously, so a test waits for the view model to be idle and lets the scene settle before
 * it reads items. Items are looked up by object name in the visual tree. Settings and environment
 * that the view model or the scan read must be in place before these start.
 */
#include "ScreenBackdrop.h"
#include "QuickTree.h"
#include "TestMain.h"

#include "FakeCommandRunner.h"
#include "FakeServices.h"
#include "FixtureTree.h"
#include "QmlHarness.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"
#include "settingsui/DemoData.h"

#include <QFileInfo>
#include <QQuickItem>
#include <QSemaphore>
#include <QThreadPool>

namespace {

// A gate a worker waits at; whatever way the test ends, it opens, so no worker is left
// blocked when the program exits.
class Gate
{
public:
    // More permits than the tests have waiters, so a worker that reaches the gate late still
    // passes. This also covers a failed check, which returns from the test before its own release.
    ~Gate() { m_semaphore.release(1000); }
    void acquire() { m_semaphore.acquire(); }
    // A permit given while nobody waits is kept, so the next acquire passes at once; release and
    // acquire may come in either order.
    void release() { m_semaphore.release(); }

private:
    QSemaphore m_semaphore;
};

// The source that the tests load the view from. It holds no state of its own; each test passes its
// view model as the initial property "vm".
const QByteArray backdrop = screenOnBackdrop("OptimizationViewModel", "OptimizationView");

// Sets just these four fields. Leaving out the path gives a row that cannot be revealed or
// disabled, which the process row relies on.
OptimizationItem item(const QString &name, const QString &detail, std::optional<QString> path = std::nullopt,
                      std::optional<bool> enabled = std::nullopt)
{
    OptimizationItem i;
    i.name = name;
    i.detail = detail;
    i.path = std::move(path);
    i.enabled = enabled;
    return i;
}

// Keeps the order in which visualTree lists the items, which the text comparisons depend on. An
// item's visibility includes that of its ancestors, so by default a row inside a hidden card is
// not found even if its own flag is set.
QList<QQuickItem *> named(QQuickItem *root, const QString &name, bool visibleOnly = true)
{
    QList<QQuickItem *> all;
    visualTree(root, all);
    QList<QQuickItem *> found;
    for (QQuickItem *i : all)
        if (i->objectName() == name && (!visibleOnly || i->isVisible()))
            found.append(i);
    return found;
}

// Searches hidden items too, because tests use it to check that a section exists but is not shown.
// Gives the first match, or null when the name is absent.
QQuickItem *one(QQuickItem *root, const QString &name)
{
    const QList<QQuickItem *> all = named(root, name, false);
    return all.isEmpty() ? nullptr : all.first();
}

// The visible items of that name below `within`.
QList<QQuickItem *> inside(QQuickItem *within, const QString &name)
{
    // A null parent gives an empty list, so a missing section shows up as a wrong count or text
    // instead of a crash.
    return within ? named(within, name) : QList<QQuickItem *>{};
}

// The lists of the results screen: two login items, three background items (one not
// allowed), one agent with a name that looks like markup, one busy process.
OptimizationViewModel::Services resultServices(std::function<QList<OptimizationItem>()> agents = {})
{
    // Without an argument the agent list is the built-in single entry; a test that needs the list
    // to change after a disable passes a real scanner function instead. The counts matter: 2 login
    // + 3 background + 1 agent + 1 process = 7, the number the caption is checked against.
    OptimizationViewModel::Services s;
    s.launchAgents = agents ? agents : [] {
        return QList<OptimizationItem>{
            item("<b>x</b>", "From Foo", QStringLiteral("/home/user/.config/systemd/user/x.service"))};
    };
    s.heavyProcesses = [] { return QList<OptimizationItem>{item("indexer worker", "CPU 48.2% · Mem 3.1%")}; };
    s.loginItems = [] {
        return QList<OptimizationItem>{
            item("Nextcloud", "/home/user/.config/autostart/com.nextcloud.desktopclient.nextcloud.desktop",
                 QStringLiteral("/home/user/.config/autostart/nextcloud.desktop"), true),
            item("Syncthing Tray with a rather long name that will not fit in one line of the row at all",
                 "/etc/xdg/autostart/syncthing-tray.desktop", QStringLiteral("/etc/xdg/autostart/syncthing-tray.desktop"),
                 true)};
    };
    s.backgroundItems = [] {
        return QList<OptimizationItem>{
            item("gnome-keyring-daemon", "/usr/lib/systemd/user/gnome-keyring-daemon.service",
                 QStringLiteral("/usr/lib/systemd/user/gnome-keyring-daemon.service"), true),
            item("pipewire", "/usr/lib/systemd/user/pipewire.service",
                 QStringLiteral("/usr/lib/systemd/user/pipewire.service"), true),
            item("tracker-miner", "Allow in Background", std::nullopt, false)};
    };
    // Just flushDNS succeeds, so running it and one other task gives both kinds of result mark.
    s.runTask = [](const MaintenanceTask &t) {
        return t.id == QLatin1String("flushDNS")
                   ? OptimizationScanner::TaskOutcome{QStringLiteral("DNS cache flushed."), true, {}}
                   : OptimizationScanner::TaskOutcome{QStringLiteral("This task is not available on this system."), false, {}};
    };
    // The texts are looked up when this function is called, not when it is set, so the language
    // must be chosen before the view model asks for them.
    s.unavailableTasks = [] {
        return QHash<QString, QString>{
            {"mail", localized(QStringLiteral("maint.unavailable.mail"))},
            {"launchServices", localized(QStringLiteral("maint.unavailable.program"), {"update-desktop-database"})}};
    };
    s.demoItems = &demoOptimizationItems;
    return s;
}

} // namespace

class TestOptimizationView : public QObject
{
    Q_OBJECT

    static bool waitIdle(const OptimizationViewModel &vm)
    {
        // Runs the event loop while it polls, which lets results from workers arrive. It returns
        // at once if the view model is already idle, so the work must have been started before the
        // call. Gives false after 30 seconds.
        return QTest::qWaitFor([&] { return vm.isIdle(); }, 30000);
    }

    // Scans, runs two tasks, keeps one unit aside and leaves a failed restore's message.
    static bool bringToResults(OptimizationViewModel &vm)
    {
        // Five files are put aside here, but one is deleted again below and the service and its
        // timer share a row, so the card ends with three rows.
        FixtureTree disabled(OptimizationViewModel::disabledFolder());
        disabled.file("backup-helper.service", "[Service]\n");
        disabled.file("backup-helper.timer", "[Timer]\n");
        disabled.file("gone.service", "[Service]\n");
        // A system autostart entry hidden by a copy, and the user's own moved aside.
        FixtureTree autostart(OptimizationViewModel::disabledAutostartFolder());
        autostart.file("written/syncthing-tray.desktop", "[Desktop Entry]\nHidden=true\n");
        autostart.file("nextcloud.desktop", "[Desktop Entry]\nName=Nextcloud\n");
        // Must come after the files are written and before gone.service is deleted: the entry has
        // to be in the list to get an id, and its file has to be missing for the restore to fail.
        vm.loadDisabled();
        QFile::remove(disabled.path("gone.service"));
        QString goneId;
        // The id is made when the entry is loaded, so it is found by name. restore takes it as
        // text without braces.
        for (const auto &d : vm.disabledItems())
            if (d.name == QLatin1String("gone.service"))
                goneId = d.id.toString(QUuid::WithoutBraces);
        vm.restore(goneId); // fails, then rescans
        if (!waitIdle(vm))
            return false;
        // The tasks run one after the other, each waited for. They come after the failed restore,
        // and its message must still be on the screen when both are done.
        vm.runTask("flushDNS");
        if (!waitIdle(vm))
            return false;
        // The fixture answers this one with a failure, which gives the results screen its warning
        // mark.
        vm.runTask("purgeable");
        return waitIdle(vm);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSandbox::installFakeServices();
        // A worker held at a gate occupies a thread of its pool. On a machine with two cores the
        // limit goes from 2 to 4, leaving threads for other work; a limit of 16 stays 16.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    }
    // Runs before each test function and each data row, so files and settings from one screen do
    // not reach the next.
    void init()
    {
        TestSandbox::current()->reset();
        Service<CommandRunner>::set(std::make_unique<ScriptedCommandRunner>());
    }
    // Runs after a failed test as well, so the scripted runner does not outlive the test it was
    // made for.
    void cleanup() { Service<CommandRunner>::set(nullptr); }

    void screens_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("width");
        // Two themes times eight states give 16 rows, named like "results-dark". The narrow state
        // alone uses a width of 600, to get fewer tile columns.
        for (const char *theme : {"Light", "Dark"}) {
            for (const char *state : {"intro", "first-scan", "results", "task-running", "german", "german-intro", "narrow", "demo"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(state, QString(theme).toLower())))
                    << QString(theme) << QString(state) << (QString(state) == "narrow" ? 600 : 1000);
            }
        }
    }
    void screens()
    {
        QFETCH(QString, theme);
        QFETCH(QString, state);
        QFETCH(int, width);
        // Theme, language and demo mode are set before the view model and the view are created, so
        // both start with them.
        AppSettings::shared().setThemeRaw(theme);
        if (state == "german" || state == "german-intro")
            UserDefaults::standard().setString("app.language", "de");
        if (state == "demo")
            UserDefaults::standard().setBool("demo.mode", true);

        // Declared before the view model so that they are destroyed after it; the service
        // functions below hold references to them.
        Gate scanGate, taskGate;
        OptimizationViewModel::Services services = resultServices();
        if (state == "first-scan") {
            // The original function is copied first, because the replacement goes into the same
            // field and still has to call it.
            auto agents = services.launchAgents;
            services.launchAgents = [agents, &scanGate] { scanGate.acquire(); return agents(); };
        }
        if (state == "task-running") {
            auto run = services.runTask;
            // Just the spotlight task waits. The two tasks that bringToResults runs must pass
            // freely, or its wait for idle would time out.
            services.runTask = [run, &taskGate](const MaintenanceTask &t) {
                if (t.id == QLatin1String("spotlight"))
                    taskGate.acquire();
                return run(t);
            };
        }
        OptimizationViewModel vm(services);

        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(width, 900));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(width, 900));
        QQuickItem *button = one(view, "actionButton");
        QVERIFY(button);

        // The same checks at two widths; the difference is the column count at the end, 3 at 1000
        // and 2 at 600.
        if (state == "intro" || state == "narrow") {
            QVERIFY(one(view, "intro")->isVisible());
            QVERIFY(!one(view, "loginSection")->isVisible());
            QVERIFY(!one(view, "maintenanceCard")->isVisible());
            QCOMPARE(button->property("title").toString(), QStringLiteral("Scan for Optimizations"));
            QCOMPARE(button->property("phase").toString(), QStringLiteral("idle"));
            // Before a scan there is no message to show, so the bar must take no space in the
            // layout.
            QCOMPARE(one(view, "inlineBar")->implicitHeight(), 0.0);
            QQuickItem *intro = one(view, "intro");
            // Searched below the intro, since the maintenance card uses the same object name for
            // its task names.
            const QList<QQuickItem *> names = inside(intro, "taskName");
            QCOMPARE(textsOf(names), (QStringList{"Flush DNS Cache", "Free Space Held by Snapshots", "Rebuild the File Index",
                                                  "Repair Disk Permissions", "Rebuild the Mail Index", "Free Up RAM",
                                                  "Rebuild the App Launcher Database", "Run Maintenance Scripts"}));
            const QList<QQuickItem *> locks = inside(intro, "lock");
            QCOMPARE(locks.size(), 7);
            // The name is taken as the first child of the lock's parent, so this check depends on
            // the order of the children in a tile.
            for (QQuickItem *lock : locks) {
                // The lock follows the name in a tile; "Rebuild the Mail Index" has none.
                QQuickItem *name = lock->parentItem()->childItems().first();
                QVERIFY(name->property("text").toString() != QStringLiteral("Rebuild the Mail Index"));
                QVERIFY(lock->x() > name->x());
            }
            QCOMPARE(intro->property("columns").toInt(), state == "narrow" ? 2 : 3);
        }
        if (state == "german-intro") {
            // Long German names wrap inside their tile instead of running under its edge.
            const QList<QQuickItem *> names = inside(one(view, "intro"), "taskName");
            QCOMPARE(names.size(), 8);
            for (QQuickItem *name : names) {
                // Climbs from the name to the tile around it. If no ancestor has a matching name
                // the loop ends at null, which the next check reports.
                QQuickItem *tile = name;
                while (tile && !tile->objectName().startsWith(QLatin1String("tile-")))
                    tile = tile->parentItem();
                QVERIFY(tile);
                // Name and tile have different parents, so both right edges are converted to scene
                // coordinates before they are compared.
                const qreal nameRight = name->mapToScene(QPointF(name->width(), 0)).x();
                const qreal tileRight = tile->mapToScene(QPointF(tile->width(), 0)).x();
                // At least 8 units must remain between the text and the tile's edge: in a tile
                // ending at 300 the name may reach 292.
                QVERIFY2(nameRight <= tileRight - 8, qPrintable(name->property("text").toString()));
                // The implicit width is what the text would need on one line. Either that fits, or
                // the text must have wrapped; a single line that was cut off fails.
                QVERIFY2(name->implicitWidth() <= name->width() || name->property("lineCount").toInt() > 1,
                         qPrintable(name->property("text").toString()));
            }
        }
        if (state == "first-scan") {
            // Called directly on the same thread, so the scan has already been started when the
            // next line checks it.
            QMetaObject::invokeMethod(button, "activated");
            QVERIFY(vm.isScanning());
            // Only lets the scene catch up. Waiting for idle here would time out, as the agent
            // scan is held at the gate.
            qml.settle();
            QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
            QVERIFY(one(view, "progress")->isVisible());
            QVERIFY(!one(view, "intro")->isVisible());
            QVERIFY(!one(view, "maintenanceCard")->isVisible());
        }
        // These states start from the same finished screen; the blocks below check what is
        // particular to each.
        if (state == "results" || state == "task-running" || state == "german") {
            QMetaObject::invokeMethod(button, "activated");
            QVERIFY(waitIdle(vm));
            QVERIFY(bringToResults(vm));
            qml.settle();
            QCOMPARE(button->property("phase").toString(), QStringLiteral("done"));
            QVERIFY(one(view, "disabledCard")->isVisible());
            QVERIFY(one(view, "feedback")->isVisible());
            QVERIFY(one(view, "inlineBar")->implicitHeight() > 0);
        }
        if (state == "results") {
            QCOMPARE(button->property("title").toString(), QStringLiteral("Scan Again"));
            // Two login items, three background items, one agent and one process: 2 + 3 + 1 + 1 =
            // 7. The put-aside entries are not counted.
            QCOMPARE(button->property("caption").toString(), QStringLiteral("7 items found"));
            QCOMPARE(one(view, "feedback")->property("text").toString(), QStringLiteral("Couldn't restore gone.service."));
            QVERIFY(one(view, "feedback")->property("failed").toBool());
            // Outside text is shown as it stands, never as markup.
            const QList<QQuickItem *> agentNames = inside(one(view, "agentSection"), "name");
            QCOMPARE(textsOf(agentNames), QStringList{"<b>x</b>"});
            // Compares the format as well as the text, because the text property holds the same
            // string even when it is drawn as bold markup.
            QCOMPARE(agentNames.first()->property("textFormat").toInt(), int(Qt::PlainText));
            QCOMPARE(one(view, "sourceNote")->property("text").toString(),
                     QStringLiteral("Login & background items are read from the XDG autostart folders and `systemctl --user`."));
            // Every row has its divider, the last included; the last task row has none.
            for (const char *section : {"loginSection", "backgroundSection", "agentSection", "cpuSection", "disabledCard"}) {
                QQuickItem *card = one(view, section);
                QCOMPARE(inside(card, "divider").size(), inside(card, "name").size());
            }
            // Eight task rows with a divider after each but the last give 7.
            QCOMPARE(inside(one(view, "maintenanceCard"), "divider").size(), 7);
            QVERIFY(!inside(one(view, "row-maintenanceScripts"), "divider").size());
            // A task that failed carries the warning mark, one that worked the check.
            QQuickItem *failed = inside(one(view, "row-purgeable"), "result").value(0);
            QQuickItem *worked = inside(one(view, "row-flushDNS"), "result").value(0);
            QVERIFY(failed && worked);
            QVERIFY(failed->property("failed").toBool());
            QVERIFY(!worked->property("failed").toBool());
            // One manage button serves the whole section, while each of the two entries has its
            // own disable button.
            QCOMPARE(inside(one(view, "loginSection"), "manageButton").size(), 1);
            QCOMPARE(inside(one(view, "loginSection"), "disableButton").size(), 2);
            // Each put-aside row says what it is: the unit with its timer, the two kinds
            // of autostart entries.
            QCOMPARE(textsOf(inside(one(view, "disabledCard"), "name")),
                     (QStringList{"backup-helper.service", "nextcloud.desktop", "syncthing-tray.desktop"}));
            // Notes are in the same order as the names above: the first belongs to the service,
            // the second to nextcloud.desktop, the third to syncthing-tray.desktop.
            QCOMPARE(textsOf(inside(one(view, "disabledCard"), "note")),
                     (QStringList{"Disabled together with backup-helper.timer", "Your autostart entry, moved aside",
                                  "System autostart entry, hidden by a copy in your autostart folder"}));
            QCOMPARE(inside(one(view, "agentSection"), "disableButton").size(), 1);
            // The process was made without a path, so there is nothing to reveal.
            QCOMPARE(inside(one(view, "cpuSection"), "revealButton").size(), 0);
            // A task this system cannot run: its button is there but disabled, and a
            // line says why; the others can be run and say nothing of the kind.
            for (const char *id : {"mail", "launchServices"}) {
                QQuickItem *row = one(view, QStringLiteral("row-") + id);
                QQuickItem *run = inside(row, "runButton").value(0);
                QVERIFY(run && !run->isEnabled());
                // Compares the row with the view model's own text, which shows that the reason
                // reaches the right row. The exact wording is checked separately for the mail
                // task.
                QCOMPARE(textsOf(inside(row, "unavailableReason")),
                         QStringList{vm.unavailableTasks().value(QString::fromLatin1(id))});
            }
            QCOMPARE(textsOf(inside(one(view, "row-mail"), "unavailableReason")),
                     QStringList{"Not available: this system has no mail index to rebuild."});
            QQuickItem *flush = inside(one(view, "row-flushDNS"), "runButton").value(0);
            QVERIFY(flush && flush->isEnabled());
            QCOMPARE(inside(one(view, "row-flushDNS"), "unavailableReason").size(), 0);
        }
        if (state == "task-running") {
            // The worker stops at the gate, so the row stays in its running state until the
            // release at the end of the test.
            vm.runTask("spotlight");
            qml.settle();
            QQuickItem *row = one(view, "row-spotlight");
            QCOMPARE(inside(row, "spinner").size(), 1);
            QCOMPARE(inside(row, "runButton").size(), 0);
            // A running task changes its own row only: flushDNS keeps its button and the result of
            // its earlier run.
            QCOMPARE(inside(one(view, "row-flushDNS"), "runButton").size(), 1);
            QCOMPARE(inside(one(view, "row-flushDNS"), "result").size(), 1);
            // In the card the lock comes before the name.
            QQuickItem *lock = inside(row, "lock").value(0);
            QQuickItem *name = inside(row, "taskName").value(0);
            QVERIFY(lock && name);
            QVERIFY(lock->x() < name->x());
            QCOMPARE(inside(one(view, "row-mail"), "lock").size(), 0);
        }
        if (state == "german") {
            QCOMPARE(one(view, "cardTitle")->property("text").toString(), QStringLiteral("Wartung"));
            QCOMPARE(textsOf(inside(one(view, "row-flushDNS"), "taskName")), QStringList{"DNS-Cache leeren"});
            QCOMPARE(button->property("title").toString(), QStringLiteral("Erneut scannen"));
            // The third note is the one for syncthing-tray.desktop, the entry hidden by a copy.
            QCOMPARE(textsOf(inside(one(view, "disabledCard"), "note")).value(2),
                     QStringLiteral("Autostart-Eintrag des Systems, durch eine Kopie in deinem Autostart-Ordner ausgeblendet"));
            // Also shows that the program's name is put into the translated sentence.
            QCOMPARE(textsOf(inside(one(view, "row-launchServices"), "unavailableReason")),
                     QStringList{"Nicht verfügbar: update-desktop-database ist nicht installiert."});
        }

        // No button is pressed here: demo mode alone must fill the screen, with the sample names
        // in place of those from resultServices.
        if (state == "demo") {
            // The sample lists at once, in their order; none has a path to reveal or disable.
            qml.settle();
            QVERIFY(vm.hasScanned());
            QCOMPARE(textsOf(inside(one(view, "agentSection"), "name")),
                     (QStringList{"Nimbus Sync Agent", "PixelForge Helper", "Aurora Update Agent"}));
            QCOMPARE(textsOf(inside(one(view, "cpuSection"), "name")),
                     (QStringList{"Photo Indexer", "Cloud Sync", "Backup Daemon"}));
            QCOMPARE(textsOf(inside(one(view, "loginSection"), "name")),
                     (QStringList{"Nimbus Notes", "Orbit Mail", "Aurora Player"}));
            QCOMPARE(textsOf(inside(one(view, "backgroundSection"), "name")),
                     (QStringList{"Orbit Updater", "Mosaic Helper"}));
            QCOMPARE(inside(one(view, "agentSection"), "disableButton").size(), 0);
            UserDefaults::standard().remove("demo.mode");
        }

        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        qml.screenshot(view, QStringLiteral("optimization-%1-%2").arg(state, theme.toLower()));
        // The first scan is still held at its gate at this point and the intro states have not
        // scanned, so they get a single picture.
        if (vm.hasScanned()) {
            // The sections below the maintenance card.
            QQuickItem *scroll = one(view, "scroll");
            // Scrolls to the end: content 1500 high in a view of 900 gives an offset of 600.
            scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
            qml.settle();
            qml.screenshot(view, QStringLiteral("optimization-%1-lower-%2").arg(state, theme.toLower()));
        }
        // Released after the pictures, so these show the work in progress. The wait that follows
        // lets the workers finish before the view model is destroyed; in states that use no gate
        // the permits are simply left over.
        scanGate.release();
        taskGate.release();
        QVERIFY(waitIdle(vm));
        UserDefaults::standard().remove("app.language");
    }

    // The caption counts the four lists: two login items, three background items and
    // one agent make 6; disabling the agent makes 5 while the disabled card lists it.
    void captionFollowsADisable()
    {
        // The unit is a real file in the folder the scanner reads, so that disabling it changes
        // what the next scan finds. A fixed agent list would return the same entry again.
        FixtureTree units(OptimizationScanner::launchAgentFolder());
        units.file("sync.service", "[Service]\nExecStart=/bin/true\n");
        OptimizationViewModel::Services services = resultServices(&OptimizationScanner::launchAgents);
        // No processes, which takes the caption to 2 + 3 + 1 + 0 = 6.
        services.heavyProcesses = [] { return QList<OptimizationItem>{}; };
        OptimizationViewModel vm(services);
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 900));
        QVERIFY2(view, qPrintable(qml.report()));
        QQuickItem *button = one(view, "actionButton");
        vm.scan();
        QVERIFY(waitIdle(vm));
        qml.settle();
        QCOMPARE(button->property("caption").toString(), QStringLiteral("6 items found"));
        QVERIFY(!one(view, "disabledCard")->isVisible());

        QQuickItem *disable = inside(one(view, "agentSection"), "disableButton").value(0);
        QVERIFY(disable);
        // Goes through the row's button rather than the view model, so the connection between them
        // is tested too.
        QMetaObject::invokeMethod(disable, "clicked");
        QVERIFY(waitIdle(vm));
        qml.settle();
        // The agent has left its list: 2 + 3 + 0 = 5. The entry in the disabled card does not
        // count as found.
        QCOMPARE(button->property("caption").toString(), QStringLiteral("5 items found"));
        QVERIFY(one(view, "disabledCard")->isVisible());
        QCOMPARE(textsOf(inside(one(view, "disabledCard"), "name")), QStringList{"sync.service"});
        // The message uses the row's name, "sync", whereas the card lists the file name with its
        // suffix.
        QCOMPARE(one(view, "feedback")->property("text").toString(),
                 QStringLiteral("Disabled sync — restore it below any time."));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // A login row's disable button puts its autostart entry aside: the row leaves the
    // login section and the disabled card lists the entry, whose Restore brings it back.
    void loginRowDisablesAndRestores()
    {
        FixtureTree systemRoot;
        // Names the folder whose autostart subfolder holds the system-wide entries. It must be set
        // before the scan and applies to the whole process.
        qputenv("XDG_CONFIG_DIRS", systemRoot.path("xdg").toUtf8());
        systemRoot.file("xdg/autostart/tray.desktop", "[Desktop Entry]\nName=Tray\nExec=tray\n");
        // The user's own entry. It stays enabled throughout and shows that disabling one row
        // leaves its neighbour alone.
        FixtureTree(OptimizationScanner::autostartFolder()).file("notes.desktop", "[Desktop Entry]\nName=Notes\n");
        OptimizationViewModel::Services services = resultServices();
        // The real scanner is needed here because the row must vanish and return according to the
        // files on disk.
        services.loginItems = &OptimizationScanner::loginItems;
        OptimizationViewModel vm(services);
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 900));
        QVERIFY2(view, qPrintable(qml.report()));
        vm.scan();
        QVERIFY(waitIdle(vm));
        qml.settle();
        QCOMPARE(textsOf(inside(one(view, "loginSection"), "name")), (QStringList{"Notes", "Tray"}));
        // Index 1 is Tray, as the check above fixes the order. It is the system entry, so it is
        // disabled by a copy in the user's folder and the system file is not moved.
        QQuickItem *disable = inside(one(view, "loginSection"), "disableButton").value(1);
        QVERIFY(disable);
        QMetaObject::invokeMethod(disable, "clicked");
        QVERIFY(waitIdle(vm));
        qml.settle();
        QCOMPARE(textsOf(inside(one(view, "loginSection"), "name")), QStringList{"Notes"});
        QCOMPARE(textsOf(inside(one(view, "disabledCard"), "name")), QStringList{"tray.desktop"});
        QCOMPARE(one(view, "feedback")->property("text").toString(),
                 QStringLiteral("Disabled Tray — restore it below any time."));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QQuickItem *scroll = one(view, "scroll");
        // Puts the top of the login section 10 units below the upper edge, so the picture shows
        // the row that is left.
        scroll->setProperty("contentY", one(view, "loginSection")->y() - 10);
        qml.settle();
        qml.screenshot(view, QStringLiteral("optimization-autostart-disabled"));

        QQuickItem *restore = inside(one(view, "disabledCard"), "restoreButton").value(0);
        QVERIFY(restore);
        QMetaObject::invokeMethod(restore, "clicked");
        QVERIFY(waitIdle(vm));
        qml.settle();
        // Both the row and its place in the order must come back, and the card hides again once it
        // has no entries.
        QCOMPARE(textsOf(inside(one(view, "loginSection"), "name")), (QStringList{"Notes", "Tray"}));
        QVERIFY(!one(view, "disabledCard")->isVisible());
        // Restoring a system entry means removing the copy that hid it; if the copy stayed in the
        // user's folder, it would go on hiding the entry.
        QVERIFY(!QFileInfo::exists(OptimizationScanner::autostartFolder() + "/tray.desktop"));
        // The variable belongs to the process, so it is cleared to keep this folder out of later
        // tests.
        qunsetenv("XDG_CONFIG_DIRS");
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The test class is declared in this source file, so its generated meta-object code has to be
// included here, after the class.
BRINMOOR_TEST_MAIN(TestOptimizationView)
#include "tst_optimization_view.moc"
