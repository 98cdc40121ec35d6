#pragma once

#include "engine/RemovalService.h"
#include "modules/applications/UninstallerViewModel.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

// Uninstalling applications: what the confirmation says will happen, and the removal
// itself on a worker thread, on the engine's removal road; and which listed applications
// dropped programs stand for.
namespace AppUninstall {

using Removal = UninstallerViewModel::Removal;

// What uninstalling the applications among `apps` whose ids are in `ids` does, each
// removed as `removalOf` says; the map UninstallerViewModel::uninstallPlan() describes.
QVariantMap plan(const QList<InstalledApp> &apps, const QStringList &ids,
                 const std::function<Removal(const InstalledApp &)> &removalOf);

// The leftovers the question lists for the applications among `targets` whose own files
// go (bundles, Flatpak applications, the user's own programs), each with its owner's name
// as parentName: what findLeftovers finds for them now. Worker threads only.
QList<LeftoverItem> leftoversOnWorker(const QList<InstalledApp> &targets,
                                      const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                      const QHash<QString, Removal> &confirmed);

// The question before an uninstall, for the screen: the plan of the leftovers above
// ("leftovers": path, shownPath ("~/.config/x"), name, owner, bytes as the plan measures
// them, sizeText, ticked,
// and "reason" where the plan keeps one), and what the ticked ones free together
// ("leftoverBytes"). Worker threads only.
QVariantList leftoverRows(const QList<LeftoverItem> &leftovers);

struct UninstallOutcome
{
    // Every file the uninstall removed or kept, in one result: the applications' own
    // files, then their leftovers. A Flatpak application that Flatpak removed counts as
    // one item deleted for good.
    RemovalService::Result result;
    int removed = 0;        // the applications removed
    QStringList notRemoved; // the names of those that stayed
};

// Removes each application as its entry says right now, on the removal road: a bundle is
// deleted for good, the user's own entry (and program) go to the Trash, a Flatpak
// application is handed to Flatpak. The leftovers of one go (to the Trash) only once its
// own files are gone and no other listed copy of it stays installed; where the question
// listed them (`chosenLeftovers` set), only those it left ticked. A launcher whose
// program stays (the user's copy of a system entry, a launcher of a program installed
// elsewhere or used by another listed launcher) takes no leftovers: what matches its
// name belongs to that program. Nothing goes beyond what the confirmation said
// (`confirmed`, by id): an entry confirmed as a launcher keeps its program even when it
// now names one of the home folder. Worker threads only.
UninstallOutcome uninstallOnWorker(const QList<InstalledApp> &targets, const QList<InstalledApp> &listed,
                                   const QStringList &roots,
                                   const std::function<QList<LeftoverItem>(const InstalledApp &)> &findLeftovers,
                                   const QString &label, const QHash<QString, Removal> &confirmed,
                                   const std::optional<QSet<QString>> &chosenLeftovers,
                                   const RemovalService::Actors &actors);

// The dropped local files that stand for a program: a bundle (a name ending exactly in
// ".app", without trailing slashes), a desktop entry (".desktop") or an AppImage.
QList<QUrl> droppedPrograms(const QList<QUrl> &urls);

// The listed applications the dropped programs stand for: a bundle or an entry by its
// path, an entry copied elsewhere by its desktop ID, an AppImage by the listed launcher
// that runs it. `unmatched` receives the file names of those that match no row. Reads
// entries: worker threads only.
QStringList rowsForDrop(const QList<QUrl> &programs, const QList<InstalledApp> &listed, QStringList *unmatched);

} // namespace AppUninstall
