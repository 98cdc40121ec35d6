#pragma once

#include <QObject>
#include <functional>
#include <memory>

class AppDelegate;
class QQmlApplicationEngine;

// What the program does once it has started, in order, and what it does on quit: it
// builds the main window, lets the application delegate run the launch sequence, and
// wires the two termination questions.
class LaunchSequence : public QObject
{
    Q_OBJECT
public:
    explicit LaunchSequence(QQmlApplicationEngine &engine);
    ~LaunchSequence() override;
    void run();
    // Runs just before the main window is made, once its QML has been read and compiled
    // (the scene graph must be chosen before the first Qt Quick window exists).
    void setBeforeMainWindow(std::function<void()> step) { m_beforeMainWindow = std::move(step); }
    // Whether that step waits (for a child process): the window's content is then built
    // before it, meanwhile, and the window takes it when it shows.
    void setContentBeforeWindow(bool early) { m_contentBeforeWindow = early; }
    void shutdown();
    AppDelegate *delegate() const { return m_delegate.get(); }

private:
    // Builds the main window's content before the window (see AppShell::setStartContent).
    void buildStartContent();
    QQmlApplicationEngine &m_engine;
    std::unique_ptr<AppDelegate> m_delegate;
    std::function<void()> m_beforeMainWindow;
    bool m_contentBeforeWindow = false;
    bool m_shutDown = false;
};
