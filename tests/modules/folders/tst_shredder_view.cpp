/*
 * Loads the shredder screen from QML over a view model and drives it through six states in two
 * themes. Each row fills the shared shred queue first, then creates the view model and the view,
 * checks texts and enabled states, and saves a screenshot once the scene has settled. Cancelling
 * and removing come after the picture, so it shows the state its row is named for. The queue and
 * the settings are shared by the whole process, which is why init puts them back before each row.
 */
#include "ScreenBackdrop.h"
#include "QuickTree.h"
#include "FixtureTree.h"
#include "QmlHarness.h"
#include "TestMain.h"
#include "TestSandbox.h"

#include "engine/ProgressTracker.h"
#include "engine/ShredQueue.h"
#include "modules/folders/ShredderViewModel.h"
#include "settings/AppSettings.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QByteArray backdrop = screenOnBackdrop("ShredderViewModel", "ShredderView");

QObject *child(QQuickItem *root, const char *name)
{
    // findChild searches the whole tree below root and gives null when no objectName matches, so
    // the names used here must stay equal to those in the QML.
    return root->findChild<QObject *>(QString::fromLatin1(name));
}

} // namespace

// The Shredder screen in each state, light and dark, with no QML warning; each form is
// saved as a picture.
class TestShredderView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // Entries left by an earlier row would break the exact counts below, 3 and 0.
        ShredQueue::resetShared();
        ProgressTracker::resetShared();
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    void cleanupTestCase() { ShredQueue::resetShared(); }

    void states_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("state");
        // Two themes times six states give 12 rows, tagged for example "empty-light" or
        // "confirmBin-dark"; the tag also goes into the picture's name.
        for (const char *theme : {"Light", "Dark"})
            for (const char *state : {"empty", "hover", "queued", "confirm", "confirmBin", "zero"})
                QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(state, QString(theme).toLower())))
                    << QString(theme) << QString(state);
    }
    void states()
    {
        QFETCH(QString, theme);
        QFETCH(QString, state);
        AppSettings::shared().setThemeRaw(theme);
        auto &queue = ShredQueue::shared();
        if (state == "queued" || state == "confirm" || state == "confirmBin") {
            queue.add(QStringLiteral("/home/me/Documents/Archive/client-archive-2024.zip"), QStringLiteral("client-archive-2024.zip"), 1'800'000'000);
            queue.add(QStringLiteral("/home/me/Downloads/old-backup.deb"), QStringLiteral("old-backup.deb"), 240'000'000);
            // The markup in this name must reach the screen literally: the check below looks for
            // the tags themselves among the shown texts.
            queue.add(QStringLiteral("/home/me/Videos/Exports/<b>footage</b>"), QStringLiteral("<b>footage</b>"), 0);
        }
        if (state == "zero")
            queue.add(QStringLiteral("/home/me/empty.txt"), QStringLiteral("empty.txt"), 0);

        // Declared before the harness and so destroyed after it, because the scene holds a plain
        // pointer to this object.
        ShredderViewModel vm;
        // "hover" has an empty queue too, but only "empty" asks for the hint and checks its text.
        if (state == "empty")
            vm.hintEmptyQueue();
        QmlHarness qml;
        QQuickItem *view = qml.createFromSource(backdrop, {{"vm", QVariant::fromValue(&vm)}}, QSize(900, 760));
        QVERIFY2(view, qPrintable(qml.report()));
        view->setSize(QSizeF(900, 760));
        QObject *shredButton = child(view, "shredButton");
        QObject *addButton = child(view, "addButton");
        QObject *shredder = view->childItems().isEmpty() ? nullptr : view->childItems().first();
        QVERIFY(shredder);

        if (state == "empty" || state == "hover") {
            QVERIFY(!shredButton->property("enabled").toBool());
            QCOMPARE(shredButton->property("text").toString(), QStringLiteral("Shred"));
            QCOMPARE(addButton->property("title").toString(), QStringLiteral("Add Files"));
            QVERIFY(!child(view, "warningCard")->property("visible").toBool());
        }
        if (state == "empty")
            QVERIFY(shownTexts(view).contains(QStringLiteral("Add files to shred first.")));
        if (state == "hover") {
            // The drop state is set as a property; no drag event is sent.
            shredder->setProperty("isDropTargeted", true);
            qml.settle(200);
            QVERIFY(shownTexts(view).contains(QStringLiteral("Drop to add")));
        }
        if (state == "queued" || state == "confirm" || state == "confirmBin") {
            QCOMPARE(shredButton->property("text").toString(), QStringLiteral("Shred 3 items"));
            QVERIFY(shredButton->property("enabled").toBool());
            QCOMPARE(addButton->property("title").toString(), QString::fromUtf8("Add Files  \u00b7  3 queued"));
            QVERIFY(child(view, "warningCard")->property("visible").toBool());
            QVERIFY(shownTexts(view).contains(QStringLiteral("<b>footage</b>")));
            QVERIFY(!shownTexts(view).contains(QStringLiteral("Add files to shred first.")));
        }
        if (state == "confirm") {
            // Emits the button's signal by name without a mouse event. The handler runs before
            // invokeMethod returns, so the dialog can be checked at once.
            QMetaObject::invokeMethod(shredButton, "clicked");
            QObject *confirm = child(view, "confirmQueue");
            QVERIFY(confirm->property("visible").toBool());
            QCOMPARE(confirm->property("confirmText").toString(), QStringLiteral("Shred 3 items"));
        }
        if (state == "confirmBin") {
            QMetaObject::invokeMethod(child(view, "binButton"), "clicked");
            QVERIFY(child(view, "confirmBin")->property("visible").toBool());
        }
        // One file of 0 bytes makes the queue non-empty while its total stays 0, which has to read
        // "0 KB" and not be left blank.
        if (state == "zero") {
            QCOMPARE(child(view, "warningTotal")->property("text").toString(), QStringLiteral("0 KB"));
            QVERIFY(child(view, "warningBody")->property("text").toString().contains(QStringLiteral("0 KB")));
            QVERIFY(shownTexts(view).contains(QStringLiteral("0 KB")));
        }

        // Gives late bindings and animations time to run, so that their warnings are in the report
        // before it is judged.
        qml.settle(200);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        QVERIFY(!qml.screenshot(view, QStringLiteral("shredder-%1").arg(QTest::currentDataTag())).isNull());

        if (state == "confirm") {
            // Cancelling closes the question and shreds nothing.
            QMetaObject::invokeMethod(child(view, "confirmQueue"), "cancelled");
            QVERIFY(!child(view, "confirmQueue")->property("visible").toBool());
            QVERIFY(!vm.isShredding());
            QCOMPARE(queue.count(), 3);
        }
        if (state == "zero") {
            // Removing the last row brings back the explainer.
            QList<QQuickItem *> all;
            // The items are collected before the first click, since a click changes the tree being
            // walked.
            visualTree(view, all);
            for (QQuickItem *item : std::as_const(all)) {
                if (item->objectName() == QLatin1String("removeQueued"))
                    QMetaObject::invokeMethod(item, "clicked");
            }
            QCOMPARE(queue.count(), 0);
            QVERIFY(!shredButton->property("enabled").toBool());
            QVERIFY(child(view, "explainer")->property("visible").toBool());
        }
        // A failed check returns before this point, so a row sets its own theme at the start and
        // does not rely on the reset here.
        delete view;
        AppSettings::shared().setThemeRaw("Light");
    }
};

BRINMOOR_TEST_MAIN(TestShredderView)
#include "tst_shredder_view.moc"
