#include "modules/applications/UpdateChecks.h"

#include "engine/Reveal.h"
#include "modules/applications/QueuedResult.h"
#include "modules/applications/SystemUpdates.h"
#include "platform/DesktopServices.h"
#include "settings/Localization.h"

using QueuedResult::whenDone;

UpdateChecks::UpdateChecks(QList<UpdateCheck> checks, QObject *parent)
    : QObject(parent)
    , m_checks(std::move(checks))
{
}

void UpdateChecks::check(const QList<InstalledApp> &apps)
{
    const quint64 generation = ++m_updatesGeneration;
    m_isCheckingUpdates = true;
    Q_EMIT updatesChanged();
    runUpdateChecks(generation, apps, m_checks, {});
}

void UpdateChecks::runUpdateChecks(quint64 generation, const QList<InstalledApp> &apps, QList<UpdateCheck> checks,
                                   QList<AppUpdate> found)
{
    if (checks.isEmpty()) {
        // Stable: for equal names the earlier source's entry stays first.
        Updater::sortByName(found);
        m_updates = std::move(found);
        m_isCheckingUpdates = false;
        Q_EMIT updatesChanged();
        return;
    }
    const UpdateCheck check = checks.takeFirst();
    whenDone(this, check(apps), [this, generation, apps, checks, found](const QList<AppUpdate> &more) {
        if (generation != m_updatesGeneration)
            return;
        runUpdateChecks(generation, apps, checks, found + more);
    });
}

void UpdateChecks::open(const AppUpdate &update)
{
    // The system's updates are installed by the software center, never here.
    if (update.source == UpdateSource::flatpak || update.source == UpdateSource::packages) {
        bool opened = false;
        if (update.source == UpdateSource::flatpak) {
            // Only an address built for a Flatpak application ID leaves for the desktop.
            const QString id = update.downloadURL ? update.downloadURL->path() : QString();
            opened = update.downloadURL && update.downloadURL->scheme() == QLatin1String("appstream") && Updater::isFlatpakID(id)
                     && DesktopServices::shared().openUrl(Updater::appstreamURL(id));
        } else {
            opened = DesktopServices::shared().openSoftwareUpdates();
        }
        if (!opened)
            return;
        m_updateMessages.insert(update.id, localized(QStringLiteral("uninstall.update.openedStore")));
        Q_EMIT messagesChanged();
        return;
    }
    if (!update.downloadURL) {
        if (update.appPath)
            openOrBeep(*update.appPath);
        return;
    }
    // Only web addresses leave for the desktop.
    const auto url = Updater::webURL(update.downloadURL->toString());
    if (!url || !DesktopServices::shared().openUrl(*url))
        return;
    m_updateMessages.insert(update.id, localized(update.source == UpdateSource::appStore
                                                     ? QStringLiteral("uninstall.update.openedStore")
                                                     : QStringLiteral("uninstall.update.openedDownload")));
    Q_EMIT messagesChanged();
}

void UpdateChecks::openID(const QString &id)
{
    for (const AppUpdate &update : std::as_const(m_updates)) {
        if (update.id == id) {
            open(update);
            return;
        }
    }
}
