#pragma once

#include "engine/TrashUsage.h"

#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <functional>

// The question asked before the Trash is emptied for good: what lies in it (measured
// when asked) and a choice to empty it or not. Nothing is emptied until confirm(); in
// demo mode the Trash is neither measured nor emptied. Main thread only.
class EmptyTrashConfirmation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a view model")

    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(qint64 bytes READ bytes NOTIFY changed)
    Q_PROPERTY(int items READ items NOTIFY changed)
    // False when the Trash could not be read whole: the question then names no size.
    Q_PROPERTY(bool sizeKnown READ sizeKnown NOTIFY changed)

public:
    struct Services
    {
        // What lies in the Trash now, measured off the main thread.
        std::function<QFuture<TrashUsage>()> measure;
        // Empties the Trash (the caller's own way of doing it and of telling the result).
        std::function<void()> empty;
    };

    explicit EmptyTrashConfirmation(Services services, QObject *parent = nullptr);

    bool shown() const { return m_shown; }
    qint64 bytes() const { return m_usage.bytes; }
    int items() const { return m_usage.items; }
    bool sizeKnown() const { return m_usage.accessible && m_usage.bytesKnown; }
    bool isMeasuring() const { return m_measuring; }

    // Measures the Trash and shows the question; an empty Trash is told by
    // nothingToEmpty() instead. Does nothing in demo mode or while a question is open.
    Q_INVOKABLE void ask();
    // Empties the Trash through the service and closes the question (never in demo mode).
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void nothingToEmpty();

private:
    void setShown(bool shown);

    Services m_services;
    TrashUsage m_usage;
    bool m_shown = false;
    bool m_measuring = false;
    quint64 m_generation = 0;
};
