/*
 * Turns a choice of items into a removal plan and has the engine carry it out.
 */
#include "modules/applications/ItemRemoval.h"

namespace ItemRemoval {

RemovalPlan planOnWorker(const QList<RemovalPlan::Item> &items, bool shred)
{
    RemovalPlan::Options options;
    options.mode = shred ? RemovalPlan::Mode::shred : RemovalPlan::Mode::trash;
    return RemovalPlan::make(items, options);
}

// Plans again through planOnWorker, so the mode is chosen in one place for both functions.
RemovalService::Result removeOnWorker(const QList<RemovalPlan::Item> &items, bool shred, const QString &label,
                                      const RemovalService::Actors &actors)
{
    return RemovalService::carryOut(planOnWorker(items, shred), label, actors);
}

} // namespace ItemRemoval
