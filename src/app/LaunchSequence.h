#pragma once

#include <QObject>

class QQmlApplicationEngine;

// What the program does once it has started, in order, and what it does on quit.
// Each step calls its subsystem's entry point.
class LaunchSequence : public QObject
{
    Q_OBJECT
public:
    explicit LaunchSequence(QQmlApplicationEngine &engine);
    void run();
    void shutdown();

private:
    QQmlApplicationEngine &m_engine;
};
