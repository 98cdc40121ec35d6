#pragma once

#include <QObject>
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
    void shutdown();
    AppDelegate *delegate() const { return m_delegate.get(); }

private:
    QQmlApplicationEngine &m_engine;
    std::unique_ptr<AppDelegate> m_delegate;
    bool m_shutDown = false;
};
