/*
 * Rebuilds the list of disabled launch items from the names found in the folders that hold them,
 * keeping no state between calls. Units and autostart entries are gathered in separate passes,
 * each through sets of names, then sorted together. Moves cut short are handed to the mover of
 * their kind, which settles them on disk. A list taken before that can still show an item halfway
 * between its two places.
 */
#include "modules/optimization/DisabledLaunchItems.h"

#include "modules/optimization/AutostartEntryMover.h"
#include "modules/optimization/LaunchItemFiles.h"
#include "modules/optimization/LaunchItemMoveRecord.h"
#include "modules/optimization/OptimizationScanner.h"
#include "modules/optimization/UnitFileMover.h"
#include "settings/Localization.h"

#include <QCollator>
#include <QSet>
#include <QString>

#include <algorithm>

using AutostartEntryMover::isDesktopEntryName;
using AutostartEntryMover::writtenCopiesFolder;
using LaunchItemFiles::FolderName;
using LaunchItemFiles::folderNames;
using DisabledLaunchItem = OptimizationViewModel::DisabledLaunchItem;

namespace DisabledLaunchItems {

QList<DisabledLaunchItem> list()
{
    QList<DisabledLaunchItem> items;

    // Units: every entry counts, hidden ones included. A timer, path or socket unit kept
    // beside the service of its name is listed with that service, not on its own.
    const QString folder = OptimizationViewModel::disabledFolder();
    const QString agents = OptimizationScanner::launchAgentFolder();
    QSet<QString> unitNames;
    for (const FolderName &entry : folderNames(folder))
        unitNames.insert(entry.name);
    // Companions are gathered in a pass of their own because a QSet has no fixed order: a timer
    // could otherwise come up before its service and be listed twice, alone and with it.
    QSet<QString> companions;
    for (const QString &name : std::as_const(unitNames)) {
        if (OptimizationScanner::isServiceUnitName(name)) {
            for (const QString &trigger : OptimizationScanner::triggerUnits(folder, name))
                companions.insert(trigger);
        }
    }
    for (const QString &name : std::as_const(unitNames)) {
        if (companions.contains(name))
            continue;
        DisabledLaunchItem item;
        item.name = name;
        item.savedPath = folder + QLatin1Char('/') + name;
        item.originalPath = agents + QLatin1Char('/') + name;
        if (OptimizationScanner::isServiceUnitName(name))
            item.companions = OptimizationScanner::triggerUnits(folder, name);
        if (!item.companions.isEmpty())
            item.note = localized(QStringLiteral("opt.disabled.together"), {item.companions.join(QStringLiteral(", "))});
        items.append(item);
    }

    // Autostart entries: the user's own ones moved aside, and those hidden by a copy.
    const QString autostart = OptimizationScanner::autostartFolder();
    const QString saved = OptimizationViewModel::disabledAutostartFolder();
    QSet<QString> moved;
    // The folder of written copies lies inside this one, so its own name turns up here and has to
    // be passed over.
    for (const FolderName &entry : folderNames(saved)) {
        if (!entry.isFolder && isDesktopEntryName(entry.name))
            moved.insert(entry.name);
    }
    // Starting from the moved names merges both sources: a.desktop present in both folders gives
    // one item, treated below as the user's own.
    QSet<QString> entries = moved;
    for (const FolderName &entry : folderNames(writtenCopiesFolder())) {
        if (!entry.isFolder && isDesktopEntryName(entry.name))
            entries.insert(entry.name);
    }
    for (const QString &name : std::as_const(entries)) {
        DisabledLaunchItem item;
        item.kind = DisabledLaunchItem::Kind::autostart;
        item.name = name;
        item.originalPath = autostart + QLatin1Char('/') + name;
        // With only a hiding copy nothing was moved aside, so both paths name the place in the
        // autostart folder.
        item.savedPath = moved.contains(name) ? saved + QLatin1Char('/') + name : item.originalPath;
        item.note = localized(moved.contains(name) ? QStringLiteral("opt.disabled.ownAutostart")
                                                   : QStringLiteral("opt.disabled.systemAutostart"));
        items.append(item);
    }

    QCollator collator(localizationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(items.begin(), items.end(), [&](const DisabledLaunchItem &a, const DisabledLaunchItem &b) {
        const int c = collator.compare(a.name, b.name);
        // Foo.desktop and foo.desktop compare equal in the collator; the plain comparison then
        // decides, so their order doesn't depend on the set's.
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return items;
}

int finishInterruptedMoves(const QString &label)
{
    return LaunchItemMoveRecord::mendUnfinished([&label](const LaunchItemMoveRecord::Move &move) {
        // Only the autostart branch needs the label, since restoring an entry may send a file to
        // the Trash under it.
        if (move.kind == LaunchItemMoveRecord::Kind::unit)
            UnitFileMover::finishInterrupted(move);
        else
            AutostartEntryMover::finishInterrupted(move, label);
    });
}

} // namespace DisabledLaunchItems
