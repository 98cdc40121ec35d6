#include "app/FrameLog.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

bool FrameLog::asked()
{
    return !qEnvironmentVariableIsEmpty("BRINMOOR_FRAME_LOG");
}

void FrameLog::installIfAsked()
{
    if (!asked() || !QCoreApplication::instance())
        return;
    static FrameLog *log = nullptr;
    if (log)
        return;
    log = new FrameLog;
    log->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(log);
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window))
            log->follow(quick);
}

FrameLog::FrameLog()
{
    m_clock.start();
}

bool FrameLog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show)
        if (auto *quick = qobject_cast<QQuickWindow *>(watched))
            follow(quick);
    return false;
}

void FrameLog::follow(QQuickWindow *window)
{
    static const char *const key = "brinmoorFrameLog";
    if (window->property(key).toBool())
        return;
    window->setProperty(key, true);
    QString name = window->objectName().isEmpty() ? window->title() : window->objectName();
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QByteArray label = name.isEmpty() ? QByteArrayLiteral("-") : name.toUtf8();
    auto count = std::make_shared<qint64>(0);
    // frameSwapped comes on the render thread with a threaded loop: printed from there,
    // each window has its own counter.
    connect(window, &QQuickWindow::frameSwapped, window, [this, label, count] {
        std::fprintf(stderr, "frame %s %lld %lld\n", label.constData(), static_cast<long long>(++*count),
                     static_cast<long long>(m_clock.elapsed()));
        std::fflush(stderr);
    }, Qt::DirectConnection);
}
