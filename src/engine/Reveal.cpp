/*
 * Turns a path into something the desktop can show or open, and beeps when nothing suitable
 * exists. Both entry points test the disk first, then pass a cleaned path on to the platform
 * services. Revealing has a second stage: the file manager's answer decides whether a plain folder
 * is opened instead.
 */
#include "engine/Reveal.h"

#include "platform/DesktopServices.h"
#include "platform/FileManager.h"
#include "platform/SoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

namespace {

// Something is there, a dangling symbolic link included.
bool existsAt(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Uses stat, not lstat, so a link to a folder counts as a folder and a dangling link does not.
bool isFolder(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/a/b/" gives "/a" and "/a" gives "/"; "/" itself and a bare name give an empty string.
QString parentFolder(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    const int slash = clean.lastIndexOf('/');
    if (slash < 0 || clean == QLatin1String("/"))
        return {};
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

void beep() { SoundPlayer::shared().play(QStringLiteral("Beep")); }

} // namespace

void revealInFinder(const QString &path)
{
    QString item;
    QString fallbackFolder;
    if (existsAt(path)) {
        item = QDir::cleanPath(path);
        fallbackFolder = parentFolder(item);
    } else if (const QString parent = parentFolder(path); isFolder(parent)) {
        item = parent;
        fallbackFolder = parent;
    } else {
        beep();
        return;
    }
    // The folder is captured by value so the callback needs none of this function's locals. It is
    // empty when the item is "/", and then nothing more is opened.
    FileManager::shared().showItems({item}, [fallbackFolder](bool shown) {
        if (!shown && !fallbackFolder.isEmpty())
            DesktopServices::shared().openUrl(QUrl::fromLocalFile(fallbackFolder));
    });
}

void openOrBeep(const QString &path)
{
    if (!existsAt(path)) {
        beep();
        return;
    }
    DesktopServices::shared().openUrl(QUrl::fromLocalFile(QDir::cleanPath(path)));
}
