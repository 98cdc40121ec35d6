/*
 * Holds the pending navigation requests and signals each change to them. A setter given the value
 * it already holds stays silent, so a request must be cleared before the same one can signal
 * again. Clearing signals too, so a listener has to check the value it finds. replayPending()
 * emits without changing a value, for listeners that connected after a request was raised.
 */
#include "navigation/AppRouter.h"

namespace {
AppRouter *sharedRouter = nullptr;
}

AppRouter &AppRouter::shared()
{
    if (!sharedRouter)
        sharedRouter = new AppRouter();
    return *sharedRouter;
}

AppRouter *AppRouter::create(QQmlEngine *, QJSEngine *)
{
    AppRouter *router = &shared();
    // Otherwise the QML engine would own the router and delete it on teardown, leaving
    // sharedRouter dangling.
    QQmlEngine::setObjectOwnership(router, QQmlEngine::CppOwnership);
    return router;
}

void AppRouter::resetShared()
{
    delete sharedRouter;
    sharedRouter = nullptr;
}

void AppRouter::setRequestedModule(std::optional<Module> module)
{
    if (m_requestedModule == module)
        return;
    m_requestedModule = module;
    Q_EMIT requestedModuleChanged();
}

QString AppRouter::requestedModuleRaw() const
{
    return m_requestedModule ? Modules::rawValue(*m_requestedModule) : QString();
}

void AppRouter::setRequestedModuleRaw(const QString &raw)
{
    if (raw.isEmpty()) {
        setRequestedModule(std::nullopt);
        return;
    }
    const std::optional<Module> module = Modules::fromRawValue(raw);
    // A name that is no module must not wipe out a request that is still pending.
    if (!module) {
        qWarning("AppRouter: no module is named \"%s\"", qPrintable(raw));
        return;
    }
    setRequestedModule(module);
}

void AppRouter::setShowPalette(bool show)
{
    if (m_showPalette == show)
        return;
    m_showPalette = show;
    Q_EMIT showPaletteChanged();
}

void AppRouter::setRequestZelvie(bool request)
{
    if (m_requestZelvie == request)
        return;
    m_requestZelvie = request;
    Q_EMIT requestZelvieChanged();
}

void AppRouter::setShowSettings(bool show)
{
    if (m_showSettings == show)
        return;
    m_showSettings = show;
    Q_EMIT showSettingsChanged();
}

// Each value is tested just before its own signal, so a directly connected handler that clears a
// later request also stops its announcement.
void AppRouter::replayPending()
{
    if (m_requestedModule)
        Q_EMIT requestedModuleChanged();
    if (m_showPalette)
        Q_EMIT showPaletteChanged();
    if (m_requestZelvie)
        Q_EMIT requestZelvieChanged();
    if (m_showSettings)
        Q_EMIT showSettingsChanged();
}
