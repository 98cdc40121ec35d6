/*
 * Prints timing lines to stderr when BRINMOOR_FRAME_LOG is not empty: one per marked step and one
 * per frame of each followed window. Times count from the first call of sinceStart(), so that call
 * belongs at the very start of the program. Installing needs the application object, whose event
 * filter then catches Quick windows as they are shown and passes them to follow().
 */
#include "app/FrameLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <memory>

bool FrameLog::asked()
{
    // Any non-empty value turns the log on, "0" included.
    return !qEnvironmentVariableIsEmpty("BRINMOOR_FRAME_LOG");
}

qint64 FrameLog::sinceStart()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

qint64 FrameLog::processorTime()
{
    // Processor time adds up all threads, so it can exceed the elapsed time; 1 s and 250000000 ns
    // give 1250.
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

void FrameLog::mark(const char *step)
{
    static const bool on = asked();
    if (!on)
        return;
    std::fprintf(stderr, "mark %s %lld %lld\n", step, static_cast<long long>(sinceStart()),
                 static_cast<long long>(processorTime()));
    std::fflush(stderr);
}

void FrameLog::installIfAsked()
{
    if (!asked() || !QCoreApplication::instance())
        return;
    // Keeps a second call from adding another filter.
    static FrameLog *log = nullptr;
    if (log)
        return;
    log = new FrameLog;
    log->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(log);
    // Windows shown before the filter existed are picked up here.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            log->follow(quick);
}

FrameLog::FrameLog() = default;

bool FrameLog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        if (auto *quick = qobject_cast<QQuickWindow *>(watched))
            follow(quick);
    // False lets the event go on to its receiver.
    return false;
}

void FrameLog::follow(QQuickWindow *window)
{
    static const char *const key = "brinmoorFrameLog";
    // A window gets a Show event each time it reappears; a second connection would print every
    // frame twice.
    if (window->property(key).toBool())
        return;
    window->setProperty(key, true);
    QString name = window->objectName().isEmpty() ? window->title() : window->objectName();
    // Fields are separated by spaces, so a name must not contain any.
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QByteArray label = name.isEmpty() ? QByteArrayLiteral("-") : name.toUtf8();
    auto count = std::make_shared<qint64>(0);
    // frameSwapped comes on the render thread with a threaded loop: printed from there,
    // each window has its own counter.
    connect(window, &QQuickWindow::frameSwapped, window, [label, count] {
        // The direct connection takes the time at the swap itself, not when the main thread gets
        // round to it.
        const long long n = ++*count;
        const long long at = sinceStart();
        std::fprintf(stderr, "frame %s %lld %lld\n", label.constData(), n, at);
        if (n == 1)
            std::fprintf(stderr, "mark first-frame-%s %lld %lld\n", label.constData(), at,
                         static_cast<long long>(processorTime()));
        std::fflush(stderr);
    }, Qt::DirectConnection);
}
