/*
 * Loads the Clean Folders view over a live view model and a fixture home folder, then drives it by
 * invoking button signals found by object name. states() fills the tree and the shared folder
 * store, builds the model and then the view, brings the screen into one state, checks its texts
 * and saves a picture. folderCardFollowsTheStore() changes the store while the view is open.
 * Store, settings and services are shared by the whole process, so init() sets them up again
 * before each row. The view holds a pointer to the model and is deleted first.
 */
#include "ScreenBackdrop.h"
#include "HomeOnlyTrashBin.h"
#include "QuickTree.h"
#include "FakeVolumeSource.h"
#include "FixtureTree.h"
#include "QmlHarness.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "modules/folders/FolderCleanerViewModel.h"
#include "platform/TrashBin.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settingsui/DemoData.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QQuickItem>
#include <QSemaphore>
#include <QTest>

namespace {

// The QML source text both tests load. The view in it expects the model as the property "vm",
// which createFromSource hands over.
const QByteArray backdrop = screenOnBackdrop("FolderCleanerViewModel", "FolderCleanerView");

// Searches the object tree at any depth and ignores visibility, so a hidden button or dialog is
// found too. Gives null when no object has the name.
QObject *child(QQuickItem *root, const char *name)
{
    return root->findChild<QObject *>(QString::fromLatin1(name));
}

// Unlike child(), this looks only at items that are visible, ancestors included, so a null result
// means "not on screen". Checks that something is absent rely on that.
QQuickItem *firstShown(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> all;
    visualTree(root, all);
    for (QQuickItem *item : std::as_const(all)) {
        if (item->objectName() == name && item->isVisible())
            return item;
    }
    return nullptr;
}

// A walk that holds until released, for the screen while it scans.
struct HeldWalk
{
    // Starts with no permits, so the walk blocks in acquire() until the test calls release() once.
    QSemaphore release;
    FolderCleanerViewModel::Walk walk()
    {
        // The walk captures this, so the HeldWalk has to outlive the model that runs it. It
        // ignores the cancellation, which leaves release() as the one way to end it.
        return [this](const QList<GrantedFolder> &, const std::function<void(int, const QString &)> &progress,
                      const FolderCleanCancellation *) {
            // Reported before blocking, so the model can show 1400 examined files while the scan
            // is still running.
            progress(1400, QStringLiteral("/home/me/Downloads/projects/site/assets/very/deep/folder/photo-0012.png"));
            release.acquire();
            return QList<FolderCleanItem>{};
        };
    }
};

} // namespace

