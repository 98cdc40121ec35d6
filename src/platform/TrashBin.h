#pragma once

#include "platform/Service.h"

#include <QList>
#include <QString>

// The desktop's Trash (the freedesktop Trash): moving an item into it, where the
// user's Trash folders lie, and the desktop's own tool for emptying it.
class TrashBin
{
public:
    // A mounted file system that may hold Trash folders at its root.
    struct Volume
    {
        QString root;
        // A mount the file manager does not show (boot, snaps, the program's own
        // runtime mounts); its Trash is still listed but never emptied.
        bool hidden = false;
    };

    enum class ToolResult { missing, failed, succeeded };

    virtual ~TrashBin() = default;

    // Moves the item at `path` (a symbolic link is moved itself) into the Trash of its
    // volume, acting in its folder as opened by ItemFolder (a path with a link of the
    // user's on the way is refused): the home Trash for the home folder's file system, else the volume's own
    // Trash folder of this user; an item no Trash can take is refused. True when it
    // moved; `pathInTrash` then receives its new path, or stays empty when the
    // platform did not say.
    virtual bool moveToTrash(const QString &path, QString *pathInTrash) = 0;
    // The user's home Trash: $XDG_DATA_HOME/Trash.
    virtual QString homeTrash() = 0;
    // Mounted volumes in the order the system lists them; pseudo file systems
    // (proc, sysfs, cgroups, …) are left out.
    virtual QList<Volume> volumes() = 0;
    // The user's numeric id, as the volume Trash folders are named after it.
    virtual uint userId() = 0;
    // Empties the Trash with the desktop's tool ("gio trash --empty"), waiting at most
    // a minute; `missing` when the tool is not installed. Blocking: never call it on
    // the main thread.
    virtual ToolResult emptyWithDesktopTool() = 0;

    static TrashBin &shared() { return Service<TrashBin>::get(); }
};
BRINMOOR_DECLARE_SERVICE(TrashBin)

class FreedesktopTrashBin : public TrashBin
{
public:
    bool moveToTrash(const QString &path, QString *pathInTrash) override;
    QString homeTrash() override;
    QList<Volume> volumes() override;
    uint userId() override;
    ToolResult emptyWithDesktopTool() override;

    // Parses the text of /proc/self/mountinfo; public for tests.
    static QList<Volume> parseMountInfo(const QByteArray &mountInfo);
};

// Moves `from` to the name `toName` in the open folder `toDir` without ever replacing
// anything there: renameat2 with RENAME_NOREPLACE or, where the file system lacks it, a
// hard link then unlink (files) or an exclusive placeholder folder that only an empty
// folder can replace (folders). False with errno set when it did not move.
bool moveWithoutReplacing(const QByteArray &from, int toDir, const QByteArray &toName);
// The same for the entry `fromName` of the open folder `fromDir` (the entry itself is
// moved, never what a link points at).
bool moveWithoutReplacing(int fromDir, const QByteArray &fromName, int toDir, const QByteArray &toName);

// The folder that holds an item, opened for acting on the item by its name. The path is
// walked from the root one component at a time, each folder opened without following a
// link, so that what is acted on is the item at the path as it lies now, whatever is
// swapped in above it meanwhile. A symbolic link on the way is followed only when this
// user could not have made or replaced it: a link of the administrator in a folder only
// the administrator may change (a /home that points to /var/home). Any other link on the
// way (a ~/.cache or ~/Downloads replaced by a link) refuses the path.
class ItemFolder
{
public:
    // Opens the folder of `absolutePath` (cleaned; a relative path, the root and an empty
    // path are refused).
    explicit ItemFolder(const QString &absolutePath);
    ~ItemFolder();
    ItemFolder(const ItemFolder &) = delete;
    ItemFolder &operator=(const ItemFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The open folder; -1 when refused.
    int fd() const { return m_fd; }
    // The item's own name in it.
    const QByteArray &name() const { return m_name; }
    // The folder's path as walked, links resolved ("/" for the root).
    const QString &folder() const { return m_folder; }
    // The item's path as walked: the folder resolved, the item's own name kept.
    QString itemPath() const;

private:
    int m_fd = -1;
    QByteArray m_name;
    QString m_folder;
};
