#include "app/Application.h"

#include "app/FrameLog.h"
#include "app/LaunchSequence.h"
#include "app/SingleInstance.h"
#include "platform/DisplayPlatformChoice.h"
#include "platform/SceneGraphChoice.h"

#include <QApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTimer>

void setupQmlEngine(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

int runBrinmoor(int argc, char *argv[])
{
    FrameLog::sinceStart();
    QApplication::setApplicationName(QStringLiteral("Brinmoor"));
    QApplication::setOrganizationDomain(QStringLiteral("tarvelinstudio.com"));
    QApplication::setApplicationVersion(QStringLiteral(BRINMOOR_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("com.tarvelinstudio.Brinmoor"));
    // Before anything opens the display (the renderer probe's child included).
    DisplayPlatformChoice::applyAtStart();
    // An OpenGL that rasterizes on the processor is slower than Qt Quick's own software
    // scene graph. The probe forks while the program has one thread, before the
    // application object, and is answered before the first Qt Quick window; its answer
    // is remembered per driver, so later starts skip it.
    const std::unique_ptr<SceneGraphChoice::StartProbe> rendererProbe = SceneGraphChoice::startProbe(argc, argv);
    FrameLog::mark("probe-started");
    QApplication app(argc, argv);
    FrameLog::mark("application");
    // One copy per session: a later start hands its command line to the first and ends.
    SingleInstance instance;
    if (!instance.start(app.arguments().mid(1)))
        return 0;
    FrameLog::mark("single-instance");
    FrameLog::installIfAsked();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/brinmoor/app/assets/AppIcon.svg")));

    QQmlApplicationEngine engine;
    setupQmlEngine(engine);
    FrameLog::mark("engine");

    LaunchSequence launch(engine);
    // The probe's child works on while the launch sequence runs and the main window's
    // QML is compiled and its content built; its answer is awaited only before the
    // window is made.
    launch.setBeforeMainWindow([&rendererProbe] {
        SceneGraphChoice::applyAtStart(rendererProbe.get());
        FrameLog::mark("scene-graph-chosen");
    });
    launch.setContentBeforeWindow(rendererProbe && rendererProbe->child);
    launch.run();
    instance.applyOwnRequest();
    FrameLog::mark("launched");

    // For a smoke test of start and quit: BRINMOOR_QUIT_AFTER_MS ends the program.
    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("BRINMOOR_QUIT_AFTER_MS", &ok);
    if (ok && quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, &QCoreApplication::quit);

    const int code = app.exec();
    launch.shutdown();
    return code;
}
