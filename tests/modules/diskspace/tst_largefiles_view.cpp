/*
 * Drives the large-files screen in a QML harness with a real view model behind it, and checks what
 * the screen shows and what its controls do. The disk search is replaced by a scripted one that
 * returns a prepared list, counts its calls and can be held open, so a test can look at the screen
 * in the middle of a scan. Tests press controls by invoking signals on named QML objects, wait for
 * the view model, then compare visible items, texts and files on disk. The clock, trash, volumes
 * and language are process-wide, so they are set up anew before each test.
 */
#include "ScreenBackdrop.h"
#include "FakeVolumeSource.h"
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "engine/VolumeInfo.h"
#include "modules/diskspace/largefiles/LargeFilesListModel.h"
#include "modules/diskspace/largefiles/LargeFilesViewModel.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"
#include "platform/VolumeSource.h"
#include "settings/AppSettings.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

namespace {

using VM = LargeFilesViewModel;

// Noon local time keeps the calendar date the same in whatever time zone the test runs; the file
// dates in the sample are counted back from here, so the expected date texts stay fixed.
const QDateTime fixedNow(QDate(2026, 6, 15), QTime(12, 0), Qt::LocalTime);

// The extra properties forward two values of the screen to the root item, because the tests read
// stateName and volumeEntries from the root and not from the screen inside it.
const QByteArray backdrop = screenOnBackdrop("LargeFilesViewModel", "LargeFilesView", "    readonly property string stateName: screen.stateName\n    readonly property var volumeEntries: screen.volumeEntries\n");

// The screen on its backdrop at the main window's size; null (with the harness's
// report) when it does not load.
QQuickItem *loadScreen(QmlHarness &qml, LargeFilesViewModel &vm)
{
    // The view gets a plain pointer to the view model, so callers declare the view model before
    // the harness: locals are destroyed in reverse order, and the harness goes first.
    QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(1000, 720));
    if (view)
        view->setSize(QSizeF(1000, 720));
    return view;
}

// Searches the QObject tree at any depth and finds hidden objects too, which is how a test can
// read a closed dialog. Null when nothing has that name. Row items are looked up with visibleNamed
// instead, since items made by a view's delegate need not be in the QObject tree below it.
QObject *child(QObject *root, const char *name)
{
    return root->findChild<QObject *>(QString::fromLatin1(name));
}

bool shown(QQuickItem *view, const char *name)
{
    return !visibleNamed(view, QString::fromLatin1(name)).isEmpty();
}

// Texts of the visible items with this name, in the order visibleNamed gives them; hidden items
// are left out, so comparing with a list also checks how many are on show.
QStringList texts(QQuickItem *view, const char *name)
{
    QStringList out;
    for (QQuickItem *item : visibleNamed(view, QString::fromLatin1(name)))
        out << item->property("text").toString();
    return out;
}

// A search whose answer the test scripts and whose end it can hold back.
struct ScriptedSearch
{
    // Read by the search without the lock, so it has to be filled before a scan starts.
    QList<FoundFile> answer;
    QSemaphore gate;
    // Read when a search begins, so it must be set before the scan is started. Clearing it does
    // not free a search already waiting at the gate; that takes a release.
    std::atomic_bool hold = false;
    std::atomic_int calls = 0;
    QStringList folders;
    QMutex lock;

