#pragma once

#include <QElapsedTimer>
#include <QObject>

class QQuickWindow;

// For the benchmarks: with BRINMOOR_FRAME_LOG set, every frame a window of the program
// shows is written to standard error as "frame <window> <n> <ms since start>", so that a
// script can count the frames of an idle window and time the start to the first frame;
// the steps of the start are written as "mark <step> <ms since start> <processor ms>"
// (the processor time of the whole process, its threads and the time before main()
// included), so that a slow start shows where its time went. The times count from the
// start of main().
// Nothing is watched or written without the variable.
class FrameLog : public QObject
{
    Q_OBJECT
public:
    // Starts logging when the variable is set (the times count from this call).
    static void installIfAsked();
    static bool asked();
    // The clock the times count from; the first call starts it (main() calls it first).
    static qint64 sinceStart();
    // Writes "mark <step> <ms> <processor ms>" when asked.
    static void mark(const char *step);
    // The processor time the process has used, in milliseconds.
    static qint64 processorTime();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FrameLog();
    void follow(QQuickWindow *window);
};
