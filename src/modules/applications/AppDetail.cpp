/*
 * Shows an application at once and its leftovers later: select() stores the application, empties
 * the list with the loading flag set, and starts a search whose result comes back through
 * setLeftovers(). A new search and clear() both advance the generation, so a result started
 * earlier is dropped on arrival.
 */
#include "modules/applications/AppDetail.h"

#include "modules/applications/QueuedResult.h"

#include <QtConcurrent/QtConcurrentRun>

using QueuedResult::whenDone;

AppDetail::AppDetail(std::function<QList<LeftoverItem>(const InstalledApp &)> findLeftovers, QObject *parent)
    : QObject(parent)
    , m_findLeftovers(std::move(findLeftovers))
{
}

void AppDetail::setApp(const std::optional<InstalledApp> &app)
{
    if (m_selectedApp == app)
        return;
    m_selectedApp = app;
    Q_EMIT appChanged();
}

void AppDetail::setLeftovers(QList<LeftoverItem> items, bool loading)
{
    m_leftovers = std::move(items);
    m_isLoadingLeftovers = loading;
    Q_EMIT leftoversChanged();
}

void AppDetail::select(const InstalledApp &app)
{
    // Only the ids are compared here, so another record of the application shown starts no new
    // search.
    if (m_selectedApp && m_selectedApp->id == app.id)
        return;
    // The application is set before the search, since a result is accepted only when its id
    // matches m_selectedApp.
    setApp(app);
    loadLeftovers(app);
}

void AppDetail::loadLeftovers(const InstalledApp &app)
{
    const quint64 generation = ++m_leftoversGeneration;
    setLeftovers({}, true);
    // The worker gets copies of the function and the record, so it reads no member of this object.
    const auto find = m_findLeftovers;
    whenDone(this, QtConcurrent::run([find, app] { return find(app); }), [this, generation, id = app.id](QList<LeftoverItem> items) {
        // Only the newest search, and only for the application shown.
        if (generation != m_leftoversGeneration || !m_selectedApp || m_selectedApp->id != id)
            return;
        setLeftovers(std::move(items), false);
    });
}

void AppDetail::clear()
{
    ++m_leftoversGeneration;
    setApp(std::nullopt);
    setLeftovers({}, false);
}
