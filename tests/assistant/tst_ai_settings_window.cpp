/*
 * Checks the assistant settings form on two levels: through its view model alone, and through the
 * QML form or its window with a view model bound to it. Before a test, init() empties the sandbox,
 * puts the shared settings on ollama and points the base URL at a local HTTP server, so that a
 * model fetch is a real request with a prepared reply. Settings, language, window controller and
 * fakes are shared by the whole process, so a test sets what it needs before it creates its view
 * model. Locals are declared view model first and QmlHarness second, so that the view is destroyed
 * before the object it is bound to.
 */
#include "FakeOnDeviceModel.h"
#include "FakeServices.h"
#include "LocalHttpServer.h"
#include "QmlHarness.h"
#include "QuickTree.h"
#include "TestMain.h"

#include "assistant/AISettings.h"
#include "assistant/AISettingsViewModel.h"
#include "assistant/AISettingsWindowController.h"
#include "settings/AppSettings.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

using Response = LocalHttpServer::Response;
using Availability = OnDeviceModel::Availability;

namespace {

// Callers treat null as "no such item": shown() and textOf() turn it into a value that a compare
// can report.
QQuickItem *child(QObject *root, const char *name) { return namedChild(root, name); }

// isVisible() is the effective state, so a row inside a hidden section counts as not shown. A
// missing item gives false too, so !shown() holds both for a hidden row and for one that was never
// created.
bool shown(QObject *root, const char *name)
{
    QQuickItem *item = child(root, name);
    return item && item->isVisible();
}

// The marker "<missing>" keeps a missing item apart from an item whose text is empty, so a failed
// compare tells which of the two happened.
QString textOf(QObject *root, const char *name)
{
    QQuickItem *item = child(root, name);
    return item ? item->property("text").toString() : QStringLiteral("<missing>");
}

// Counts by object name over the top-level windows. Hidden ones are in that list as well, so a
// second settings window is noticed even if it was created and never shown.
QList<QQuickWindow *> settingsWindows()
{
    QList<QQuickWindow *> found;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QLatin1String("assistantSettings"))
            found.append(qobject_cast<QQuickWindow *>(w));
    return found;
}

// Runs a fetch of the form against the server and waits for its end.
void fetchWith(AISettingsViewModel &vm, LocalHttpServer &server, const Response &response)
{
    // The reply has to be queued before the request starts.
    server.enqueue(response);
    vm.fetchModels();
    // fetchModels() must report the running fetch at once. Without this check the wait below would
    // also pass when no request was started. A failure here leaves the helper alone: the calling
    // test records it and runs on.
    QVERIFY(vm.fetching());
    QTRY_VERIFY(!vm.fetching());
}

} // namespace

// QtTest runs the private slots. A slot with a matching _data slot runs once per row, with init()
// and cleanup() around every row, so the rows share neither the server nor changed settings. The
// server is made anew each time, which lets tests compare its request count with small fixed
// numbers.
class TestAISettingsWindow : public QObject
{
    Q_OBJECT

    LocalHttpServer *server = nullptr;

private Q_SLOTS:
    // Runs once, before the first init(), so the fakes are in place when the first singleton is
    // touched.
    void initTestCase() { TestSandbox::installFakeServices(); }
    void init()
    {
        // Comes before the reset, so that no settings window left from an earlier test is alive
        // while the stored values change beneath it.
        AISettingsWindowController::shared().releaseWindow();
        TestSandbox::current()->reset();
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        // The on-device model is unavailable unless a test installs another fake; onDevice() does
        // so for its rows.
        installFakeOnDeviceModel(Availability::otherReason);
        server = new LocalHttpServer(this);
        AISettings &s = AISettings::shared();
        s.setAiEnabled(true);
        s.setProvider(AIProviderType::ollama);
        // Gives ollama its default model, llama3.1, which the row "the current model stays" in
        // fetchResults_data() relies on.
        s.applyProviderDefaults();
        // Has to follow the provider defaults, or the default address would take the place of the
        // test server's.
        s.setBaseURL(server->url("/v1"));
    }
    void cleanup()
    {
        // The window goes before the server, so no form is left that could still be fetching from
        // it.
        AISettingsWindowController::shared().releaseWindow();
        // The server is also a child of this object. Deleting it here takes it off the parent's
        // list, so it is not deleted a second time, and the next test starts with an empty queue
        // and no recorded requests.
        delete server;
        server = nullptr;
    }

