#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <utility>

// How the Applications screen's work on worker threads reports back to the main thread.
namespace QueuedResult {

// Runs `fn` with the result on `context`'s thread, always through its event queue (never
// inside the call that started the work), and not at all once `context` is gone.
template <class T, class F>
void whenDone(QObject *context, QFuture<T> future, F fn)
{
    QPointer<QObject> guard(context);
    future.then([guard, fn](T value) mutable {
        if (guard)
            QMetaObject::invokeMethod(guard.data(), [fn, value = std::move(value)]() mutable { fn(std::move(value)); },
                                      Qt::QueuedConnection);
    });
}

} // namespace QueuedResult
