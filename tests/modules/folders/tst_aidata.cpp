/*
 * Tests AIDataViewModel, first on its own and then through the two QML screens that show it. Most
 * tests pass in a Services struct whose functions replace the scan, the move to the trash or the
 * copying of text; a scan's result travels from there into the view model's list and on to the
 * screens. Scans finish asynchronously, so tests wait with QTRY macros, which keep the event loop
 * running. Undo records, statistics, settings and the sandbox home are shared by the whole
 * process, so tests reset them before relying on them.
 */
#include "FixtureTree.h"
#include "HomeOnlyTrashBin.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/TrashUndo.h"
#include "modules/folders/AIDataListModel.h"
#include "modules/folders/AIDataViewModel.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/Folders.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"
#include "settingsui/DemoData.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {

// The note doubles as the item's name. Without a path the item lies under /opt/models, outside the
// home folder.
AIDataItem item(const QString &note, qint64 size, const QString &path = {})
{
    return {QUuid::createUuid(), path.isEmpty() ? QStringLiteral("/opt/models/") + note : path, note, size, note};
}

// The view model takes ids as text without braces, the form used for moveToTrash() and
// removalQuestion().
QString idOf(const AIDataItem &item)
{
    return item.id.toString(QUuid::WithoutBraces);
}

// Searches all descendants by objectName and returns null if there is none. Callers use the result
// directly, so renaming an object in QML breaks them.
QObject *child(QObject *root, const char *name)
{
    return root->findChild<QObject *>(QString::fromLatin1(name));
}

// A screen on the window's background, as the main window shows it.
QByteArray backdrop(const char *screen)
{
    // The screen's type name is spliced into the source. The root passes its view model on and
    // republishes stateName so that tests can read it from the outer item. `root.vm` has to be
    // qualified, because a plain `vm` would refer to the screen's own property.
    return QByteArray(R"(
import QtQuick
import Brinmoor
Rectangle {
    id: root
    required property AIDataViewModel vm
    readonly property string stateName: screen.stateName
    color: Theme.windowColor
    )") + screen + R"( { id: screen; objectName: "screen"; anchors.fill: parent; vm: root.vm }
}
)";
}

// Scans that wait at a gate until the test lets them through.
struct GatedScan
{
    // Starts with no permits, so each scan blocks until the test calls release(), and one release
    // lets exactly one scan through.
    QSemaphore gate;
    // Read only after the gate opens; set it before the release.
    QList<AIDataItem> result;
    // Atomic because the scan runs off the test's thread: scan() returns while the function is
    // still waiting at the gate.
    std::atomic_int calls = 0;
    std::function<QList<AIDataItem>()> function()
    {
        // The function keeps a pointer to this object, so the GatedScan must outlive any running
        // scan. Tests declare it before the view model, which is then destroyed first.
        return [this] {
            ++calls;
            gate.acquire();
            return result;
        };
    }
};

} // namespace

class TestAIData : public QObject
{
    Q_OBJECT

