#pragma once

#include "engine/DuplicateRecords.h"
#include "engine/RemovalPlan.h"
#include "engine/RemovalService.h"
#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/diskspace/duplicates/SimilarFileFinder.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The removals of the Duplicates screen: what is to go (one file, or every extra copy of
// every group), and the run on a worker thread that checks each copy again as it lies
// now and counts only what really left the disk.
namespace DuplicateRemoval {

struct Target
{
    Target() = default;
    Target(const DuplicateFile &f, bool isSimilar);
    QUuid id;
    QString path;
    QByteArray native; // the path's bytes
    qint64 size = 0;
    std::optional<QDateTime> modified;
    quint64 device = 0;
    quint64 inode = 0;
    bool similar = false;

    bool unchanged() const;
};

struct Group
{
    // The copy that stays; it must be unchanged for the others to go, and so must
    // they. A single delete has none.
    std::optional<Target> keeper;
    QList<Target> targets;
    // A single delete: the group's other members. One of them that has become the
    // same file as the target keeps the target where it is.
    QList<QByteArray> others;
};

struct Plan
{
    bool shred = false;
    QString label;
    QList<Group> groups;
};

struct Outcome
{
    QList<Target> removed;
    // The allocated bytes of the removed copies, measured before they went: what the
    // statistics count.
    qint64 allocated = 0;
    // The Trash batch's label; empty when the copies were shredded.
    QString trashLabel;
    // What the removal road did with each copy that was still one.
    RemovalService::Result result;
};

// The single delete of `file`, a member of `exactGroups` (else of `similarGroups`).
Plan planForOne(const DuplicateFile &file, bool similar, const QList<DuplicateGroup> &exactGroups,
                const QList<SimilarFileFinder::Group> &similarGroups, bool shred, const QString &label);

// Every copy but the keeper of every group of both lists, to the Trash under `label`.
Plan planForAll(const QList<DuplicateGroup> &exactGroups, const QList<SimilarFileFinder::Group> &similarGroups,
                const QString &label);

// The removal plan of every target (the question before a removal is built from it).
RemovalPlan removalPlan(const Plan &plan);

// Carries the plan out with the given removals. Worker thread.
Outcome run(const DuplicateFinderViewModel::Services &services, const Plan &plan);

} // namespace DuplicateRemoval
