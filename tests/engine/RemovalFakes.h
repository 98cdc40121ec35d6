/*
 * Stands in for the desktop in tests that remove files. The install functions register a fake bin
 * or file manager with Service and hand back a reference, through which a test chooses the outcome
 * beforehand and reads counters and recorded paths afterwards. The path helpers then look at what
 * is left on disk; those built on lstat report a symbolic link itself and not its target.
 */
#pragma once

#include "TestSandbox.h"

#include "platform/FileManager.h"
#include "platform/TrashBin.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>
#include <sys/stat.h>

// The real freedesktop Trash of the sandboxed HOME, with the mounted volumes and the
// desktop's emptying tool replaced by what the test sets up.
class FakeTrashBin : public FreedesktopTrashBin
{
public:
    enum class Move { real, fail, noLocation };

    bool moveToTrash(const QString &path, QString *pathInTrash) override
    {
        // Counted before the outcome is chosen, so a refused move counts too.
        ++moveCalls;
        if (duringMove)
            duringMove();
        if (move == Move::fail)
            return false;
        // Reports success with the file gone for good and pathInTrash left untouched.
        // QFile::remove takes no directories, so a folder gives false.
        if (move == Move::noLocation)
            return QFile::exists(path) && QFile::remove(path);
        return FreedesktopTrashBin::moveToTrash(path, pathInTrash);
    }
    QList<Volume> volumes() override { return fakeVolumes; }
    ToolResult emptyWithDesktopTool() override
    {
        ++toolCalls;
        if (toolAction)
            toolAction();
        return toolResult;
    }

    Move move = Move::real;
    QList<Volume> fakeVolumes;
    ToolResult toolResult = ToolResult::missing;
    std::function<void()> toolAction;
    // Runs as each move starts (a test moves its fake clock here).
    std::function<void()> duringMove;
    int moveCalls = 0;
    int toolCalls = 0;
};

class FakeFileManager : public FileManager
{
public:
    void showItems(const QStringList &paths, std::function<void(bool)> done) override
    {
        shown.append(paths);
        if (done)
            done(answers);
    }
    QList<QStringList> shown;
    bool answers = true;
};

inline FakeTrashBin &installFakeTrashBin()
{
    auto bin = std::make_unique<FakeTrashBin>();
    // Taken before the move, which leaves bin null; it stays valid only while the fake is
    // registered.
    FakeTrashBin &ref = *bin;
    Service<TrashBin>::set(std::move(bin));
    return ref;
}

inline FakeFileManager &installFakeFileManager()
{
    auto manager = std::make_unique<FakeFileManager>();
    FakeFileManager &ref = *manager;
    Service<FileManager>::set(std::move(manager));
    return ref;
}

// The sandbox's home Trash, checked to lie inside the sandbox before any test uses it.
inline QString sandboxTrash()
{
    const QString trash = TrashBin::shared().homeTrash();
    const QString home = TestSandbox::current()->home();
    if (!trash.startsWith(home + '/'))
        qFatal("the Trash of the test is not inside the sandbox: %s", qPrintable(trash));
    return trash;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool existsNoFollow(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline unsigned modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

inline qint64 blocksOf(const QString &path)
{
    struct stat st;
    // st_blocks counts units of 512 bytes, so 8 blocks give 4096.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? qint64(st.st_blocks) * 512 : 0;
}
