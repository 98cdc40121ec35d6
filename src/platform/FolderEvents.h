#pragma once

#include "platform/Service.h"

#include <QString>
#include <functional>
#include <memory>

// One folder being watched; destroying it stops the watch.
class FolderWatch
{
public:
    virtual ~FolderWatch() = default;
    virtual QString folder() const = 0;
};

// Tells the program when the entries of a folder change: an entry created, moved in or
// out, or deleted, or a file in it closed after writing (a download written in place
// has completed). Only the folder's own entries count, not those of its subfolders.
class FolderEvents
{
public:
    virtual ~FolderEvents() = default;

    // Starts watching `folder` (a link to a folder is watched at its target). `onChange`
    // runs on the calling thread's event loop, once for each batch of changes that
    // arrives together. Nothing when the folder cannot be watched (missing, not a
    // folder, no permission). Call on the main thread.
    virtual std::unique_ptr<FolderWatch> watch(const QString &folder, std::function<void()> onChange) = 0;

    static FolderEvents &shared() { return Service<FolderEvents>::get(); }
};
BRINMOOR_DECLARE_SERVICE(FolderEvents)

// inotify, one descriptor per watched folder, read through a socket notifier.
class InotifyFolderEvents : public FolderEvents
{
public:
    std::unique_ptr<FolderWatch> watch(const QString &folder, std::function<void()> onChange) override;
};
