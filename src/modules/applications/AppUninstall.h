#pragma once

#include "modules/applications/UninstallerViewModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// Uninstalling applications: what the confirmation says will happen, and the removal
// itself on a worker thread, of listed applications and of dropped bundles.
namespace AppUninstall {

using Removal = UninstallerViewModel::Removal;

// What uninstalling the applications among `apps` whose ids are in `ids` does, each
// removed as `removalOf` says; the map UninstallerViewModel::uninstallPlan() describes.
QVariantMap plan(const QList<InstalledApp> &apps, const QStringList &ids,
                 const std::function<Removal(const InstalledApp &)> &removalOf);

struct UninstallOutcome
{
    qint64 freed = 0;
    int removed = 0;
    QStringList notRemoved; // the names of those that stayed
};

// Removes each application as its entry says right now; the leftovers of one go (to the
// Trash) only once its own files are gone and no other listed copy of it stays
// installed. A launcher whose program stays (the user's copy of a system entry, a
// launcher of a program installed elsewhere or used by another listed launcher) takes no
// leftovers: what matches its name belongs to that program. Nothing goes beyond what
// the confirmation said (`confirmed`, by id): an entry confirmed as a launcher keeps its
// program even when it now names one of the home folder. Worker threads only.
UninstallOutcome uninstallOnWorker(const QList<InstalledApp> &targets, const QList<InstalledApp> &listed,
                                   const QStringList &roots,
                                   const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                   const QString &label, const QHash<QString, Removal> &confirmed);

// The dropped local files whose names end exactly in ".app", without trailing slashes.
QList<QUrl> droppedBundles(const QList<QUrl> &urls);

// Reads the dropped bundles and removes those that are not the system's own with their
// leftovers. Worker threads only.
UninstallOutcome uninstallDroppedOnWorker(const QList<QUrl> &bundles, const QList<InstalledApp> &listed,
                                          const QStringList &roots,
                                          const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                          const std::function<InstalledApp(const QUrl &)> &appInfo, const QString &label);

} // namespace AppUninstall
