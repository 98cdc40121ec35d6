#pragma once

#include "platform/Service.h"

#include <QStringList>
#include <functional>

// The desktop's file manager, asked over D-Bus (org.freedesktop.FileManager1) to
// open a window with items selected.
class FileManager
{
public:
    virtual ~FileManager() = default;
    // Asks the file manager to show the items selected. Returns at once; `done` runs
    // later on the calling thread with true when the file manager took the request.
    virtual void showItems(const QStringList &paths, std::function<void(bool)> done) = 0;

    static FileManager &shared() { return Service<FileManager>::get(); }
};
BRINMOOR_DECLARE_SERVICE(FileManager)

class DBusFileManager : public FileManager
{
public:
    void showItems(const QStringList &paths, std::function<void(bool)> done) override;
};