// The Clean Folders screen in each state, light and dark, loaded offscreen with no QML
// warning; each form is saved as a picture.
class TestFolderCleanerView : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // The shared objects are dropped before the sandbox is reset, so folders added by one row
        // don't carry over to the next.
        FolderAccessStore::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        auto volumes = std::make_unique<FakeVolumeSource>();
        volumes->addVolume(QStringLiteral("/"), capacitiesOf(QString(), 1, 1));
        Service<VolumeSource>::set(std::move(volumes));
        // The expected texts are English. The German row below changes the language, and a failed
        // check there returns before its own restore, so it is set here for each row.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase()
    {
        FolderAccessStore::resetShared();
        ProgressTracker::resetShared();
    }

    void states_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("state");
        // Two themes times six states give 12 rows, named like "never-light". The tag also ends up
        // in the picture's name, "folders-never-light".
        for (const char *theme : {"Light", "Dark"})
            for (const char *state : {"never", "scanning", "results", "empty", "confirm", "demo"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(state, QString(theme).toLower())))
                    << QString(theme) << QString(state);
    }
    void states()
    {
        QFETCH(QString, theme);
        QFETCH(QString, state);
        AppSettings::shared().setThemeRaw(theme);
        // Set before the model is built, so the model starts out in demo mode.
        if (state == "demo")
            UserDefaults::standard().setBool(QStringLiteral("demo.mode"), true);

        FixtureTree tree(home());
        // Six files go into Downloads and one into Projects. Downloads is never added to the store
        // here, yet it is scanned, which is why even the "empty" state finds items at first.
        tree.sizedFile("Downloads/Setup 4.2.dmg", 1200);
        tree.sizedFile("Downloads/tool_2.1_amd64.deb", 800);
        tree.sizedFile("Downloads/<b>report<i>.zip", 300);
        tree.file("Downloads/empty.tar.gz");
        tree.sizedFile("Downloads/Screenshot from 2026-03-01 10-22-41.png", 90);
        QFile big(tree.file("Downloads/holiday.mkv"));
        // Growing the file by resize gives it 2.4 GB without writing that much data. The size puts
        // this video among the large files, as its type alone would not list it.
        QVERIFY(big.resize(2'400'000'000));
        tree.file("Projects/old-site.zip", "12345");
        tree.folder("Work");
        // Leaving both folders out in the "empty" state limits the scan to Downloads, so 6 files
        // are found instead of 7.
        if (state != "empty") {
            QVERIFY(FolderAccessStore::shared().add(tree.path("Projects")));
            QVERIFY(FolderAccessStore::shared().add(tree.path("Work")));
        }

        HeldWalk held;
        // An empty Walk makes the model scan the real tree. The demo functions are passed in each
        // state, but their data shows only with demo.mode set. The model is declared after held
        // and so is destroyed before it.
        FolderCleanerViewModel vm(state == "scanning" ? held.walk() : FolderCleanerViewModel::Walk{},
                                  {&demoFolderCleanItems, &demoGrantedFolders});
        // Stays attached for the whole row and turns an inconsistent row signal, such as a wrong
        // removal while trashing, into a test failure.
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(900, 1000));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(900, 1000));
        QObject *scanButton = child(view, "scanButton");
        QVERIFY(scanButton);

        if (state == "never" || state == "demo") {
            const QStringList texts = shownTexts(view);
            QVERIFY(texts.contains(QStringLiteral("Folders Brinmoor can clean")));
            QVERIFY(texts.contains(QStringLiteral("Automatic")));
            // One comparison covers both states: the button must be there in "never" and missing
            // in "demo".
            QCOMPARE(texts.contains(QStringLiteral("Add folder…")), state == "never");
            // Desktop and Documents are protected: no row offers to grant them.
            QVERIFY(!texts.contains(QStringLiteral("Grant access")));
        }
        if (state == "never") {
            QCOMPARE(scanButton->property("phase").toString(), QStringLiteral("idle"));
            QCOMPARE(scanButton->property("title").toString(), QStringLiteral("Scan folders"));
            // Comes from Projects and Work, the two folders added above; Downloads reads
            // "Automatic" instead.
            QVERIFY(shownTexts(view).contains(QStringLiteral("Granted")));
        }
        if (state == "scanning") {
            // Emits the button's signal directly, with no mouse event, so its position and size
            // play no part.
            QMetaObject::invokeMethod(scanButton, "activated");
            // The progress reaches the model through the event loop, so the test has to wait for
            // it rather than compare at once.
            QTRY_COMPARE(vm.examined(), 1400);
            qml.settle(50);
            QCOMPARE(scanButton->property("phase").toString(), QStringLiteral("working"));
            QVERIFY(firstShown(view, QStringLiteral("progressCard")));
            QVERIFY(shownTexts(view).contains(QStringLiteral("Scanning… 1400 files")));
        }
        if (state == "results" || state == "empty" || state == "confirm") {
            QMetaObject::invokeMethod(scanButton, "activated");
            // The scan finishes asynchronously. Counts and texts mean nothing before hasScanned()
            // turns true.
            QTRY_VERIFY(vm.hasScanned());
            qml.settle(50);
        }
        if (state == "empty") {
            QCOMPARE(vm.itemCount(), 6); // Downloads only
            vm.selectAll();
            vm.trashSelected();
            // Compared with no wait in between, so trashSelected() has to remove the moved items
            // from the list before it returns.
            QCOMPARE(vm.itemCount(), 0);
            qml.settle(50);
            QVERIFY(firstShown(view, QStringLiteral("emptyState")));
            QVERIFY(scanButton->property("visible").toBool());
            QVERIFY(shownTexts(view).contains(QStringLiteral("Nothing to clean")));
        }
        if (state == "results" || state == "confirm") {
            // Six from Downloads plus old-site.zip from Projects; Work holds no file.
            QCOMPARE(vm.itemCount(), 7);
            QObject *trash = child(view, "trashButton");
            QVERIFY(trash->property("visible").toBool());
            // With items listed, the trash button takes the scan button's place. In the "empty"
            // state above, the scan button is back once the list is empty.
            QVERIFY(!scanButton->property("visible").toBool());
            // Deselecting everything leaves the button shown but disabled, at 0 KB.
            vm.deselectAll();
            QVERIFY(!trash->property("enabled").toBool());
            QCOMPARE(trash->property("text").toString(), QStringLiteral("Move 0 items to Trash · 0 KB"));
            vm.selectAll();
            // Toggling two of the seven selected items leaves five: 1200 + 300 + 0 + 90 + 5 = 1595
            // bytes, shown as 2 KB.
            vm.toggleItem(tree.path("Downloads/holiday.mkv"));
            vm.toggleItem(tree.path("Downloads/tool_2.1_amd64.deb"));
            QVERIFY(trash->property("enabled").toBool());
            QCOMPARE(trash->property("text").toString(), QStringLiteral("Move 5 items to Trash · 2 KB"));
            qml.settle(50);
            const QStringList texts = shownTexts(view);
            // The heading counts all items whatever the selection: 2,400,002,395 bytes, shown as
            // 2.4 GB.
            QVERIFY(texts.contains(QStringLiteral("7 items · 2.4 GB")));
            QVERIFY(texts.contains(QStringLiteral("Installers")));
            QVERIFY(texts.contains(QStringLiteral("Large files")));
            QVERIFY(texts.contains(QStringLiteral("0 KB"))); // the empty archive's row
            QVERIFY(texts.contains(QStringLiteral("<b>report<i>.zip"))); // shown as plain text
        }
        if (state == "confirm") {
            // This click only opens the question. Its confirm button has to repeat the count and
            // size of the selection.
            QMetaObject::invokeMethod(child(view, "trashButton"), "clicked");
            qml.settle(50);
            QObject *confirm = child(view, "confirm");
            QVERIFY(confirm->property("visible").toBool());
            QCOMPARE(confirm->property("confirmText").toString(), QStringLiteral("Move 5 items to Trash · 2 KB"));
        }
        if (state == "demo") {
            // The nine demo items are there without a scan, and no folder row offers to remove it.
            QCOMPARE(vm.itemCount(), 9);
            QVERIFY(shownTexts(view).contains(QStringLiteral("External drive")));
            QVERIFY(!firstShown(view, QStringLiteral("remove")));
        }

        // Warnings are checked and the picture is taken before the steps below close the question
        // or end the held scan, so the picture still shows the state under test.
        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        const QImage shot = qml.screenshot(view, QStringLiteral("folders-%1").arg(QTest::currentDataTag()));
        QVERIFY(!shot.isNull());

        if (state == "confirm") {
            // Cancel closes the question and moves nothing; confirming moves the selection.
            QObject *confirm = child(view, "confirm");
            QMetaObject::invokeMethod(confirm, "cancelled");
            QVERIFY(!confirm->property("visible").toBool());
            QCOMPARE(vm.itemCount(), 7);
            // The question was closed by the cancel, so it is opened again before it is confirmed.
            // The same object serves both times.
            QMetaObject::invokeMethod(child(view, "trashButton"), "clicked");
            QMetaObject::invokeMethod(confirm, "confirmed");
            QVERIFY(!confirm->property("visible").toBool());
            // Seven less the five moved; the two deselected files, holiday.mkv and the .deb, stay.
            QCOMPARE(vm.itemCount(), 2);
            QVERIFY(vm.message()->startsWith(QStringLiteral("Moved 5 items")));
        }
        if (state == "scanning") {
            held.release.release();
            // The walk runs on the semaphore inside held, so the scan has to be over before held
            // goes out of scope.
            QTRY_VERIFY(!vm.isScanning());
        }
        // Deleted by hand while the model on the stack is still alive, since the view's bindings
        // read from it.
        delete view;
        AppSettings::shared().setThemeRaw("Light");
        UserDefaults::standard().remove(QStringLiteral("demo.mode"));
    }

    // Withdrawing a folder takes effect at once. Desktop and Documents are protected, so
    // no row offers them; one granted before that is marked as never cleaned.
    void folderCardFollowsTheStore_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("de") << "de";
    }
    void folderCardFollowsTheStore()
    {
        QFETCH(QString, language);
        AppSettings::shared().setLanguage(language);
        FixtureTree tree(home());
        const QString desktop = tree.folder("Desktop");
        const QString extra = tree.folder("Extra");
        QVERIFY(FolderAccessStore::shared().add(extra));
        FolderCleanerViewModel vm;
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(900, 800));
        QVERIFY2(view, qPrintable(qml.report()));
        qml.settle(50);
        // Checked before Desktop is in the store, when an offer to grant it would appear if there
        // were one.
        QVERIFY(!firstShown(view, QStringLiteral("grant_Desktop")));
        QVERIFY(!firstShown(view, QStringLiteral("grant_Documents")));
        // Added while the view is open: the row has to appear with no scan and no reload.
        QVERIFY(FolderAccessStore::shared().add(desktop));
        qml.settle(50);
        // Rows are named by path, as in "folder_" plus the full path. A missing row or badge gives
        // an empty string, so the comparison fails with a readable message instead of a crash.
        const auto badgeOf = [&](const QString &path) {
            QQuickItem *row = firstShown(view, QStringLiteral("folder_") + path);
            QObject *badge = row ? row->findChild<QObject *>(QStringLiteral("badge")) : nullptr;
            return badge ? badge->property("text").toString() : QString();
        };
        const bool english = language == "en";
        QCOMPARE(badgeOf(desktop), english ? QStringLiteral("Protected · not cleaned")
                                           : QStringLiteral("Geschützt · wird nicht aufgeräumt"));
        QCOMPARE(badgeOf(extra), english ? QStringLiteral("Granted") : QStringLiteral("Freigegeben"));
        qml.screenshot(view, QStringLiteral("folders-card-protected-") + language);

        // The remove button is looked up inside this row, because its name doesn't say which
        // folder it belongs to.
        QQuickItem *row = firstShown(view, QStringLiteral("folder_") + extra);
        QVERIFY(row);
        QObject *remove = row->findChild<QObject *>(QStringLiteral("remove"));
        QVERIFY(remove);
        QMetaObject::invokeMethod(remove, "clicked");
        qml.settle(50);
        QVERIFY(!firstShown(view, QStringLiteral("folder_") + extra));
        // Desktop and Extra were added and Extra is gone, so one of the two left is a folder the
        // store lists without being asked.
        QCOMPARE(FolderAccessStore::shared().folders().size(), 2);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        delete view;
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
};

// The moc output is included at the end because the Q_OBJECT class is defined in this source file,
// not in a header.
BRINMOOR_TEST_MAIN(TestFolderCleanerView)
#include "tst_folder_cleaner_view.moc"
