/*
 * Walks through the three onboarding steps, on the view model alone or through the loaded QML
 * view, and checks what reaches the settings, the history log and the windows. View model tests
 * call advance() and back(); QML tests find items by object name, send keys or clicks, and read
 * the outcome from the view model behind the view. The settings are shared singletons, so init()
 * resets them before each test, and relaunch() drops them when a test must read back what was
 * stored. The QML tests finish by requiring qml.clean().
 */
#include "FakeServices.h"
#include "QmlHarness.h"
#include "TestMain.h"

#include "app/MainWindowModel.h"
#include "assistant/AISettings.h"
#include "assistant/AISettingsWindowController.h"
#include "engine/HistoryLog.h"
#include "navigation/AppRouter.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settingsui/OnboardingViewModel.h"
#include "ui/Theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

namespace {

// Searches depth first and returns the first match, the starting item included. It follows
// childItems(), the visual tree, so it also reaches items whose QObject parent lies elsewhere.
// Names may repeat inside different parts of a view; narrow the search by starting from the
// enclosing item, as the tests do for "toggle".
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Lets lookups be nested: when the outer item is not found, the inner search returns null as
    // well.
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *c : children)
        if (QQuickItem *found = findItem(c, name))
            return found;
    return nullptr;
}

// Returns null for an unknown name.
QQuickItem *child(QQuickItem *root, const char *name) { return findItem(root, QString::fromLatin1(name)); }

// isVisible() is the effective state, so an item inside a hidden parent counts as not shown. An
// item that does not exist counts the same, which lets one check cover both ways of hiding a step.
bool shown(QQuickItem *root, const char *name)
{
    QQuickItem *item = child(root, name);
    return item && item->isVisible();
}

// Emits the button's clicked signal directly instead of sending a mouse event, so position and
// overlap play no part. A disabled button would react to this as well, hence the check of
// isEnabled() first. A failed check returns only from this helper, and the calling test continues.
void press(QQuickItem *root, const char *name)
{
    QQuickItem *button = child(root, name);
    QVERIFY2(button, name);
    QVERIFY2(button->isEnabled(), name);
    QMetaObject::invokeMethod(button, "clicked");
}

// The program as it starts again: the stores read back what was written.
void relaunch()
{
    // Values are written out before the instances are dropped, so whatever the next instances hold
    // came from the store and not from memory.
    UserDefaults::standard().synchronize();
    AISettings::resetShared();
    AppSettings::resetShared();
    UserDefaults::resetStandard();
}

} // namespace

