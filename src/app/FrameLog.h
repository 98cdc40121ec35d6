#pragma once

#include <QElapsedTimer>
#include <QObject>

class QQuickWindow;

// For the benchmarks: with BRINMOOR_FRAME_LOG set, every frame a window of the program
// shows is written to standard error as "frame <window> <n> <ms since start>", so that a
// script can count the frames of an idle window and time the start to the first frame.
// Nothing is watched without the variable.
class FrameLog : public QObject
{
    Q_OBJECT
public:
    // Starts logging when the variable is set (the times count from this call).
    static void installIfAsked();
    static bool asked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FrameLog();
    void follow(QQuickWindow *window);
    QElapsedTimer m_clock;
};
