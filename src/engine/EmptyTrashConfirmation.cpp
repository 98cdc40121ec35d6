/*
 * Puts a question between the wish to empty the Trash and doing it. ask() starts a measurement
 * whose continuation either reports an empty Trash or stores the usage and shows the question;
 * confirm() and cancel() close it. Each request carries a generation number, so a result that
 * arrives after cancel() no longer matches and is dropped.
 */
#include "engine/EmptyTrashConfirmation.h"

#include "settings/DemoMode.h"

#include <QPointer>

EmptyTrashConfirmation::EmptyTrashConfirmation(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.measure)
        m_services.measure = [] { return trashUsageInBackground(); };
    if (!m_services.empty)
        m_services.empty = [] { emptyTrashInBackground(); };
}

void EmptyTrashConfirmation::ask()
{
    // The samples of demo mode are not on this disk: the real Trash is left alone.
    if (DemoMode::isOn() || m_shown || m_measuring)
        return;
    m_measuring = true;
    const quint64 generation = ++m_generation;
    QPointer<EmptyTrashConfirmation> self(this);
    m_services.measure().then(this, [self, generation](const TrashUsage &usage) {
        if (!self || generation != self->m_generation)
            return;
        self->m_measuring = false;
        if (usage.isEmpty()) {
            Q_EMIT self->nothingToEmpty();
            return;
        }
        self->m_usage = usage;
        self->setShown(true);
    });
}

void EmptyTrashConfirmation::confirm()
{
    if (!m_shown)
        return;
    // Closed before the service runs, so a second confirm() finds no open question and cannot
    // empty twice.
    setShown(false);
    if (DemoMode::isOn())
        return;
    m_services.empty();
}

void EmptyTrashConfirmation::cancel()
{
    // A measurement still on its way is forgotten too.
    ++m_generation;
    m_measuring = false;
    setShown(false);
}

void EmptyTrashConfirmation::setShown(bool shown)
{
    m_shown = shown;
    Q_EMIT changed();
}
