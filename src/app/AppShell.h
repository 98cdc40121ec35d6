#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include <QQuickItem>
#include <QQuickWindow>
class QWindow;

// The application's windows and commands as QML and the status item reach them: the
// main window (opened again = brought forward), the settings window, the Go menu's
// modules and where a view of a later part of the program can be found.
class AppShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QStringList goModules READ goModules CONSTANT)

public:
    static AppShell &shared();
    static AppShell *create(QQmlEngine *, QJSEngine *);

    // The engine that builds the settings window.
    void setEngine(QQmlEngine *engine);

    // The raw values of the modules that Ctrl+1 to Ctrl+9 and the Go menu request: the
    // first nine modules of the sidebar's groups in sidebar order.
    static QStringList goModules();

    // The URL of a view of the program's QML module when the program has it, else empty
    // (the hosts then show an empty view).
    Q_INVOKABLE static QUrl viewUrl(const QString &typeName);

    // The main window: the first top-level window whose object name contains "main".
    static QWindow *mainWindow();
    Q_INVOKABLE void openMainWindow();
    Q_INVOKABLE void openSettings();
    // The assistant settings window (one window, raised again on every request).
    Q_INVOKABLE void openAssistantSettings();
    Q_INVOKABLE void quit();
    // Ctrl+<position>: requests the module at that place of the Go menu (1 to 9).
    Q_INVOKABLE void goTo(int position);
    Q_INVOKABLE void showCommandPalette();

    // The main window's content built before the window exists: the start builds it
    // while it waits for the choice of scene graph (items need no window until they are
    // shown). The window takes it when it first shows; whatever is not taken by then is
    // dropped with dropStartContent().
    void setStartContent(QQuickItem *content);
    // Hands the content built at start to `host`, which owns and shows it from then on;
    // null when there is none (the window then builds its content itself). Once.
    Q_INVOKABLE QQuickItem *takeStartContent(QQuickItem *host);
    void dropStartContent();

    QQuickWindow *settingsWindow() const { return m_settings; }
    // Deletes the windows built here, before their engine goes (on quit).
    void releaseWindows();

private:
    AppShell() = default;
    // Moves a window that is about to open wholly onto the screen of the main window.
    static void placeInside(QWindow *window);
    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_settings;
    QPointer<QQuickItem> m_startContent;
};
