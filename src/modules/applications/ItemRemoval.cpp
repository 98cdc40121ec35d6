#include "modules/applications/ItemRemoval.h"

#include "engine/Shredder.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"

#include <algorithm>

namespace ItemRemoval {

RemovalOutcome removeOnWorker(const QList<RemovalTarget> &targets, bool shred, const QString &label)
{
    RemovalOutcome outcome;
    for (const RemovalTarget &target : targets) {
        // What the disk gets back: the allocated size, measured before the item goes.
        const qint64 allocated = trashAllocatedSize(target.path);
        const bool ok = shred ? secureShred(target.path).ok() : TrashUndo::moveToTrash(target.path, label);
        if (!ok)
            continue;
        outcome.removedIDs.insert(target.id);
        outcome.freed += std::max<qint64>(0, allocated);
    }
    return outcome;
}

} // namespace ItemRemoval
