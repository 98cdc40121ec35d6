/*
 * Builds the assistant settings window from QML on the first show() and brings the same one
 * forward later. The window gets its view model as the initial property vm, and releaseWindow()
 * frees both, window first. show() needs an engine, given by setEngine() or, when none is set, by
 * the QML singleton's create(). The members are QPointers, so an object deleted elsewhere reads as
 * null and is built again when next needed.
 */
#include "assistant/AISettingsWindowController.h"

#include "assistant/AISettingsViewModel.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>

AISettingsWindowController &AISettingsWindowController::shared()
{
    static AISettingsWindowController *controller = new AISettingsWindowController();
    return *controller;
}

AISettingsWindowController *AISettingsWindowController::create(QQmlEngine *engine, QJSEngine *)
{
    AISettingsWindowController *controller = &shared();
    if (!controller->m_engine)
        controller->m_engine = engine;
    // By default the engine owns what a singleton factory returns and would delete it while
    // shared() still hands it out.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

void AISettingsWindowController::setEngine(QQmlEngine *engine)
{
    // The window depends on the engine that built it, so another engine drops the window; setting
    // the same one again keeps it.
    if (m_engine != engine)
        releaseWindow();
    m_engine = engine;
}

AISettingsViewModel *AISettingsWindowController::viewModel()
{
    if (!m_viewModel) {
        m_viewModel = new AISettingsViewModel(this);
        QQmlEngine::setObjectOwnership(m_viewModel, QQmlEngine::CppOwnership);
    }
    return m_viewModel;
}

void AISettingsWindowController::show()
{
    if (!m_window) {
        if (!m_engine) {
            qWarning("AISettingsWindowController: no engine to build the assistant settings window");
            return;
        }
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Brinmoor/AISettingsWindow.qml")));
        QObject *object = component.createWithInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(viewModel())}});
        m_window = qobject_cast<QQuickWindow *>(object);
        if (!m_window) {
            qWarning("AISettingsWindowController: the assistant settings window could not be built: %s",
                     qPrintable(component.errorString()));
            // Null when creation failed, otherwise a root that is no QQuickWindow; m_window stays
            // null, so the next show() tries again.
            delete object;
            return;
        }
        QQmlEngine::setObjectOwnership(m_window, QQmlEngine::CppOwnership);
        // Centred on the screen the user works on.
        QScreen *screen = QGuiApplication::primaryScreen();
        if (QWindow *focus = QGuiApplication::focusWindow())
            screen = focus->screen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // Example: on a 1920 x 1080 area at the origin the centre is (959, 539), so a 600 x
            // 400 window goes to (659, 339).
            m_window->setPosition(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2));
        }
    }
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void AISettingsWindowController::releaseWindow()
{
    delete m_window.data();
    // The form's own state lives as long as its window.
    delete m_viewModel.data();
}
