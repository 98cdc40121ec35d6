#pragma once

#include "engine/RemovalPlan.h"
#include "engine/RemovalService.h"

#include <QList>
#include <QString>

// The removal of listed items (orphaned leftovers, installers) to the Trash or by
// shredding, on the engine's removal road: the plan from the chosen items, then the act.
namespace ItemRemoval {

// What removing the items does, for the question: to the Trash (an item already in the
// Trash is deleted for good), or shredded. Blocking (it measures folders): worker
// threads only.
RemovalPlan planOnWorker(const QList<RemovalPlan::Item> &items, bool shred);

// Plans and carries out the removal of the items under `label`, with `actors` (the
// defaults: the Trash with undo, deletion, the shredder). Worker threads only.
RemovalService::Result removeOnWorker(const QList<RemovalPlan::Item> &items, bool shred, const QString &label,
                                      const RemovalService::Actors &actors);

} // namespace ItemRemoval
