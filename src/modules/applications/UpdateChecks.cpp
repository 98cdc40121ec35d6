#include "modules/applications/UpdateChecks.h"

#include "engine/Reveal.h"
#include "modules/applications/QueuedResult.h"
#include "modules/applications/SystemUpdates.h"
#include "platform/DesktopServices.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QRegularExpression>

using QueuedResult::whenDone;

namespace {

// A Debian package name: lower-case letters, digits, "+", "-" and ".", at least two,
// starting with a letter or digit. Nothing else goes into a command shown to copy.
bool isPackageName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9+.-]+$"));
    return pattern.match(name).hasMatch();
}

} // namespace

UpdateChecks::UpdateChecks(QList<UpdateCheck> checks, QObject *parent)
    : QObject(parent)
    , m_checks(std::move(checks))
{
    // The messages are rendered when read: a change of language shows them in the new one.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (!m_updateMessages.isEmpty())
            Q_EMIT messagesChanged();
    });
}

QHash<QString, QString> UpdateChecks::messages() const
{
    QHash<QString, QString> texts;
    for (auto it = m_updateMessages.cbegin(); it != m_updateMessages.cend(); ++it)
        texts.insert(it.key(), it->text());
    return texts;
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
            if (!update.downloadURL || update.downloadURL->scheme() != QLatin1String("appstream") || !Updater::isFlatpakID(id))
                return;
            // The "appstream:" address finds no taker without a software center: say
            // which command updates it instead of leaving the button without effect.
            if (!DesktopServices::shared().hasSoftwareCenter()) {
                m_updateMessages.insert(update.id, LocalizedText(QStringLiteral("uninstall.update.noCenter.flatpak"),
                                                                 {QStringLiteral("flatpak update ") + id}));
                Q_EMIT messagesChanged();
                return;
            }
            opened = DesktopServices::shared().openUrl(Updater::appstreamURL(id));
        } else {
            opened = DesktopServices::shared().openSoftwareUpdates();
            if (!opened) {
                const QString command = update.packageName && isPackageName(*update.packageName)
                    ? QStringLiteral("sudo apt install --only-upgrade ") + *update.packageName
                    : QStringLiteral("sudo apt upgrade");
                m_updateMessages.insert(update.id, LocalizedText(QStringLiteral("uninstall.update.noCenter.package"), {command}));
                Q_EMIT messagesChanged();
                return;
            }
        }
        if (!opened)
            return;
        m_updateMessages.insert(update.id, LocalizedText(QStringLiteral("uninstall.update.openedStore")));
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
    m_updateMessages.insert(update.id, LocalizedText(update.source == UpdateSource::appStore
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