    // The callbacks keep a pointer to this object, so it must stay in place and outlive the view
    // model that uses them. The reveal and trash callbacks are left unset; a test that needs them
    // adds its own.
    VM::Services services()
    {
        VM::Services s;
        // Runs off the test's thread: a held search blocks here while the test goes on to inspect
        // the screen.
        s.find = [this](const QString &folder, qint64, const std::optional<QDateTime> &, int) {
            {
                QMutexLocker locked(&lock);
                folders << folder;
            }
            // Counted after the folder is stored and before the wait. Once a test sees calls reach
            // 2, both folders are in the list, and a search that is still held already counts as
            // started.
            ++calls;
            if (hold)
                gate.acquire();
            return answer;
        };
        // Asks afresh on each call, so a volume source swapped in during a test shows up the next
        // time the menu queries it.
        s.volumes = [] { return mountedVolumeMenuItems(); };
        return s;
    }
};

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// data row of states. A row therefore starts from a reset state whatever the row before it did.
class TestLargeFilesView : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

    // Four files below the sandbox home: a film, a disk image, an undated archive and a
    // name written as markup.
    QList<FoundFile> sample()
    {
        // Without an explicit name the last path segment is used: "Backups/old-disk.tar.gz"
        // becomes "old-disk.tar.gz".
        auto at = [this](const QString &relative, qint64 size, std::optional<QDateTime> modified,
                         const QString &name = {}) {
            const QString path = home() + '/' + relative;
            return FoundFile{QUuid::createUuid(), path, name.isEmpty() ? path.section('/', -1) : name, size, modified};
        };
        // Ordered by falling size, and the tests rely on these positions: 0 disk image, 1 film, 2
        // markup name, 3 undated archive. Each call creates new ids, so a test that compares ids
        // must keep one list and give that same list to the search.
        return {at("Downloads/ubuntu-24.04-desktop-amd64.iso", 6'114'656'256, fixedNow.addDays(-40)),
                at("Projects/Holiday in Portugal 2019 - the very long edit with every clip we took.mov",
                   4'200'000'000, fixedNow.addDays(-2400)),
                at("Backups/bold", 150'000'000, fixedNow.addDays(-3), "<b>x</b>"),
                at("Backups/old-disk.tar.gz", 120'000'000, std::nullopt)};
    }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        TrashUndo::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        auto volumes = std::make_unique<FakeVolumeSource>();
        // With just the root volume the Volumes menu has nothing to add to Home, which is the
        // starting point volumesMenu expects.
        volumes->addVolume(QStringLiteral("/"), capacitiesOf(QString(), 1, 1));
        Service<VolumeSource>::set(std::move(volumes));
        // The states test leaves the language of its last row behind, while the other tests
        // compare English texts.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        Clock::setSource([] { return fixedNow; });
    }
    void cleanup() { Clock::setSource({}); }
    void cleanupTestCase() { TrashUndo::resetShared(); }

    // Every situation of the screen against what it must show, in both appearances and
    // both languages; each is saved as a screenshot.
    void states_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        // Seven situations, two languages and two appearances give 28 rows, with tags such as
        // "ticked-dark-en".
        for (const char *state : {"idle", "firstScan", "rescan", "nothingFound", "results", "ticked", "filterNoMatch"})
            for (const char *language : {"en", "de"})
                for (bool dark : {false, true})
                    QTest::addRow("%s-%s-%s", state, dark ? "dark" : "light", language)
                        << QString::fromLatin1(state) << dark << QString::fromLatin1(language);
    }
    void states()
    {
        QFETCH(QString, state);
        QFETCH(bool, dark);
        QFETCH(QString, language);
        AppSettings::shared().setThemeRaw(dark ? "Dark" : "Light");
        AppSettings::shared().setLanguage(language);
        const bool english = language == "en";

        ScriptedSearch search;
        search.answer = state == "nothingFound" ? QList<FoundFile>() : sample();
        VM vm(search.services());
        // Attached before the scan so that the testers watch the rows arrive and change; an
        // inconsistent model signal then fails the test.
        QAbstractItemModelTester results(vm.resultList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester sorted(vm.sortedList(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        QmlHarness qml;
        QQuickItem *view = loadScreen(qml, vm);
        QVERIFY2(view, qPrintable(qml.report()));
        QObject *button = child(view, "actionButton");
        QObject *bar = child(view, "inlineBar");

        if (state != "idle") {
            // Set before the button is pressed, because the search reads it as it starts. For
            // "rescan" the first scan runs through unheld, so that there are results to keep on
            // screen during the second.
            search.hold = state == "firstScan";
            QMetaObject::invokeMethod(button, "activated");
            if (state == "firstScan")
                QVERIFY(vm.isScanning());
            else
                QTRY_VERIFY(vm.hasScanned());
        }
        // The mode changes first so that the held second scan carries the "old files" title, which
        // sets it apart from the first scan's "large files".
        if (state == "rescan") {
            vm.setModeRaw("Oldest");
            search.hold = true;
            QMetaObject::invokeMethod(button, "activated");
        }
        if (state == "ticked") {
            vm.toggleSelection(vm.results().at(0).id.toString(QUuid::WithoutBraces));
            vm.toggleSelection(vm.results().at(2).id.toString(QUuid::WithoutBraces));
        }
        // None of the four sample files counts as code, so the list is empty although the scan
        // found files.
        if (state == "filterNoMatch")
            vm.setTypeFilter(FileTypeFilter::code);
        qml.settle(150);

        const bool idle = state == "idle";
        const bool scanning = state == "firstScan" || state == "rescan";
        // A rescan keeps the earlier results in view, so it counts as both scanning and listed. A
        // first scan and an empty answer show the results page without the list section.
        const bool listed = state == "rescan" || state == "results" || state == "ticked" || state == "filterNoMatch";
        QCOMPARE(shown(view, "idleState"), idle);
        QCOMPARE(shown(view, "resultsScroll"), !idle);
        QCOMPARE(shown(view, "progress"), scanning);
        QCOMPARE(shown(view, "resultsSection"), listed);
        QCOMPARE(shown(view, "selectAll"), listed);
        QCOMPARE(bar->property("hasContext").toBool(), listed);
        QCOMPARE(button->property("phase").toString(),
                 QString(scanning ? "working" : idle ? "idle" : "done"));
        // Ticks and filters do not make a state of their own; the screen still reports "results"
        // for them.
        QCOMPARE(view->property("stateName").toString(),
                 state == "ticked" || state == "filterNoMatch" ? QStringLiteral("results") : state);
        if (english) {
            const QString title = button->property("title").toString();
            const QString caption = button->property("caption").toString();
            if (idle)
                QCOMPARE(title, QStringLiteral("Scan Large Files"));
            if (state == "firstScan")
                QCOMPARE(title, QStringLiteral("Scanning for large files…"));
            if (state == "rescan")
                QCOMPARE(title, QStringLiteral("Scanning for old files…"));
            if (state == "nothingFound") {
                QCOMPARE(title, QStringLiteral("Scan Again"));
                QCOMPARE(caption, QStringLiteral("No files found"));
                // The page itself says so too; it never stands empty.
                QCOMPARE(visibleNamed(view, "nothingFound").size(), 1);
            }
            QCOMPARE(visibleNamed(view, "nothingFound").size(), state == "nothingFound" ? 1 : 0);
            if (state == "results" || state == "ticked") {
                QCOMPARE(title, QStringLiteral("Scan Again"));
                // 6,114,656,256 + 4,200,000,000 + 150,000,000 + 120,000,000 = 10,584,656,256
                // bytes, which is 10.58 GB in decimal units.
                QCOMPARE(caption, QStringLiteral("4 files · 10.58 GB"));
                QCOMPARE(texts(view, "status"), QStringList{caption});
            }
            if (state == "filterNoMatch") {
                // The caption follows the filter and not the whole scan, so it drops to zero along
                // with the list.
                QCOMPARE(caption, QStringLiteral("0 files · 0 KB"));
                QCOMPARE(texts(view, "status"), QStringList{caption});
            }
        }
        if (listed) {
            const int rows = state == "filterNoMatch" ? 0 : 4;
            QCOMPARE(visibleNamed(view, "fileName").size(), rows);
            QCOMPARE(shown(view, "statusDivider"), true);
            QCOMPARE(shown(view, "emptyType"), rows == 0);
            // Every row but the last has a divider under it.
            QCOMPARE(visibleNamed(view, "rowDivider").size(), std::max(0, rows - 1));
            QCOMPARE(child(view, "moveSelected")->property("enabled").toBool(), state == "ticked");
        }
        if (state == "results" && english) {
            // Forty days before June 15 is May 6, and 2400 days before is November 19, 2019. The
            // archive has no date and shows a dash.
            QCOMPARE(texts(view, "fileDate"),
                     (QStringList{"May 6, 2026", "Nov 19, 2019", "Jun 12, 2026", QStringLiteral("\u2014")}));
            QCOMPARE(texts(view, "fileSize"), (QStringList{"6.11 GB", "4.2 GB", "150 MB", "120 MB"}));
            // A name from disk is shown as it stands, never as markup.
            bool literal = false;
            // The text property holds the raw string whatever the format, so the format itself has
            // to be checked. The flag also stays false when no row carries the exact name.
            for (QQuickItem *name : visibleNamed(view, "fileName"))
                if (name->property("text").toString() == QLatin1String("<b>x</b>"))
                    literal = name->property("textFormat").toInt() == Qt::PlainText;
            QVERIFY(literal);
        }
        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("largefiles-%1").arg(QTest::currentDataTag())).isNull());
        // The held search must end before the locals it uses are destroyed. Hold is cleared first
        // so that a search starting now passes straight through, then permits are released for
        // those already waiting; a permit left over does no harm.
        if (vm.isScanning()) {
            search.hold = false;
            search.gate.release(2);
            QTRY_VERIFY(!vm.isScanning());
        }
    }

    // A new mode searches the home folder at once; the mode already chosen starts nothing.
    void modeStartsHomeSearch()
    {
        ScriptedSearch search;
        VM vm(search.services());
        QmlHarness qml;
        QQuickItem *view = loadScreen(qml, vm);
        QVERIFY2(view, qPrintable(qml.report()));
        QObject *tabs = child(view, "modeTabs");
        // The argument is wrapped as a QVariant because invokeMethod matches parameter types
        // exactly and an untyped QML parameter is a QVariant. "Largest" is the mode a new view
        // model starts in, so this is the choice that must do nothing.
        QMetaObject::invokeMethod(tabs, "activated", Q_ARG(QVariant, QStringLiteral("Largest")));
        QVERIFY(!vm.isScanning());
        QCOMPARE(search.calls.load(), 0);
        QMetaObject::invokeMethod(tabs, "activated", Q_ARG(QVariant, QStringLiteral("Oldest")));
        QCOMPARE(vm.mode(), VM::Mode::oldest);
        QTRY_COMPARE(search.calls.load(), 1);
        // The search has to be over before "Oldest" is chosen again, or a scan still running would
        // look like one newly started.
        QTRY_VERIFY(!vm.isScanning());
        QCOMPARE(search.folders, QStringList{Folders::home()});
        QMetaObject::invokeMethod(tabs, "activated", Q_ARG(QVariant, QStringLiteral("Oldest")));
        QVERIFY(!vm.isScanning());
        QCOMPARE(search.calls.load(), 1);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The Volumes menu holds only Home without other volumes; with one, a divider and the
    // volume, which searches it.
    void volumesMenu()
    {
        ScriptedSearch search;
        VM vm(search.services());
        QmlHarness qml;
        QQuickItem *view = loadScreen(qml, vm);
        QVERIFY2(view, qPrintable(qml.report()));
        QObject *menu = child(view, "volumesMenu");
        QMetaObject::invokeMethod(menu, "open");
        QVariantList entries = view->property("volumeEntries").toList();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().toMap().value("title").toString(), QStringLiteral("Home"));

        // A volume mounted since: the menu asks again when it opens.
        auto volumes = std::make_unique<FakeVolumeSource>();
        volumes->addVolume(QStringLiteral("/"), capacitiesOf(QString(), 1, 1));
        volumes->addVolume(QStringLiteral("/media/me/Backup Disk"), capacitiesOf(QString(), 1, 1));
        Service<VolumeSource>::set(std::move(volumes));
        // The count goes from 1 to 3: Home, a divider, then the new disk titled by its last path
        // segment. The root volume gets no entry.
        QMetaObject::invokeMethod(menu, "open");
        entries = view->property("volumeEntries").toList();
        QCOMPARE(entries.size(), 3);
        QVERIFY(entries.at(1).toMap().value("divider").toBool());
        QCOMPARE(entries.at(2).toMap().value("title").toString(), QStringLiteral("Backup Disk"));
        qml.settle(50);
        QVERIFY(!qml.screenshot(view, QStringLiteral("largefiles-volumes-menu")).isNull());
        QMetaObject::invokeMethod(menu, "choose", Q_ARG(QVariant, QStringLiteral("/media/me/Backup Disk")));
        // Waits for the first search to finish before choosing again. The flag stays set
        // afterwards, so the second wait goes by the call count instead.
        QTRY_VERIFY(vm.hasScanned());
        // An empty path stands for the Home entry, as the folder list below confirms.
        QMetaObject::invokeMethod(menu, "choose", Q_ARG(QVariant, QString()));
        QTRY_COMPARE(search.calls.load(), 2);
        QCOMPARE(search.folders, (QStringList{"/media/me/Backup Disk", Folders::home()}));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The selection controls and the row buttons act at once; moving several ticked
    // files asks first.
    void selectionAndTrash()
    {
        FixtureTree tree(home());
        QList<FoundFile> files = sample();
        // The real files are needed because this test moves them. The mid call strips the home
        // path and its slash: with a home of "/h", "/h/Backups/bold" becomes "Backups/bold".
        for (const FoundFile &f : files)
            tree.sparseFile(f.path.mid(home().size() + 1), f.sizeBytes);
        ScriptedSearch search;
        search.answer = files;
        VM::Services s = search.services();
        QStringList revealed;
        s.reveal = [&revealed](const QString &path) { revealed << path; };
        // Moves go through the shared undo record, which the Undo checks at the end depend on.
        s.moveToTrash = [](const QString &path, const QString &label) { return TrashUndo::moveToTrash(path, label); };
        VM vm(s);
        QAbstractItemModelTester results(vm.resultList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester sorted(vm.sortedList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *view = loadScreen(qml, vm);
        QVERIFY2(view, qPrintable(qml.report()));
        QMetaObject::invokeMethod(child(view, "actionButton"), "activated");
        QTRY_VERIFY(vm.hasScanned());
        qml.settle(50);
        QObject *moveSelected = child(view, "moveSelected");
        QVERIFY(!moveSelected->property("enabled").toBool());

        // Tick the disk image by its box, then hide it behind the video filter.
        QMetaObject::invokeMethod(visibleNamed(view, "checkBox").first(), "toggled");
        QCOMPARE(vm.selectedCount(), 1);
        QVERIFY(moveSelected->property("enabled").toBool());
        vm.setTypeFilter(FileTypeFilter::video);
        qml.settle(50);
        QCOMPARE(visibleNamed(view, "fileName").size(), 1);
        // A ticked file stays selected while the filter hides it, so the button stays enabled;
        // Deselect All below must clear that hidden tick as well.
        QVERIFY(moveSelected->property("enabled").toBool());
        QMetaObject::invokeMethod(child(view, "deselectAll"), "clicked");
        QCOMPARE(vm.selectedCount(), 0);
        QVERIFY(!moveSelected->property("enabled").toBool());
        QMetaObject::invokeMethod(child(view, "selectAll"), "clicked");
        // Select All takes just the rows the filter lets through, here the film alone.
        QCOMPARE(vm.selectedFileIDList(), QStringList{files.at(1).id.toString(QUuid::WithoutBraces)});

        QMetaObject::invokeMethod(visibleNamed(view, "revealButton").first(), "clicked");
        QCOMPARE(revealed, QStringList{files.at(1).path});

        // Move Selected acts at once: the film goes to the Trash.
        QSignalSpy finished(&vm, &VM::trashFinished);
        QMetaObject::invokeMethod(moveSelected, "clicked");
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!QFileInfo::exists(files.at(1).path));
        qml.settle(50);
        // The video filter is still on and its one match is gone, so the message for an empty type
        // appears although three files remain.
        QCOMPARE(visibleNamed(view, "fileName").size(), 0);
        QVERIFY(shown(view, "emptyType"));

        // A row's trash button too.
        vm.setTypeFilter(FileTypeFilter::all);
        qml.settle(50);
        QCOMPARE(visibleNamed(view, "trashButton").size(), 3);
        // The last row is the smallest file, the archive at position 3.
        QMetaObject::invokeMethod(visibleNamed(view, "trashButton").last(), "clicked");
        QTRY_COMPARE(finished.count(), 2);
        QVERIFY(!QFileInfo::exists(files.at(3).path));
        qml.settle(50);
        QCOMPARE(visibleNamed(view, "fileName").size(), 2);
        QCOMPARE(visibleNamed(view, "rowDivider").size(), 1);
        // Each move is recorded once, a row's too, and the result line offers Undo.
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 2);
        QVERIFY(shown(view, "removalResult"));

        // Several ticked files: Move Selected asks first, naming them; cancelling moves nothing.
        QObject *confirm = child(view, "moveSelectedConfirm");
        QVERIFY(!confirm->property("visible").toBool());
        QMetaObject::invokeMethod(child(view, "selectAll"), "clicked");
        // The disk image and the markup-named file are what is left, positions 0 and 2.
        QCOMPARE(vm.selectedCount(), 2);
        QMetaObject::invokeMethod(moveSelected, "clicked");
        qml.settle(50);
        QVERIFY(confirm->property("visible").toBool());
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("Remove 2 items?"));
        const QString message = confirm->property("message").toString();
        QVERIFY2(message.contains(QStringLiteral("2 items (")) && message.contains(files.at(0).name), qPrintable(message));
        QVERIFY(!qml.screenshot(view, QStringLiteral("largefiles-move-selected-question")).isNull());
        QMetaObject::invokeMethod(confirm, "chosen", Q_ARG(QString, QStringLiteral("cancel")));
        qml.settle(50);
        QVERIFY(!confirm->property("visible").toBool());
        // The count is still 2 from the earlier moves. The ticks survive the cancel, which is why
        // the next click can ask again without selecting anew.
        QCOMPARE(finished.count(), 2);
        QVERIFY(QFileInfo::exists(files.at(0).path));
        QMetaObject::invokeMethod(moveSelected, "clicked");
        QMetaObject::invokeMethod(confirm, "chosen", Q_ARG(QString, QStringLiteral("move")));
        QTRY_COMPARE(finished.count(), 3);
        QVERIFY(!QFileInfo::exists(files.at(0).path) && !QFileInfo::exists(files.at(2).path));

        // The line speaks the language chosen after the removal.
        qml.settle(50);
        // Checked in English and again after the switch to German without another removal, so the
        // text must be built from the stored result and not kept as a finished sentence.
        QVERIFY2(child(view, "removalResult")->property("message").toString().startsWith("Moved 2 items ("),
                 qPrintable(child(view, "removalResult")->property("message").toString()));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        qml.settle(50);
        const QString german = child(view, "removalResult")->property("message").toString();
        QVERIFY2(german.startsWith("2 Objekte (") && german.endsWith("in den Papierkorb verschoben."), qPrintable(german));
        AppSettings::shared().setLanguage(QStringLiteral("en"));

        // Undo on the line takes back this removal, not an earlier one; once it is undone
        // the line goes, and the earlier removal is not offered in its place.
        qml.settle(50);
        QVERIFY(shown(view, "undoRemoval"));
        QMetaObject::invokeMethod(child(view, "undoRemoval"), "clicked");
        // Both files of the last removal come back together, while the archive from the earlier
        // row move stays in the Trash.
        QTRY_VERIFY(QFileInfo::exists(files.at(0).path) && QFileInfo::exists(files.at(2).path));
        QVERIFY(!QFileInfo::exists(files.at(3).path));
        qml.settle(50);
        QVERIFY(!shown(view, "removalResult"));
        QVERIFY(TrashUndo::shared().canUndo()); // the row's move can still be undone elsewhere
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
BRINMOOR_TEST_MAIN(TestLargeFilesView)
#include "tst_largefiles_view.moc"