class TestOnboarding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // The settings window belongs to a singleton and can outlive a test, so it is released
        // before the state underneath it is reset.
        AISettingsWindowController::shared().releaseWindow();
        TestSandbox::current()->reset();
        AppRouter::resetShared();
        // The expected texts are English; fixing the language keeps them independent of the
        // system's.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
    }
    // Runs after a failed test as well, when the test's own release at its end was not reached.
    void cleanup() { AISettingsWindowController::shared().releaseWindow(); }

    // Continue on the name step stores the name without spaces and tabs at its ends,
    // even when nothing is left; the field keeps the text as typed.
    void nameStep_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("spaces around") << "  Night Owl  " << "Night Owl";
        QTest::newRow("tabs and spaces") << "\t Ada\t " << "Ada";
        // Only spaces and tabs are cut, and cutting stops at the first other character. Both ends
        // here are line breaks, so even the space before the last one stays; QString::trimmed()
        // would remove all three.
        QTest::newRow("line breaks stay") << "\nAda \n" << "\nAda \n";
        QTest::newRow("only blanks") << "  \t " << "";
        QTest::newRow("empty") << "" << "";
    }
    void nameStep()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // An earlier name is needed to show that an empty result overwrites it: the blank rows
        // would also pass without it if the name were simply not stored.
        AppSettings::shared().setUserName(QStringLiteral("Earlier"));
        OnboardingViewModel vm;
        vm.setName(typed);
        vm.advance();
        QCOMPARE(vm.step(), 1);
        QCOMPARE(AppSettings::shared().userName(), stored);
        // Reads the key directly as well, so the value is known to be in the store and not just in
        // AppSettings.
        QCOMPARE(UserDefaults::standard().value("app.userName").toString(), stored);
        vm.back();
        QCOMPARE(vm.step(), 0);
        // Going back must not load the trimmed name into the field.
        QCOMPARE(vm.name(), typed);
    }

    // The step table: Back only from step 1 on, "Finish" only on the last step. Return
    // runs the primary button (also while typing the name), Escape presses nothing.
    void buttonsPerStep()
    {
        QmlHarness qml;
        QQuickItem *view = qml.create("OnboardingView", {}, QSize(640, 540));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *vm = view->property("vm").value<OnboardingViewModel *>();
        QVERIFY(vm);
        const QStringList titles{"Continue", "Continue", "Finish"};
        const QStringList steps{"nameStep", "historyStep", "assistantStep"};
        for (int step = 0; step < 3; ++step) {
            // Gives a step change time to finish before visibility and colours are read.
            qml.settle(250);
            QCOMPARE(vm->step(), step);
            QCOMPARE(shown(view, "backButton"), step >= 1);
            QCOMPARE(child(view, "primaryButton")->property("text").toString(), titles.at(step));
            for (int s = 0; s < 3; ++s) {
                // Checks all three steps and dots in every round, so exactly one of each may be
                // active at a time.
                QCOMPARE(shown(view, qPrintable(steps.at(s))), s == step);
                const QColor dot = child(view, qPrintable(QStringLiteral("dot%1").arg(s)))->property("color").value<QColor>();
                QCOMPARE(dot == Theme::brandAccent(), s == step);
            }
            QTest::keyClick(qml.window(), Qt::Key_Escape);
            QCOMPARE(vm->step(), step);
            // The name can be typed only on the first step. The field keeps the focus afterwards,
            // so the Return below is pressed while typing.
            if (step == 0) {
                child(view, "nameField")->forceActiveFocus();
                for (char c : {'A', 'n', 'a'})
                    QTest::keyClick(qml.window(), c);
                QCOMPARE(vm->name(), QStringLiteral("Ana"));
            }
            // Also checked on the last step just before the key press, so it is the final Return
            // that sets the flag.
            QVERIFY(!AppSettings::shared().onboarded());
            // The middle step uses the Enter key of the number pad, the others Return, so both
            // keys are covered.
            QTest::keyClick(qml.window(), step == 1 ? Qt::Key_Enter : Qt::Key_Return);
            // The step goes 0 to 1, 1 to 2, and then stays at 2: finishing does not count past the
            // last step.
            QCOMPARE(vm->step(), std::min(step + 1, 2));
        }
        QCOMPARE(AppSettings::shared().userName(), QStringLiteral("Ana"));
        QVERIFY(AppSettings::shared().onboarded());
        qml.settle(250);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The amount is 1500 input and 400 output tokens at the price per million. Small model:
    // 0.000225 + 0.00024 = 0.000465, shown as 0.0005. Large model: 0.0045 + 0.006 = 0.0105. With
    // the assistant off, the same prices must not appear.
    void costLine_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("input");
        QTest::addColumn<double>("output");
        QTest::addColumn<QString>("expected"); // contained in the line
        QTest::newRow("small model") << true << 0.15 << 0.6 << "≈ $0.0005 at your provider's prices.";
        QTest::newRow("large model") << true << 3.0 << 15.0 << "≈ $0.0105 at your provider's prices.";
        QTest::newRow("assistant off") << false << 3.0 << 15.0 << "Zelvie is off, so no tokens are used at all.";
    }
    void costLine()
    {
        QFETCH(bool, enabled);
        QFETCH(double, input);
        QFETCH(double, output);
        QFETCH(QString, expected);
        AISettings &ai = AISettings::shared();
        ai.setCurrency(QStringLiteral("$"));
        ai.setInputPricePerMillion(input);
        ai.setOutputPricePerMillion(output);
        ai.setAiEnabled(enabled);
        // No locale: a German user still sees the point, as the template prints it.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        OnboardingViewModel vm;
        // Set back before the line is read, so its words have to follow a language change made
        // after construction.
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QVERIFY2(vm.costLine().contains(expected), qPrintable(vm.costLine()));
        // Switched on, only the opening and the amount are compared; switched off, the sentence
        // has to be the whole line.
        if (enabled)
            QVERIFY(vm.costLine().startsWith("A typical Zelvie answer uses ≈1,500 input + 400 output tokens"));
        else
            QCOMPARE(vm.costLine(), expected);
    }

    // The log's size in the cost card: the literal "0 KB" without a file, else the
    // byte-count text.
    void historySize_data()
    {
        QTest::addColumn<int>("bytes"); // -1: no file
        QTest::newRow("no file") << -1;
        QTest::newRow("empty file") << 0;
        QTest::newRow("a few kilobytes") << 4321;
    }
    void historySize()
    {
        QFETCH(int, bytes);
        // A negative size creates no file. The folder may not exist yet after the reset, so it is
        // made first. The QFile is closed at the end of this block, so all bytes are on disk
        // before the view model asks for the size.
        if (bytes >= 0) {
            QDir().mkpath(QFileInfo(HistoryLog::filePath()).absolutePath());
            QFile file(HistoryLog::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(bytes, 'x'));
        }
        OnboardingViewModel vm;
        const QString size = bytes > 0 ? byteCountText(bytes) : QStringLiteral("0 KB");
        // The expected text comes from byteCountText() itself, so this fixes its result once
        // independently: 4321 bytes are about 4.3 kilobytes, shown without decimals.
        if (bytes > 0)
            QCOMPARE(size, QStringLiteral("4 KB"));
        QCOMPARE(vm.historySize(), size);
        QCOMPARE(vm.costBody(), "Saving history uses no AI tokens — it is a local text file (currently " + size
                                    + ", typically under 1 MB per year).");
    }

    // A change of language while the sheet is open: its texts follow, the step stays.
    void languageChangeKeepsTheStep()
    {
        QmlHarness qml;
        QQuickItem *view = qml.create("OnboardingView", {}, QSize(640, 540));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *vm = view->property("vm").value<OnboardingViewModel *>();
        // Two advances from step 0 reach the last step, whose button text differs from the others.
        vm->advance();
        vm->advance();
        QCOMPARE(child(view, "primaryButton")->property("text").toString(), QStringLiteral("Finish"));
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // Read straight after the change without settling, so the bindings have to update at once.
        QCOMPARE(vm->step(), 2);
        QCOMPARE(child(view, "primaryButton")->property("text").toString(), QStringLiteral("Fertig stellen"));
        QCOMPARE(child(view, "openAISettings")->property("text").toString(), QStringLiteral("KI-Einstellungen öffnen …"));
        qml.settle(250);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // The assistant switch on the last step: off shows the switched-off cost line one
    // step back and disables the settings button; on, every press opens the settings
    // window, also after it was closed, while the sheet stays.
    void assistantStep()
    {
        QmlHarness qml;
        // The controller gets this harness's engine for its window, which ties the window to the
        // lifetime of qml.
        AISettingsWindowController::shared().setEngine(&qml.engine());
        QQuickItem *view = qml.create("OnboardingView", {}, QSize(640, 540));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *vm = view->property("vm").value<OnboardingViewModel *>();
        vm->advance();
        vm->advance();
        QCOMPARE(vm->step(), 2);
        // The view holds more than one "toggle", so the search starts inside the assistant's
        // switch.
        QQuickItem *toggle = child(child(view, "assistantSwitch"), "toggle");
        // Setting checked from code does not emit toggled, which Qt Quick Controls reserves for
        // user action, so the signal is sent by hand afterwards.
        toggle->setProperty("checked", false);
        QMetaObject::invokeMethod(toggle, "toggled");
        QVERIFY(!AISettings::shared().aiEnabled());
        QVERIFY(!child(view, "openAISettings")->isEnabled());
        press(view, "backButton");
        QCOMPARE(vm->step(), 1);
        QCOMPARE(child(view, "costLine")->property("text").toString(),
                 QStringLiteral("Zelvie is off, so no tokens are used at all."));

        press(view, "primaryButton");
        QCOMPARE(vm->step(), 2);
        // Switched on through the settings and not the toggle: the button has to follow the
        // setting, and press() fails if it is still disabled.
        AISettings::shared().setAiEnabled(true);
        press(view, "openAISettings");
        QQuickWindow *window = AISettingsWindowController::shared().window();
        QVERIFY2(window, qPrintable(qml.report()));
        QVERIFY(window->isVisible());
        // The request is already cleared while the window is open. If it stayed true, a second
        // press would change nothing and the window would not come back.
        QVERIFY(!vm->showAISettings());
        window->close();
        press(view, "openAISettings");
        // The same pointer shows that closing only hid the window and that the second press reused
        // it.
        QCOMPARE(AISettingsWindowController::shared().window(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(vm->step(), 2);
        qml.settle(250);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // Done while qml is still alive; cleanup() runs only after this function has returned and
        // the harness is gone.
        AISettingsWindowController::shared().releaseWindow();
    }

    // Finish marks the program as onboarded and writes one "onboarding" line only while
    // history is kept; the sheet asks to close and does not come back.
    void finish_data()
    {
        QTest::addColumn<bool>("history");
        QTest::newRow("history on") << true;
        QTest::newRow("history off") << false;
    }
    void finish()
    {
        QFETCH(bool, history);
        AppSettings::shared().setSaveHistory(history);
        OnboardingViewModel vm;
        // Connected before the first advance, so a dismissal requested too early would be counted.
        QSignalSpy dismissed(&vm, &OnboardingViewModel::dismissRequested);
        vm.advance();
        vm.advance();
        QCOMPARE(dismissed.count(), 0);
        // The third advance is the finish: the first two only move from step 0 to step 2.
        vm.advance();
        QCOMPARE(dismissed.count(), 1);
        QVERIFY(AppSettings::shared().onboarded());
        const QList<HistoryLog::Entry> entries = HistoryLog::read();
        if (history) {
            QCOMPARE(entries.size(), 1);
            QCOMPARE(entries.first().event, QStringLiteral("onboarding"));
            // The entry records an event, not a cleaning, so both of its figures are zero.
            QCOMPARE(entries.first().freed, 0);
            QCOMPARE(entries.first().items, 0);
        } else {
            QVERIFY(entries.isEmpty());
            // With history off, not even an empty file may be created.
            QVERIFY(!QFile::exists(HistoryLog::filePath()));
        }
        // The flag has to survive in the store; otherwise the new window would open the sheet
        // again.
        relaunch();
        MainWindowModel window;
        window.appeared();
        QVERIFY(!window.showOnboarding());
    }

    // Quitting on the last step: the next start shows the sheet again at step 0 with the
    // stored name and the switches as they were left.
    void quitBeforeFinish()
    {
        {
            // The inner scope destroys the view model before relaunch() drops the settings it
            // worked with.
            OnboardingViewModel vm;
            vm.appeared();
            vm.setName(QStringLiteral(" Night Owl "));
            vm.advance();
            // The switches are changed between the steps and have to be stored at once, because no
            // finish follows that could save them.
            AppSettings::shared().setSaveHistory(false);
            vm.advance();
            AISettings::shared().setAiEnabled(false);
            QCOMPARE(vm.step(), 2);
        }
        relaunch();
        MainWindowModel window;
        window.appeared();
        QVERIFY(window.showOnboarding());
        QmlHarness qml;
        QQuickItem *view = qml.create("OnboardingView", {}, QSize(640, 540));
        QVERIFY2(view, qPrintable(qml.report()));
        auto *vm = view->property("vm").value<OnboardingViewModel *>();
        // The step itself is not kept between starts; name and switches are.
        QCOMPARE(vm->step(), 0);
        // Typed with a space at each end and trimmed when the first step was left.
        QCOMPARE(child(view, "nameField")->property("text").toString(), QStringLiteral("Night Owl"));
        QCOMPARE(child(child(view, "historySwitch"), "toggle")->property("checked").toBool(), false);
        QCOMPARE(child(child(view, "assistantSwitch"), "toggle")->property("checked").toBool(), false);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Inside the main window: the sheet opens on first launch, Escape and clicks outside
    // leave it, and it closes after Finish. Each step is photographed in both looks and
    // both languages.
    void sheetInTheMainWindow_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::newRow("light-en") << "Light" << "en";
        QTest::newRow("dark-en") << "Dark" << "en";
        QTest::newRow("light-de") << "Light" << "de";
        QTest::newRow("dark-de") << "Dark" << "de";
    }
    void sheetInTheMainWindow()
    {
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // The settings are made before the view exists, so the first picture already has the right
        // look and language. Fixed prices and currency keep the cost line the same in every run.
        AppSettings::shared().setThemeRaw(theme);
        AppSettings::shared().setLanguage(language);
        AppSettings::shared().setUserName(QStringLiteral("Night Owl"));
        AISettings::shared().setCurrency(QStringLiteral("$"));
        AISettings::shared().setInputPricePerMillion(0.15);
        AISettings::shared().setOutputPricePerMillion(0.6);
        QmlHarness qml;
        QQuickItem *content = qml.create("ContentView", {}, QSize(1100, 680));
        QVERIFY2(content, qPrintable(qml.report()));
        content->setSize(QSizeF(1100, 680));
        auto *model = content->property("model").value<MainWindowModel *>();
        QVERIFY(model->showOnboarding());
        qml.settle(300);
        // Looked up as a plain QObject, because a popup in Qt Quick Controls is not an item in the
        // page's visual tree. Its contents appear in the window's overlay, which is why the card
        // is searched from the window's content item below.
        QObject *sheet = content->findChild<QObject *>("onboardingSheet");
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QQuickItem *card = nullptr;
        // The assignment is part of the condition, so the search is repeated until the card exists
        // or the time runs out.
        QTRY_VERIFY((card = findItem(qml.window()->contentItem(), "onboardingCard")) != nullptr);
        QQuickItem *view = card->parentItem();
        auto *vm = view->property("vm").value<OnboardingViewModel *>();
        QVERIFY(vm);
        QCOMPARE(card->size(), QSizeF(560, 460));

        QTest::keyClick(qml.window(), Qt::Key_Escape);
        // A card of 560 by 460 centred in 1100 by 680 would begin at x 270 and y 110, so this
        // point near the corner lies well outside it.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, QPoint(20, 20));
        qml.settle();
        QVERIFY(sheet->property("visible").toBool());

        const QStringList names{"name", "history", "assistant"};
        for (int step = 0; step < 3; ++step) {
            // A longer pause than elsewhere, so that no picture is taken in the middle of a
            // transition.
            qml.settle(600);
            QCOMPARE(vm->step(), step);
            // The first picture of the first row is named "onboarding-name-light-en".
            qml.screenshot(content, QStringLiteral("onboarding-%1-%2-%3").arg(names.at(step), theme.toLower(), language));
            if (step < 2)
                press(view, "primaryButton");
        }
        // Return in the sheet finishes as the button does.
        QTest::keyClick(qml.window(), Qt::Key_Return);
        qml.settle(300);
        QVERIFY(!sheet->property("visible").toBool());
        // Both ends have to agree: the popup is hidden and the model no longer asks for it.
        QVERIFY(!model->showOnboarding());
        QVERIFY(AppSettings::shared().onboarded());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

BRINMOOR_TEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
