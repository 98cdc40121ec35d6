#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class AISettingsViewModel;
#include <QQuickWindow>

// The one owner of the assistant settings window. Every screen that offers the settings
// asks it to `show()`: the first request builds the window, later ones bring the same
// window forward with its form as it was left. Closing the window only hides it.
class AISettingsWindowController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static AISettingsWindowController &shared();
    static AISettingsWindowController *create(QQmlEngine *engine, QJSEngine *);

    // The engine that builds the window (the application's; tests pass their own).
    void setEngine(QQmlEngine *engine);

    // Opens the window, or raises and activates the one that exists.
    Q_INVOKABLE void show();

    QQuickWindow *window() const { return m_window; }
    AISettingsViewModel *viewModel();
    // Deletes the window and its form's state before the engine goes (on quit; tests).
    void releaseWindow();

private:
    AISettingsWindowController() = default;

    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<AISettingsViewModel> m_viewModel;
};
