#include "app/LaunchSequence.h"

#include "app/AppDelegate.h"
#include "app/AppShell.h"
#include "app/FrameLog.h"
#include "app/ModuleRegistration.h"
#include "assistant/EnergyMeter.h"
#include "monitor/FanController.h"
#include "platform/LoginItemService.h"
#include "platform/SystemPower.h"
#include "settings/AppSettings.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>

LaunchSequence::LaunchSequence(QQmlApplicationEngine &engine)
    : m_engine(engine)
{
}

LaunchSequence::~LaunchSequence() = default;

void LaunchSequence::run()
{
    // The settings store is read once, at start.
    AppSettings::shared();
    FrameLog::mark("settings");
    AppShell::shared().setEngine(&m_engine);
    // The module screens' view models, made by each main window when first shown.
    registerModuleViewModels();
    FrameLog::mark("modules-registered");
    // On-device answers are metered against the machine's power draw and its idle level.
    EnergyMeter::setPowerSource([] { return SystemPower::shared().readWatts(); });
    EnergyMeter::setIdleReadingsSource([] {
        FanController &fans = FanController::shared();
        fans.startMonitoring();
        return fans.idlePower();
    });

    // The delegate exists before the windows, as the application object's adaptor does.
    m_delegate = std::make_unique<AppDelegate>(&m_engine);
    FrameLog::mark("delegate");

    // The program decides itself when closing its last window ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    connect(qGuiApp, &QGuiApplication::lastWindowClosed, this, [this] {
        if (m_delegate && m_delegate->applicationShouldTerminateAfterLastWindowClosed())
            QCoreApplication::quit();
    });
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, &LaunchSequence::shutdown);

    // The start-at-login entry follows the program when its installation moved.
    if (LoginItemService::shared().repairIfMoved())
        qInfo("start at login: the entry now starts %s", qPrintable(QCoreApplication::applicationFilePath()));

    FrameLog::mark("login-item");
    const QUrl mainWindow(QStringLiteral("qrc:/qt/qml/Brinmoor/MainWindow.qml"));
    if (m_beforeMainWindow) {
        // Reading and compiling the window's QML makes no window: the step (the renderer
        // probe's answer) may still be on its way meanwhile. The engine keeps what was
        // compiled for the load below.
        QQmlComponent compiled(&m_engine, mainWindow);
        FrameLog::mark("main-window-compiled");
        // So is building the window's content, when the step will wait: items need a
        // window only to be drawn, and the window takes this content when it shows. (Content
        // built outside the window takes some more work once inside it: with nothing to
        // wait for, the window builds its content itself.)
        if (m_contentBeforeWindow) {
            buildStartContent();
            FrameLog::mark("main-content-built");
        }
        m_beforeMainWindow();
        FrameLog::mark("before-main-window");
    }
    m_engine.load(mainWindow);
    // Content the window did not take (it failed to load) goes now.
    AppShell::shared().dropStartContent();
    FrameLog::mark("main-window-loaded");
    m_delegate->applicationDidFinishLaunching();
    FrameLog::mark("did-finish-launching");
}

void LaunchSequence::buildStartContent()
{
    const QUrl url = AppShell::viewUrl(QStringLiteral("ContentView"));
    if (url.isEmpty())
        return;
    QQmlComponent view(&m_engine, url);
    QObject *built = view.create();
    if (!built) {
        // The window builds its content itself and reports what fails.
        qWarning("main window content: %s", qPrintable(view.errorString()));
        return;
    }
    if (auto *item = qobject_cast<QQuickItem *>(built))
        AppShell::shared().setStartContent(item);
    else
        delete built;
}

void LaunchSequence::shutdown()
{
    if (m_shutDown || !m_delegate)
        return;
    m_shutDown = true;
    m_delegate->applicationWillTerminate();
    AppShell::shared().releaseWindows();
}
