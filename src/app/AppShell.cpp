/*
 * Gives QML and the C++ side one shared object that finds and raises the main window, builds the
 * settings window on demand and passes module, palette and quit requests on. Building needs an
 * engine, which comes from setEngine() or else from the QML engine that asks for the singleton;
 * without one openSettings() does nothing. Content built early is parked by setStartContent() and
 * leaves once, through takeStartContent() or dropStartContent(). The settings window sits in a
 * QPointer, so after a deletion the next request builds a new one.
 */
#include "app/AppShell.h"

#include "navigation/Module.h"
#include "navigation/AppRouter.h"
#include "app/PanelPlacement.h"
#include "assistant/AISettingsWindowController.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QScreen>

AppShell &AppShell::shared()
{
    static AppShell *shell = new AppShell();
    return *shell;
}

AppShell *AppShell::create(QQmlEngine *engine, QJSEngine *)
{
    AppShell *shell = &shared();
    // An engine given earlier through setEngine() is kept.
    if (!shell->m_engine)
        shell->m_engine = engine;
    // A QML engine deletes a singleton it owns when it goes, which would leave shared() with a
    // dangling pointer.
    QQmlEngine::setObjectOwnership(shell, QQmlEngine::CppOwnership);
    return shell;
}

QStringList AppShell::goModules()
{
    static const QStringList modules = [] {
        QStringList raws;
        for (Module m : Modules::sidebarModules())
            raws.append(Modules::rawValue(m));
        return raws;
    }();
    return modules;
}

QUrl AppShell::viewUrl(const QString &typeName)
{
    const QString path = QStringLiteral("/qt/qml/Brinmoor/") + typeName + QStringLiteral(".qml");
    // QFile reads resources under ":/" while QML wants "qrc:/", so one path gets two prefixes:
    // "Foo" is looked up as ":/qt/qml/Brinmoor/Foo.qml" and returned as
    // "qrc:/qt/qml/Brinmoor/Foo.qml".
    if (!QFile::exists(QLatin1Char(':') + path))
        return {};
    return QUrl(QStringLiteral("qrc:") + path);
}

QWindow *AppShell::mainWindow()
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->objectName().contains(QLatin1String("main")))
            return w;
    }
    return nullptr;
}

void AppShell::openMainWindow()
{
    QWindow *main = mainWindow();
    if (!main)
        return;
    // Only the minimized bit is cleared, so a window that was also maximized comes back maximized.
    if (main->windowStates() & Qt::WindowMinimized)
        main->setWindowStates(main->windowStates() & ~Qt::WindowMinimized);
    main->show();
    main->raise();
    main->requestActivate();
}

void AppShell::setEngine(QQmlEngine *engine)
{
    m_engine = engine;
    AISettingsWindowController::shared().setEngine(engine);
}

void AppShell::openAssistantSettings()
{
    AISettingsWindowController::shared().show();
}

void AppShell::openSettings()
{
    if (!m_settings && m_engine) {
        QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Brinmoor/SettingsWindow.qml")));
        QObject *object = component.create();
        m_settings = qobject_cast<QQuickWindow *>(object);
        if (!m_settings) {
            qWarning("AppShell: the settings window could not be built: %s", qPrintable(component.errorString()));
            // The root may exist without being a QQuickWindow, so it is deleted here; m_settings
            // stays null and the next request tries again.
            delete object;
            return;
        }
        QQmlEngine::setObjectOwnership(m_settings, QQmlEngine::CppOwnership);
    }
    if (!m_settings)
        return;
    // A window already open keeps the place the user gave it.
    if (!m_settings->isVisible())
        placeInside(m_settings);
    m_settings->show();
    m_settings->raise();
    m_settings->requestActivate();
}

void AppShell::placeInside(QWindow *window)
{
    // Placed by the program, not the window manager, which may open it partly off screen.
    QWindow *main = mainWindow();
    QScreen *screen = main && main->isVisible() ? main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint preferred = main && main->isVisible() ? main->geometry().center() : screen->availableGeometry().center();
    // Room for the window manager's frame around the content.
    const QMargins frame = window->frameMargins().isNull() ? QMargins(4, 30, 4, 4) : window->frameMargins();
    // With the fallback margins a 600x400 window counts as 608x434. The result is a position for
    // the frame, hence setFramePosition() below.
    const QSize outer = window->size().grownBy(frame);
    const QPoint at = PanelPlacement::windowPositionInside(outer, screen->availableGeometry(), preferred);
    window->setFramePosition(at);
}

void AppShell::quit()
{
    QCoreApplication::quit();
}

void AppShell::goTo(int position)
{
    const QStringList modules = goModules();
    // Positions start at 1, so 1 reads index 0; anything outside the list is ignored.
    if (position < 1 || position > modules.size())
        return;
    AppRouter::shared().setRequestedModuleRaw(modules.at(position - 1));
}

void AppShell::showCommandPalette()
{
    AppRouter::shared().setShowPalette(true);
}

void AppShell::setStartContent(QQuickItem *content)
{
    dropStartContent();
    m_startContent = content;
}

QQuickItem *AppShell::takeStartContent(QQuickItem *host)
{
    QQuickItem *content = m_startContent.data();
    // Cleared before the hand-over, so a second call returns null.
    m_startContent.clear();
    if (!content)
        return nullptr;
    if (!host) {
        delete content;
        return nullptr;
    }
    // Two separate links: the QObject parent owns the item, the parent item puts it into the
    // host's scene.
    content->setParent(host);
    content->setParentItem(host);
    // The host drops it with destroy() when the window hides, as a loader drops its item.
    QQmlEngine::setObjectOwnership(content, QQmlEngine::JavaScriptOwnership);
    return content;
}

void AppShell::dropStartContent()
{
    delete m_startContent.data();
    m_startContent.clear();
}

void AppShell::releaseWindows()
{
    dropStartContent();
    // Deleting through the QPointer also nulls it, and deleting null is harmless when settings
    // were never opened.
    delete m_settings.data();
    AISettingsWindowController::shared().releaseWindow();
}