    QString home() const { return TestSandbox::current()->home(); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    // Undo records are dropped before the home they refer to is reset. The trash bin is installed
    // afresh each time, and the language returns to English because noteText() switches it to
    // German while other tests compare English text.
    void init()
    {
        TrashUndo::resetShared();
        TestSandbox::current()->reset();
        Service<TrashBin>::set(std::make_unique<HomeOnlyTrashBin>());
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase() { TrashUndo::resetShared(); }

    // idle → scanning → done → scanning again (the old list stays) → done; a second
    // scan while one runs is ignored; sizes of 0 add nothing to the total.
    void stateTable()
    {
        GatedScan scan;
        AIDataViewModel::Services services;
        services.scan = scan.function();
        AIDataViewModel vm(services);
        // The tester follows every change of the list and fails the test if the model's signals
        // and contents disagree.
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // hasScanned turns true only when a result has arrived, not when a scan starts; that is
        // how a first scan differs from a repeated one.
        QVERIFY(!vm.isScanning() && !vm.hasScanned());
        QCOMPARE(vm.totalBytes(), 0);

        vm.scan();
        QVERIFY(vm.isScanning() && !vm.hasScanned());
        vm.scan(); // ignored
        // A single permit is enough only because the second scan() started nothing. The call count
        // of 1 below confirms it.
        scan.gate.release();
        QTRY_VERIFY(!vm.isScanning());
        QVERIFY(vm.hasScanned());
        QCOMPARE(vm.itemCount(), 0);
        QCOMPARE(scan.calls.load(), 1);

        scan.result = {item("a", 1'000), item("b", 0), item("c", 500)};
        vm.scan();
        QVERIFY(vm.isScanning() && vm.hasScanned());
        QCOMPARE(vm.itemCount(), 0); // the previous result until the new one arrives
        scan.gate.release();
        QTRY_VERIFY(!vm.isScanning());
        QCOMPARE(vm.itemCount(), 3);
        QCOMPARE(vm.totalBytes(), 1'500);
    }

    void twoScreensStayIndependent()
    {
        ViewModelRegistry::clear();
        // Empty services leave the view model with its own defaults, so this test scans the
        // sandbox home for real.
        AIDataViewModel::registerModule({});
        // No parent is given, so the unique_ptr is the sole owner.
        std::unique_ptr<QObject> data(ViewModelRegistry::create(Module::aiData, nullptr));
        std::unique_ptr<QObject> scanner(ViewModelRegistry::create(Module::aiScanner, nullptr));
        auto *dataVm = qobject_cast<AIDataViewModel *>(data.get());
        auto *scannerVm = qobject_cast<AIDataViewModel *>(scanner.get());
        QVERIFY(dataVm && scannerVm && dataVm != scannerVm);
        FixtureTree tree(home());
        // Gives the real scan a location to find.
        tree.sizedFile(".ollama/models/blobs/sha256-1", 8192);
        scannerVm->scan();
        QTRY_VERIFY(scannerVm->hasScanned());
        QVERIFY(scannerVm->itemCount() >= 1);
        QVERIFY(!dataVm->hasScanned());
        QCOMPARE(dataVm->itemCount(), 0);
        // The registry is shared by the process, so this test's registration is removed again.
        ViewModelRegistry::clear();
    }

    // A moved location leaves with an undo record under "AI Data"; a failed move keeps
    // its row; a location that is gone leaves.
    void moveToTrash()
    {
        FixtureTree tree(home());
        const QString models = tree.folder(".cache/huggingface");
        tree.sizedFile(".cache/huggingface/hub/model.bin", 8192);
        const QString stuck = tree.folder(".ollama");
        const AIDataItem moved = item("Hugging Face", 8192, models);
        const AIDataItem refused = item("Ollama", 4096, stuck);
        // This folder is never created, which stands for a location deleted after the scan.
        const AIDataItem gone = item("Gone", 4096, home() + "/.lmstudio");

        AIDataViewModel::Services services;
        services.scan = [=] { return QList<AIDataItem>{moved, refused, gone}; };
        // Refuses one path and sends the others through the real TrashUndo, so the undo record
        // checked below is a genuine one.
        services.moveToTrash = [stuck](const QString &path) {
            return path != stuck && TrashUndo::moveToTrash(path, QStringLiteral("AI Data"));
        };
        AIDataViewModel vm(services);
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm.scan();
        QTRY_COMPARE(vm.itemCount(), 3);

        QVERIFY(!vm.moveToTrash(idOf(refused)));
        QCOMPARE(vm.itemCount(), 3);
        // The user's own work: the question names it and what it holds on disk.
        const QVariantMap question = vm.removalQuestion(idOf(moved));
        QCOMPARE(question.value("count").toInt(), 1);
        QVERIFY(question.value("bytes").toLongLong() >= 8192);
        QVERIFY2(question.value("body").toString().contains("Hugging Face"), qPrintable(question.value("body").toString()));
        // Reset right before the move, so the totals below come from this one removal.
        ProgressTracker::resetShared();
        QVERIFY(vm.moveToTrash(idOf(moved)));
        QVERIFY(!QFileInfo::exists(models));
        // Counted once in the statistics and the history, and said with Undo.
        QCOMPARE(ProgressTracker::shared().totalFreed(), question.value("bytes").toLongLong());
        QCOMPARE(ProgressTracker::shared().itemsRemoved(), 1);
        QVERIFY(vm.lastRemoval().value("message").toString().startsWith("Moved 1 item"));
        QVERIFY(vm.lastRemoval().value("canUndo").toBool());
        // The call reports failure, yet the row goes because nothing is left at the path. Of three
        // rows, the moved one and this one have left, and only the refused one remains.
        QVERIFY(!vm.moveToTrash(idOf(gone)));
        QCOMPARE(vm.itemCount(), 1);
        QCOMPARE(vm.items().first().path, stuck);

        // Events already posted are delivered first, then the pending removal is committed, so
        // that lastOperation() has a finished record to return.
        QCoreApplication::sendPostedEvents();
        TrashUndo::shared().commitPending();
        const auto operation = TrashUndo::shared().lastOperation();
        QVERIFY(operation.has_value());
        QCOMPARE(operation->label, QStringLiteral("AI Data"));
        TrashUndo::shared().undoLast();
        // The file may come back only after the event loop has run, hence the wait.
        QTRY_VERIFY(QFileInfo::exists(models + "/hub/model.bin"));
    }

    void demoModeNeverScans()
    {
        int scans = 0;
        AIDataViewModel::Services services;
        services.demoMode = [] { return true; };
        services.demoItems = &demoAIDataItems;
        services.scan = [&scans] { ++scans; return QList<AIDataItem>(); };
        // Claims success without touching any file.
        services.moveToTrash = [](const QString &) { return true; };
        AIDataViewModel vm(services);
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Demo items are there from construction, without a call to scan().
        QVERIFY(vm.hasScanned());
        QCOMPARE(vm.itemCount(), 7);
        QCOMPARE(vm.items().first().name, QStringLiteral("Diffusion Models"));
        vm.moveToTrash(idOf(vm.items().first()));
        QCOMPARE(vm.itemCount(), 6);
        // Created after the removal, so it counts only what scan() emits. The scan puts the
        // removed item back, from 6 to 7 rows, at once and without ever reporting itself as
        // running.
        QSignalSpy scanning(&vm, &AIDataViewModel::isScanningChanged);
        vm.scan();
        QCOMPARE(vm.itemCount(), 7);
        QCOMPARE(scanning.count(), 0);
        QCOMPARE(scans, 0);
    }

    void abbreviatedPath_data()
    {
        QTest::addColumn<QString>("relative"); // below the home folder, or absolute
        QTest::addColumn<QString>("expected");
        QTest::newRow("inside") << "@/.ollama/models" << "~/.ollama/models";
        QTest::newRow("the home itself") << "@" << "~";
        // With a home of /x/me this is /x/me2/models. A bare prefix test would wrongly shorten it;
        // the match must end at a folder boundary.
        QTest::newRow("a sibling that starts alike") << "@2/models" << "@2/models";
        QTest::newRow("outside") << "/opt/models" << "/opt/models";
    }
    void abbreviatedPath()
    {
        QFETCH(QString, relative);
        QFETCH(QString, expected);
        // "@" stands for the home path in both columns, since the sandbox's location is known only
        // at run time.
        const QString h = QDir::cleanPath(Folders::home());
        QCOMPARE(AIDataViewModel::abbreviatedPath(relative.replace('@', h)), expected.replace('@', h));
    }

    // The prompt: the fixed text, two line breaks, one line per item, none after the last;
    // "Copied" shows for its interval, a later copy starts it afresh.
    // A location's note reads in the chosen language; a bare program name stays.
    void noteText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shown");
        QTest::newRow("models") << "en" << "Hugging Face models" << "Hugging Face models";
        // Translation is by the closing word: "models" is recognised, and the name before it is
        // kept and moved behind the German word.
        QTest::newRow("models de") << "de" << "Hugging Face models" << "Modelle von Hugging Face";
        QTest::newRow("logs de") << "de" << "Ollama logs" << "Protokolle von Ollama";
        QTest::newRow("app de") << "de" << "ChatGPT app" << "ChatGPT-App";
        QTest::newRow("apps de") << "de" << "OpenAI apps" << "Apps von OpenAI";
        QTest::newRow("projects de") << "de" << "Claude Code — projects & config"
                                     << "Claude Code — Projekte und Einstellungen";
        QTest::newRow("a name") << "de" << "Cursor" << "Cursor";
        // With no name in front of the word there is nothing to translate around, so the text
        // stays as it is.
        QTest::newRow("only the word") << "de" << " models" << " models";
    }
    void noteText()
    {
        QFETCH(QString, language);
        QFETCH(QString, note);
        QFETCH(QString, shown);
        AppSettings::shared().setLanguage(language);
        QCOMPARE(AIDataViewModel::noteText(note), shown);
    }

    void reviewPromptAndCopied()
    {
        QStringList copied;
        AIDataViewModel::Services services;
        services.scan = [this] {
            return QList<AIDataItem>{item("Local language models", 1'000'000'000, home() + "/.ollama/models"),
                                     item("Image models", 0, "/opt/diffusion")};
        };
        // Collects the text in a list, so the test never touches the real clipboard.
        services.copyText = [&copied](const QString &text) { copied << text; };
        AIDataViewModel vm(services);
        // A short interval lets the flag fall again well within the time QTRY_VERIFY waits.
        vm.setCopiedInterval(30);
        vm.scan();
        QTRY_COMPARE(vm.itemCount(), 2);
        QSignalSpy copiedChanged(&vm, &AIDataViewModel::copiedPromptChanged);
        vm.copyReviewPrompt();
        QVERIFY(vm.copiedPrompt());
        QCOMPARE(copied.size(), 1);
        const QString text = copied.first();
        QVERIFY(text.startsWith("You are auditing the AI data on my computer."));
        // Sizes use decimal units, so 1'000'000'000 bytes read as 1 GB, and an unknown size of 0
        // still prints as 0 KB. Paths in the home folder are shortened with "~".
        QVERIFY(text.endsWith("work in progress.\n\n- Local language models — 1 GB — ~/.ollama/models\n"
                              "- Image models — 0 KB — /opt/diffusion"));
        QTRY_VERIFY(!vm.copiedPrompt());
        // One change when the flag is set and one when it falls.
        QCOMPARE(copiedChanged.count(), 2);
    }

    void firstNames()
    {
        FixtureTree tree;
        for (int i = 0; i < 40; ++i)
            tree.file(QStringLiteral("many/f%1").arg(i));
        tree.file("many/.hidden");
        tree.folder("empty");
        const QString file = tree.file("plain.txt");
        // The limit cuts 40 plain files to 15 names. A folder without entries, a plain file and a
        // missing path all give an empty list instead of an error.
        QCOMPARE(AIDataViewModel::firstNames(tree.path("many"), 15).size(), 15);
        QVERIFY(AIDataViewModel::firstNames(tree.path("empty"), 15).isEmpty());
        QVERIFY(AIDataViewModel::firstNames(file, 15).isEmpty());
        QVERIFY(AIDataViewModel::firstNames(tree.path("missing"), 15).isEmpty());
    }

    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("dark");
        // Two screens, four states and two themes make 16 rows. The row name, such as
        // "AIDataView-results-dark", also goes into the screenshot names.
        for (const char *screen : {"AIDataView", "AIScannerView"})
            for (const char *state : {"idle", "firstScan", "results", "empty"})
                for (bool dark : {false, true})
                    QTest::addRow("%s-%s-%s", screen, state, dark ? "dark" : "light") << screen << state << dark;
    }
    void screens()
    {
        QFETCH(QString, screen);
        QFETCH(QString, state);
        QFETCH(bool, dark);
        AppSettings::shared().setThemeRaw(dark ? "Dark" : "Light");
        FixtureTree tree(home());
        // More files than the 15 names an opened row shows, so the cut can be seen.
        for (int i = 0; i < 40; ++i)
            tree.file(QStringLiteral(".ollama/models/blob-%1").arg(i));
        // A plain file as a location: it exists, so its removal is asked about, but it has no
        // contents to list.
        const QString notAFolder = tree.file(".lmstudio-home");
        GatedScan scan;
        // In the other states the result stays empty, so "empty" is a scan that finishes with
        // nothing found.
        if (state == "results")
            scan.result = {item("Local language models", 1'000'000'000, home() + "/.ollama/models"),
                           item("<i>Speech models</i>", 0, notAFolder),
                           item("Image models", 500'000'000, "/opt/diffusion")};
        AIDataViewModel::Services services;
        services.scan = scan.function();
        services.moveToTrash = [](const QString &) { return true; };
        AIDataViewModel vm(services);
        QAbstractItemModelTester tester(vm.list(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Declared after the view model, so the QML engine and its bindings are destroyed first.
        QmlHarness qml;
        // The view model has to be given at creation, because the root declares it as a required
        // property.
        QQuickItem *view = qml.createFromSource(backdrop(qPrintable(screen)), {{"vm", QVariant::fromValue(&vm)}},
                                                QSize(900, 720));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(900, 720));
        QObject *button = child(view, "actionButton");
        QObject *bar = child(view, "inlineBar");
        const bool scanner = screen == "AIScannerView";
        QCOMPARE(button->property("title").toString(), scanner ? QStringLiteral("Scan for AI data") : QStringLiteral("Scan AI Data"));
        QVERIFY(!bar->property("hasContext").toBool());

        if (state != "idle") {
            // Invoking the signal stands for a press of the button. The gate is still shut, so the
            // working phase can be checked without a race.
            QMetaObject::invokeMethod(button, "activated");
            QCOMPARE(button->property("phase").toString(), QStringLiteral("working"));
        }
        if (state == "firstScan")
            QCOMPARE(view->property("stateName").toString(), scanner ? QStringLiteral("scanning") : QStringLiteral("firstScan"));
        if (state == "results" || state == "empty") {
            scan.gate.release();
            QTRY_VERIFY(vm.hasScanned());
            QCOMPARE(button->property("title").toString(), QStringLiteral("Scan Again"));
        }
        if (state == "empty") {
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("empty"));
            QCOMPARE(button->property("caption").toString(), QStringLiteral("No AI app data found"));
        }
        if (state == "results") {
            // Gives the list time to create its rows before they are looked up.
            qml.settle(100);
            QCOMPARE(button->property("caption").toString(), QStringLiteral("3 locations found"));
            QVERIFY(bar->property("hasContext").toBool());
            QStringList sizes;
            for (QQuickItem *size : visibleNamed(view, "size"))
                sizes << size->property("text").toString();
            // In scan order, not sorted by size. The summary adds them up: 1 GB + 0 + 500 MB = 1.5
            // GB.
            QCOMPARE(sizes, (QStringList{"1 GB", "0 KB", "500 MB"}));
            if (scanner) {
                QCOMPARE(visibleNamed(view, "summary").first()->property("text").toString(),
                         QStringLiteral("3 locations · 1.5 GB"));
                QStringList paths;
                for (QQuickItem *p : visibleNamed(view, "shortPath"))
                    paths << p->property("text").toString();
                QCOMPARE(paths, (QStringList{"~/.ollama/models", "~/.lmstudio-home", "/opt/diffusion"}));
                QVERIFY(!visibleNamed(view, "reviewCard").isEmpty());
            } else {
                // Open the first row: its first 15 names; opening the second closes the first.
                QList<QQuickItem *> expand = visibleNamed(view, "expandButton");
                QCOMPARE(expand.size(), 3);
                // The second row is the plain file, so opening it shows the empty badge. Opening
                // the first row then has to remove that badge and show 15 of the 40 names.
                QMetaObject::invokeMethod(expand.at(1), "clicked");
                QTRY_VERIFY(vm.contentsLoaded());
                qml.settle(250);
                QCOMPARE(visibleNamed(view, "emptyBadge").size(), 1);
                QMetaObject::invokeMethod(expand.at(0), "clicked");
                QTRY_VERIFY(vm.contentsLoaded());
                qml.settle(250);
                QCOMPARE(visibleNamed(view, "contentName").size(), 15);
                QCOMPARE(visibleNamed(view, "emptyBadge").size(), 0);
            }
        }
        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("aidata-%1").arg(QTest::currentDataTag())).isNull());

        // The scan is still waiting at the gate. It has to finish before the local GatedScan,
        // whose semaphore it is using, is destroyed.
        if (state == "firstScan") {
            scan.gate.release();
            QTRY_VERIFY(!vm.isScanning());
        }
        if (state == "results") {
            // Emptying the list shows the empty state; the pill and the review card go.
            // Each press asks first (the user's own work), naming the folder; a folder
            // gone since the scan just leaves.
            QObject *question = child(view, "trashQuestion");
            int asked = 0;
            // The buttons are looked up afresh on each pass because removing a row changes the
            // list. Every press must remove a row, or the loop would not end.
            while (!visibleNamed(view, "trashButton").isEmpty()) {
                QMetaObject::invokeMethod(visibleNamed(view, "trashButton").first(), "clicked");
                qml.settle(20);
                if (question->property("visible").toBool()) {
                    ++asked;
                    QCOMPARE(question->property("title").toString(), QStringLiteral("Remove 1 item?"));
                    // One picture of the question per data row is enough.
                    if (asked == 1)
                        QVERIFY(!qml.screenshot(view, QStringLiteral("aidata-question-%1").arg(QTest::currentDataTag())).isNull());
                    // Emitting the signal with "trash" stands for choosing that answer in the
                    // dialog.
                    QMetaObject::invokeMethod(question, "chosen", Q_ARG(QString, "trash"));
                    qml.settle(20);
                    QVERIFY(!question->property("visible").toBool());
                }
            }
            // Three rows but two questions: the model folder and the plain file exist on disk,
            // while /opt/diffusion does not and leaves without asking.
            QCOMPARE(asked, 2);
            QCOMPARE(vm.itemCount(), 0);
            QCOMPARE(view->property("stateName").toString(), QStringLiteral("empty"));
            QCOMPARE(button->property("caption").toString(), QStringLiteral("No AI app data found"));
            QVERIFY(!bar->property("hasContext").toBool());
            QVERIFY(visibleNamed(view, "reviewCard").isEmpty());
            QVERIFY2(qml.clean(), qPrintable(qml.report()));
        }
    }
};

BRINMOOR_TEST_MAIN(TestAIData)
#include "tst_aidata.moc"
