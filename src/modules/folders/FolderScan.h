#pragma once

#include "modules/folders/FolderAccessStore.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace CleanCategories {

constexpr CleanCategory all[] = {CleanCategory::installer, CleanCategory::archive, CleanCategory::screenshot,
                                 CleanCategory::large};

// "installer", "archive", "screenshot", "large".
QString rawValue(CleanCategory category);
std::optional<CleanCategory> fromRawValue(const QString &raw);
// The title in the current language ("Installers", "Archives"…).
QString title(CleanCategory category);
// The symbol of the screen's section header.
QString symbol(CleanCategory category);

// Whether a file name reads like a screenshot's ("Screenshot…", "Screen Shot…",
// "Bildschirmfoto…", "Capture d'écran…"), case ignored.
bool isScreenshotName(const QString &name);
// The category of a file by its name and size; nothing when it is none of the four.
// Only the text and the size are looked at.
std::optional<CleanCategory> classify(const QString &path, qint64 size);

// Files of at least this many bytes are large, whatever their name.
constexpr qint64 largeFileBytes = 1'000'000'000;
// At most this many regular files are looked at in one scan.
constexpr int maximumExamined = 30'000;
// Progress is reported once per this many files.
constexpr int progressInterval = 200;

// Folder names whose contents a scan never visits, at any depth.
const QStringList &skippedDirectoryNames();

} // namespace CleanCategories

// The stop flag a running scan shares with the screen. Set once, never cleared.
class FolderCleanCancellation
{
public:
    void cancel()
    {
        QMutexLocker lock(&m_lock);
        m_flag = true;
    }
    bool isCancelled() const
    {
        QMutexLocker lock(&m_lock);
        return m_flag;
    }

private:
    mutable QMutex m_lock;
    bool m_flag = false;
};

// Walks the given folders in order and lists their installers, archives, screenshots
// and large files: hidden entries, package contents and the skipped folder names are
// never visited, symbolic links never followed, protected locations left out, and a
// file reached through two folders listed once (for the first). At most
// maximumExamined regular files are looked at. `progress` (on the walking thread) gets
// the count every progressInterval files and once more with an empty path at the end.
// The result is sorted by category, then largest first. Blocking: never on the main
// thread.
QList<FolderCleanItem> scanFolders(const QList<GrantedFolder> &folders,
                                   const std::function<void(int examined, const QString &path)> &progress = {},
                                   const FolderCleanCancellation *cancellation = nullptr);
