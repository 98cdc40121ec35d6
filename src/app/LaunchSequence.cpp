#include "app/LaunchSequence.h"

#include "app/AppDelegate.h"
#include "app/AppShell.h"
#include "app/ModuleRegistration.h"
#include "assistant/EnergyMeter.h"
#include "monitor/FanController.h"
#include "platform/LoginItemService.h"
#include "platform/SystemPower.h"
#include "settings/AppSettings.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

LaunchSequence::LaunchSequence(QQmlApplicationEngine &engine)
    : m_engine(engine)
{
}

LaunchSequence::~LaunchSequence() = default;

void LaunchSequence::run()
{
    // The settings store is read once, at start.
    AppSettings::shared();
    AppShell::shared().setEngine(&m_engine);
    // The module screens' view models, made by each main window when first shown.
    registerModuleViewModels();
    // On-device answers are metered against the machine's power draw and its idle level.
    EnergyMeter::setPowerSource([] { return SystemPower::shared().readWatts(); });
    EnergyMeter::setIdleReadingsSource([] {
        FanController &fans = FanController::shared();
        fans.startMonitoring();
        return fans.idlePower();
    });

    // The delegate exists before the windows, as the application object's adaptor does.
    m_delegate = std::make_unique<AppDelegate>(&m_engine);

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

    m_engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Brinmoor/MainWindow.qml")));
    m_delegate->applicationDidFinishLaunching();
}

void LaunchSequence::shutdown()
{
    if (m_shutDown || !m_delegate)
        return;
    m_shutDown = true;
    m_delegate->applicationWillTerminate();
    AppShell::shared().releaseWindows();
}