    // One window for every request; closing only hides it, and the form's fetched list
    // and error text are still there when it comes back.
    void oneWindowKeptAcrossShows()
    {
        // Owns the engine the window is loaded with, so it must outlive the window; the release at
        // the end of the test sees to that.
        QmlHarness qml;
        AISettingsWindowController &controller = AISettingsWindowController::shared();
        // The shared controller needs the engine before the first show(), as that call creates the
        // window.
        controller.setEngine(&qml.engine());
        controller.show();
        QVERIFY2(controller.window(), qPrintable(qml.report()));
        // A QPointer becomes null when its window is destroyed. A new window at the same address
        // therefore could not pass for the old one in the compares below.
        QPointer<QQuickWindow> first = controller.window();
        controller.show();
        QCOMPARE(controller.window(), first.data());
        // The pointer compare shows which window the controller holds; the count shows that no
        // second one was left beside it.
        QCOMPARE(settingsWindows().size(), 1);
        QVERIFY(first->isVisible());

        // No minimise button; the content is 720 by 720 with corners of 22.
        QVERIFY(!(first->flags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(first->flags() & Qt::WindowCloseButtonHint);
        QCOMPARE(first->size(), QSize(720, 720));
        // Equal bounds keep the user from resizing the window.
        QCOMPARE(first->minimumSize(), first->maximumSize());
        QQuickItem *view = child(first, "assistantSettingsView");
        QVERIFY(view);
        // The view follows the window's size through the event loop, hence the wait.
        QTRY_COMPARE(view->size(), QSizeF(720, 720));
        QCOMPARE(first->title(), QStringLiteral("Assistant Settings"));

        AISettingsViewModel *vm = controller.viewModel();
        // Two fetches give the form both kinds of state to keep: the first fills the list with two
        // models, enough for the picker, and the second fails, which adds an error and leaves the
        // list in place.
        fetchWith(*vm, *server, Response::json(200, R"({"data":[{"id":"b"},{"id":"a"}]})"));
        fetchWith(*vm, *server, Response::text(503, "busy"));

        // Done closes (hides) the window.
        QMetaObject::invokeMethod(child(first, "doneButton"), "clicked");
        // Hidden but not destroyed: the compare after the next show() finds the same window.
        QVERIFY(!first->isVisible());
        controller.show();
        QCOMPARE(controller.window(), first.data());
        QVERIFY(first->isVisible());
        QCOMPARE(settingsWindows().size(), 1);
        // Needs the two models of the first fetch. A form built anew would have an empty list and
        // hide this row.
        QTRY_VERIFY(shown(first, "modelPickerRow"));
        // Made of the status and the plain text body of the reply: 503 and "busy".
        QCOMPARE(textOf(first, "fetchError"), QStringLiteral("HTTP 503: busy"));
        QVERIFY(shown(first, "fetchError"));

        // Another language rebuilds the form's texts; its state stays.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // The texts change through bindings while the window stays open, so the test waits for the
        // new one and does not reopen the form.
        QTRY_COMPARE(textOf(first, "title"), QStringLiteral("Assistent-Einstellungen"));
        QCOMPARE(first->title(), QStringLiteral("Assistent-Einstellungen"));
        QTRY_VERIFY(shown(first, "modelPickerRow"));
        QVERIFY(shown(first, "fetchError"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
        // The controller outlives this function and the engine does not. Without the release it
        // would hold a window whose engine is destroyed together with the harness.
        controller.releaseWindow();
    }

    // The key field for providers that need a key, else the "no key" label.
    void keyRow_data()
    {
        // The on-device provider is not among the rows, since its form has no connection section;
        // onDevice() covers it.
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<bool>("keyField");
        QTest::newRow("ollama") << AIProviderType::ollama << false;
        QTest::newRow("lmStudio") << AIProviderType::lmStudio << false;
        QTest::newRow("custom") << AIProviderType::custom << true;
        QTest::newRow("openAI") << AIProviderType::openAI << true;
        QTest::newRow("anthropic") << AIProviderType::anthropic << true;
    }
    void keyRow()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(bool, keyField);
        // Set before the view model exists, so the form's first state already belongs to this
        // provider.
        AISettings::shared().setProvider(provider);
        AISettingsViewModel vm;
        // Declared after vm and so destroyed first: the view must not outlive the object its
        // bindings read.
        QmlHarness qml;
        QQuickItem *view = qml.create("AISettingsView", {{"vm", QVariant::fromValue(&vm)}}, QSize(720, 720));
        QVERIFY2(view, qPrintable(qml.report()));
        qml.settle();
        QCOMPARE(shown(view, "keyRow"), keyField);
        // Together with the line above this demands exactly one of the two, never both and never
        // neither.
        QCOMPARE(shown(view, "noKeyLabel"), !keyField);
        QVERIFY(shown(view, "connectionSection"));
        QVERIFY(!shown(view, "onDeviceSection"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Picking a provider brings its own address, model and prices (its defaults the
    // first time); the fetched list stays. Showing the form applies nothing.
    void pickingAProviderBringsItsOwnSettings()
    {
        // These values belong to ollama, the provider set in init(), and differ from its defaults,
        // so their return later in the test cannot be mistaken for the defaults being applied
        // again.
        AISettings &s = AISettings::shared();
        s.setModel(QStringLiteral("my-own-model"));
        s.setInputPricePerMillion(1.25);
        AISettingsViewModel vm;
        QmlHarness qml;
        // The list contains the model in use, so the fetch leaves that model as it is.
        fetchWith(vm, *server, Response::json(200, R"({"data":[{"id":"my-own-model"},{"id":"other"}]})"));
        QQuickItem *view = qml.create("AISettingsView", {{"vm", QVariant::fromValue(&vm)}}, QSize(720, 720));
        QVERIFY2(view, qPrintable(qml.report()));
        qml.settle();
        // The view exists by now. Had creating it written a provider's defaults, address and model
        // would have changed.
        QCOMPARE(s.baseURL(), server->url("/v1"));
        QCOMPARE(s.model(), QStringLiteral("my-own-model"));

        const AIProviderType first = s.provider();
        // pickProvider() takes a position in AIProvider::allCases(), not the enum value.
        vm.pickProvider(AIProvider::allCases().indexOf(AIProviderType::lmStudio));
        QCOMPARE(s.provider(), AIProviderType::lmStudio);
        QCOMPARE(s.baseURL(), AIProvider::defaultBaseURL(AIProviderType::lmStudio));
        QCOMPARE(s.model(), AIProvider::defaultModel(AIProviderType::lmStudio));
        QCOMPARE(s.inputPricePerMillion(), 0.0); // LM Studio's own, not the last provider's
        // The list came from the first provider's server and is kept through the change; only a
        // fetch replaces it.
        QCOMPARE(vm.models(), (QStringList{"my-own-model", "other"}));
        // The price text carries no needless decimals: 0.0 reads as "0".
        QCOMPARE(vm.prices().value("inputMiss").toString(), QStringLiteral("0"));

        // The same provider again changes nothing.
        s.setModel(QStringLiteral("kept"));
        // If a repeated pick applied the defaults, "kept" would give way to the provider's default
        // model.
        vm.pickProvider(AIProvider::allCases().indexOf(AIProviderType::lmStudio));
        QCOMPARE(s.model(), QStringLiteral("kept"));

        // Back to the first provider: the address, model and price typed for it return.
        vm.pickProvider(AIProvider::allCases().indexOf(first));
        // The server's address was in use when the first provider was left, so it has to come back
        // in place of the default address.
        QCOMPARE(s.baseURL(), server->url("/v1"));
        QCOMPARE(s.model(), QStringLiteral("my-own-model"));
        QCOMPARE(s.inputPricePerMillion(), 1.25);
        vm.pickProvider(AIProvider::allCases().indexOf(AIProviderType::lmStudio));
        // The memory works in both directions: "kept" was typed for this provider before the
        // switch back and returns with it.
        QCOMPARE(s.model(), QStringLiteral("kept"));
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void fetchResults_data()
    {
        // The rows start from the model llama3.1. The columns are the reply, the model expected
        // afterwards, and whether a picker is offered.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("picker");
        // A list of one leaves nothing to choose, so its model is taken and the picker stays
        // hidden.
        QTest::newRow("one other model replaces it, no picker") << QByteArray(R"({"data":[{"id":"solo"}]})") << "solo" << false;
        // Here the list comes under "models" with "name" in place of "data" with "id". The reply
        // starts with zeta and yet beta is taken, so "first" refers to the order by name and not
        // to the order of the reply.
        QTest::newRow("two models: the first, and a picker")
            << QByteArray(R"({"models":[{"name":"zeta"},{"name":"beta"}]})") << "beta" << true;
        // llama3.1 is in the reply, so it stays even though "a" sorts before it.
        QTest::newRow("the current model stays") << QByteArray(R"({"data":[{"id":"a"},{"id":"llama3.1"}]})")
                                                  << "llama3.1" << true;
    }
    void fetchResults()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, model);
        QFETCH(bool, picker);
        AISettingsViewModel vm;
        // Created before the fetch, so that it also catches the signal for the start. Start and
        // end make at least two.
        QSignalSpy fetchChanged(&vm, &AISettingsViewModel::fetchChanged);
        fetchWith(vm, *server, Response::json(200, reply));
        QCOMPARE(AISettings::shared().model(), model);
        QCOMPARE(vm.modelPickerShown(), picker);
        // Ties the picker's selected position to the list: it must point at the model that is
        // stored.
        QCOMPARE(vm.modelIndex(), vm.models().indexOf(model));
        QVERIFY(!vm.hasFetchError());
        QVERIFY(fetchChanged.count() >= 2);
        // The request path is the base URL's own path, /v1, followed by /models.
        QCOMPARE(server->lastRequest().path, QByteArray("/v1/models"));
    }

    // A failed fetch keeps the earlier list and the model; the error shows under them.
    void failedFetchKeepsThePicker()
    {
        AISettingsViewModel vm;
        // llama3.1 is not in this list, so the model becomes x, the first entry.
        fetchWith(vm, *server, Response::json(200, R"({"data":[{"id":"x"},{"id":"y"}]})"));
        QCOMPARE(AISettings::shared().model(), QStringLiteral("x"));
        // This address is refused before a request goes out, which is why the server still counts
        // one request at the end of the test.
        AISettings::shared().setBaseURL(QStringLiteral("/"));
        vm.fetchModels();
        QTRY_VERIFY(!vm.fetching());
        QCOMPARE(vm.fetchError(), QStringLiteral("Base URL is not valid."));
        // Read in the language in use, also after a change of language.
        QSignalSpy changed(&vm, &AISettingsViewModel::fetchChanged);
        // The change must reach an error that is already showing, so the view model cannot keep it
        // as a finished English sentence.
        AppSettings::shared().setLanguage(QStringLiteral("de"));
        // The signal makes the bindings read the error again. One change of language gives one
        // signal.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vm.fetchError(), QStringLiteral("Die Basis-URL ist ungültig."));
        AppSettings::shared().setLanguage(QStringLiteral("en"));
        QCOMPARE(vm.models(), (QStringList{"x", "y"}));
        QVERIFY(vm.modelPickerShown());
        QCOMPARE(AISettings::shared().model(), QStringLiteral("x"));
        // The one request is the first, successful fetch.
        QCOMPARE(server->requests().size(), 1);
    }

    // A list that comes back after the user picked another provider is not applied.
    void lateListDoesNotOverwriteANewProvider()
    {
        AISettingsViewModel vm;
        // The reply stalls, so the fetch is still open when the provider changes.
        Response slow = Response::json(200, R"({"data":[{"id":"late-model"}]})");
        slow.mode = Response::Mode::stall;
        slow.sentBytes = 5;
        server->enqueue(slow);
        vm.fetchModels();
        // Waits until the request has reached the server; the switch then meets a request that is
        // really under way.
        QTRY_COMPARE(server->requests().size(), 1);
        QVERIFY(vm.fetching());
        vm.pickProvider(AIProvider::allCases().indexOf(AIProviderType::lmStudio));
        // Picking a provider ends the running fetch at once, without waiting for the network.
        QVERIFY(!vm.fetching());
        // Gives a late result the chance to arrive before the checks. Without it they might pass
        // merely because nothing had been delivered yet.
        QCoreApplication::processEvents();
        QCOMPARE(AISettings::shared().model(), AIProvider::defaultModel(AIProviderType::lmStudio));
        QVERIFY(vm.models().isEmpty());
        // A fetch given up because of the switch is not reported as a failure.
        QVERIFY(!vm.hasFetchError());
    }

    void typicalPrices_data()
    {
        // The three prices are in the order input, input hit, output, as typicalPrices() reads
        // them by position.
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QList<double>>("prices");
        QTest::newRow("anthropic") << AIProviderType::anthropic << QList<double>{3, 0.3, 15};
        QTest::newRow("ollama") << AIProviderType::ollama << QList<double>{0, 0, 0};
        QTest::newRow("custom") << AIProviderType::custom << QList<double>{0, 0, 0};
    }
    void typicalPrices()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(QList<double>, prices);
        AISettings &s = AISettings::shared();
        s.setProvider(provider);
        // Nine appears in none of the rows, so a price that was left alone fails the compare. This
        // matters most for the rows that expect zeros: the zeros have to be written.
        s.setInputPricePerMillion(9);
        s.setInputHitPricePerMillion(9);
        s.setOutputPricePerMillion(9);
        AISettingsViewModel vm;
        vm.applyTypicalPrices();
        QCOMPARE(s.inputPricePerMillion(), prices.at(0));
        QCOMPARE(s.inputHitPricePerMillion(), prices.at(1));
        QCOMPARE(s.outputPricePerMillion(), prices.at(2));
        // The label carries the provider's raw value; its English words rely on the language set
        // in init().
        QCOMPARE(vm.typicalLabel(), "Use typical prices for " + AIProvider::rawValue(provider));
    }

    // Price fields read and write in the language's number format; text that is no
    // finite number is not stored.
    void priceText_data()
    {
        // For rejected text "stored" is 2.0, the price that priceText() sets before typing.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::newRow("English") << "en" << "0.5" << 0.5;
        // In German the comma is the decimal sign, so "0,25" is a quarter and not twenty-five.
        QTest::newRow("German comma") << "de" << "0,25" << 0.25;
        QTest::newRow("not a number") << "en" << "cheap" << 2.0;
        // Number parsers commonly accept "inf", so the refusal needs a check of its own for finite
        // values.
        QTest::newRow("infinite") << "en" << "inf" << 2.0;
        // A negative price is stored as typed: this field limits the form of the text, not the
        // range.
        QTest::newRow("no range here") << "en" << "-1" << -1.0;
    }
    void priceText()
    {
        QFETCH(QString, language);
        QFETCH(QString, typed);
        QFETCH(double, stored);
        AppSettings::shared().setLanguage(language);
        AISettings::shared().setOutputPricePerMillion(2);
        AISettingsViewModel vm;
        // "output" names the price, here and as a key in vm.prices().
        vm.setPriceText(QStringLiteral("output"), typed);
        QCOMPARE(AISettings::shared().outputPricePerMillion(), stored);
        // Checks the way back in the German row: 0.25 reads as "0,25". The value is exact in
        // binary, so comparing with == is dependable here.
        if (stored == 0.25)
            QCOMPARE(vm.prices().value("output").toString(), QStringLiteral("0,25"));
    }

    // The cost line: the symbol right before the amount with four decimals; token
    // totals without grouping.
    void usageAndCost()
    {
        AISettings &s = AISettings::shared();
        s.setCurrency(QStringLiteral("€"));
        s.setInputPricePerMillion(1);
        s.setInputHitPricePerMillion(0);
        s.setOutputPricePerMillion(0);
        // With one unit per million and the other two prices at zero, the cost is 862500 / 1000000
        // * 1 = 0.8625. The output tokens add nothing to it.
        s.setTotalInputTokens(862500);
        s.setTotalOutputTokens(12345);
        AISettingsViewModel vm;
        QCOMPARE(vm.costLine(), QStringLiteral("Cost: €0.8625"));
        QCOMPARE(vm.usageLine(), QStringLiteral("In 862500 · Out 12345 tokens"));
        QmlHarness qml;
        QQuickItem *view = qml.create("AISettingsView", {{"vm", QVariant::fromValue(&vm)}}, QSize(720, 720));
        QVERIFY2(view, qPrintable(qml.report()));
        QCOMPARE(textOf(view, "costLine"), QStringLiteral("Cost: €0.8625"));
        // Listens on the view model while the shared settings are changed directly: a change made
        // elsewhere must reach an open form.
        QSignalSpy store(&vm, &AISettingsViewModel::storeChanged);
        s.setTotalOutputTokens(1);
        QVERIFY(store.count() > 0);
        // Read without a wait, because the binding is evaluated as soon as the signal is emitted.
        QCOMPARE(textOf(view, "usageLine"), QStringLiteral("In 862500 · Out 1 tokens"));
    }

    // The on-device rows and the free section's card, with the model unavailable (as it
    // always is here) and available.
    void onDevice_data()
    {
        // "present" says whether the system has such a model, "availability" whether it can be
        // used now. "status" is compared only in rows where the model is offered.
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<Availability>("availability");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("selectedLabel");
        QTest::addColumn<bool>("useButton");
        const QString unavailable = QStringLiteral("Unavailable: The on-device model is unavailable.");
        // The provider is already in use, so the form shows the "selected" label and no button,
        // whatever the model's state.
        QTest::newRow("apple, unavailable") << AIProviderType::apple << Availability::otherReason << true << unavailable << true
                                            << false;
        QTest::newRow("other provider, unavailable") << AIProviderType::openAI << Availability::otherReason << true << unavailable
                                                     << false << false;
        // The button needs both: a model that can be used and another provider currently chosen.
        QTest::newRow("other provider, available") << AIProviderType::openAI << Availability::available << true
                                                   << QStringLiteral("Ready — runs on this computer") << false << true;
        // A system with no such model: nothing about it is offered, unless it is the
        // stored choice (then the user sees why it does not answer).
        QTest::newRow("no model here") << AIProviderType::openAI << Availability::otherReason << false << QString() << false
                                       << false;
        QTest::newRow("no model here, stored choice") << AIProviderType::apple << Availability::otherReason << false << unavailable
                                                      << true << false;
    }
    void onDevice()
    {
        QFETCH(AIProviderType, provider);
        QFETCH(Availability, availability);
        QFETCH(QString, status);
        QFETCH(bool, selectedLabel);
        QFETCH(bool, present);
        QFETCH(bool, useButton);
        // Takes the place of the fake from init() and must come before the view model, which then
        // starts with the row's values.
        installFakeOnDeviceModel(availability).present = present;
        AISettings::shared().setProvider(provider);
        AISettingsViewModel vm;
        QmlHarness qml;
        QQuickItem *view = qml.create("AISettingsView", {{"vm", QVariant::fromValue(&vm)}}, QSize(720, 720));
        QVERIFY2(view, qPrintable(qml.report()));
        qml.settle();
        // The on-device section stands in for the connection section and the usage row: one side
        // is visible, the other hidden.
        const bool apple = provider == AIProviderType::apple;
        QCOMPARE(shown(view, "onDeviceSection"), apple);
        QCOMPARE(shown(view, "connectionSection"), !apple);
        QCOMPARE(shown(view, "usageRow"), !apple);
        if (apple)
            QCOMPARE(textOf(view, "onDeviceStatus"), status);
        // False just for openAI on a system without the model. With apple as the stored choice it
        // is true even though present is false.
        const bool offered = present || apple;
        QCOMPARE(shown(view, "freeOnDevice"), offered);
        QCOMPARE(vm.providerNames().contains(AIProvider::rawValue(AIProviderType::apple)), offered);
        // providerIndex() counts in the list as shown. When the on-device entry is left out, the
        // index must still lead to the chosen provider's name.
        QCOMPARE(vm.providerNames().at(vm.providerIndex()), AIProvider::rawValue(provider));
        if (offered)
            QCOMPARE(textOf(view, "freeOnDeviceStatus"), status);
        QCOMPARE(shown(view, "onDeviceSelected"), selectedLabel);
        QCOMPARE(shown(view, "useOnDevice"), useButton);
        // No energy line before a metered answer in this run.
        QVERIFY(!shown(view, "energyRows"));
        if (useButton) {
            // Raises the signal directly, so the button's place in the scrolled form does not
            // matter.
            QMetaObject::invokeMethod(child(view, "useOnDevice"), "clicked");
            QCOMPARE(AISettings::shared().provider(), AIProviderType::apple);
            // The button works like a pick from the list: it brings the provider's own model too,
            // not just the provider.
            QCOMPARE(AISettings::shared().model(), AIProvider::defaultModel(AIProviderType::apple));
        }
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // While the assistant is off the form is disabled, but its switch still turns it on.
    void switchedOff()
    {
        // Switched off before the view is made, so the form has to start disabled.
        AISettings::shared().setAiEnabled(false);
        AISettingsViewModel vm;
        QmlHarness qml;
        QQuickItem *view = qml.create("AISettingsView", {{"vm", QVariant::fromValue(&vm)}}, QSize(720, 720));
        QVERIFY2(view, qPrintable(qml.report()));
        // isEnabled() is the effective state, so a field is disabled through its parent as well.
        // The null check comes first and names the item if it cannot be found.
        for (const char *name : {"providerPicker", "baseURLField", "modelField", "fetchButton", "typicalButton", "price.output"}) {
            QVERIFY2(child(view, name), name);
            QVERIFY2(!child(view, name)->isEnabled(), name);
        }
        // The switch and the Done button must stay outside the disabled part, or the user could
        // neither turn the assistant on nor leave the form by its own button.
        QVERIFY(child(view, "enableSwitch")->isEnabled());
        QVERIFY(child(view, "doneButton")->isEnabled());
        // Setting "checked" from code does not raise "toggled", the signal for a user's action, so
        // the next line raises it by hand.
        child(view, "enableSwitch")->setProperty("checked", true);
        QMetaObject::invokeMethod(child(view, "enableSwitch"), "toggled");
        QVERIFY(AISettings::shared().aiEnabled());
        QVERIFY(child(view, "providerPicker")->isEnabled());
        qml.settle(200); // the switch's slide ends before the view goes
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    // Key pages open only as https pages, through the desktop.
    void keyPagesOpenOnlyHttps()
    {
        AISettingsViewModel vm;
        // Each entry is a map with a name and a url, as the QML side receives it.
        const QVariantList pages = vm.keyPages();
        QCOMPARE(pages.size(), 3);
        QCOMPARE(pages.at(0).toMap().value("name").toString(), QStringLiteral("Google Gemini"));
        for (const QVariant &page : pages)
            QVERIFY(page.toMap().value("url").toString().startsWith("https://"));
        QVERIFY(pages.at(0).toMap().value("url").toString().endsWith("/app/apikey"));
        // The result says whether the page was opened. An address from the list itself has to be
        // accepted.
        QVERIFY(vm.openKeyPage(pages.at(1).toMap().value("url").toString()));
        QVERIFY(!vm.openKeyPage(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!vm.openKeyPage(QStringLiteral("http://console.groq.com/keys")));
        // One accepted call, two refused: the desktop was asked once, so a refusal stops before
        // the desktop service is reached.
        QCOMPARE(fake<FakeDesktopServices>().opened.size(), 1);
        QCOMPARE(fake<FakeDesktopServices>().opened.first().path(), QStringLiteral("/keys"));
    }

    void screenshots_data()
    {
        // "name" ends up in the picture's file name, and the prefix "end" also tells screenshots()
        // to scroll down first.
        QTest::addColumn<QString>("theme");
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("name");
        QTest::newRow("light, cloud") << "Light" << AIProviderType::openAI << "cloud-light";
        QTest::newRow("dark, cloud") << "Dark" << AIProviderType::openAI << "cloud-dark";
        QTest::newRow("light, on-device") << "Light" << AIProviderType::apple << "ondevice-light";
        QTest::newRow("dark, local") << "Dark" << AIProviderType::ollama << "local-dark";
        QTest::newRow("light, scrolled to the end") << "Light" << AIProviderType::openAI << "end-light";
    }
    void screenshots()
    {
        QFETCH(QString, theme);
        QFETCH(AIProviderType, provider);
        QFETCH(QString, name);
        AppSettings::shared().setThemeRaw(theme);
        AISettings &s = AISettings::shared();
        s.setProvider(provider);
        // Applied after the provider is set, since defaults and typical prices depend on it. All
        // values are fixed, so the pictures stay comparable between runs.
        s.applyProviderDefaults();
        s.applyTypicalPrices();
        s.setCurrency(QStringLiteral("$"));
        s.setTotalInputTokens(48210);
        s.setTotalOutputTokens(9120);
        s.setApiKey(QStringLiteral("sk-demo-key"));
        AISettingsViewModel vm;
        QmlHarness qml;
        // As the window shows it: the form over the window's own fill.
        QQuickItem *view = qml.createFromSource(
            "import QtQuick\nimport Brinmoor\nRectangle { id: r; required property AISettingsViewModel vm\n"
            " width: 720; height: 720; color: Theme.windowColor\n"
            " AISettingsView { anchors.fill: parent; vm: r.vm } }\n",
            {{"vm", QVariant::fromValue(&vm)}}, QSize(720, 720));
        QVERIFY2(view, qPrintable(qml.report()));
        qml.settle();
        if (name.startsWith("end")) {
            QQuickItem *form = child(view, "form");
            // The lowest scroll position is the content height less the visible height: content
            // 1000 high in a form 720 high would give 280.
            form->setProperty("contentY", form->property("contentHeight").toDouble() - form->height());
            // The rows at the new position need time to be laid out before the picture is taken.
            qml.settle();
        }
        qml.screenshot(view, "ai-settings-" + name);
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc code has to be included here, after
// the class.
BRINMOOR_TEST_MAIN(TestAISettingsWindow)
#include "tst_ai_settings_window.moc"
