// The updaters' readers: the program's update manifest and archive, the release feeds
// and store answers the application updates read, and the malware feed.
#include "FuzzEntries.h"
#include "FuzzScratch.h"

#include "modules/applications/AppUpdate.h"
#include "modules/protection/MalwareFeed.h"
#include "settingsui/BrinmoorUpdater.h"
#include "settingsui/UpdateArchive.h"
#include "settingsui/UpdateSignature.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void updateManifest(const QByteArray &data)
{
    UpdateSignature::decodeBase64(data);
    UpdateSignature::decodeSignature(QString::fromUtf8(data));
    const auto manifest = BrinmoorUpdater::Manifest::fromJson(data);
    if (!manifest)
        return;
    BrinmoorUpdater::signedMessage(*manifest);
    try {
        BrinmoorUpdater::shared().validate(*manifest);
        // No key signs what a fuzzer writes.
        FuzzEntries::violated("update_manifest", QStringLiteral("a manifest without a true signature passed"));
    } catch (const std::exception &) {
    }
}

// The archive unpacks into its folder or not at all; nothing lands beside it, no link
// leads out and no mode bit beyond the owner's reading, writing and running is kept.
void updateArchive(const QByteArray &data)
{
    const QString scratch = FuzzScratch::fresh();
    const QString archive = FuzzScratch::write(QStringLiteral("update.zip"), data);
    const QString destination = FuzzScratch::makeFolder(QStringLiteral("unpacked"));
    const int fd = ::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    UpdateArchive::Caps caps;
    caps.maximumEntries = 2000;
    caps.maximumUnpackedBytes = 32 * 1024 * 1024;
    UpdateArchive::unpack(fd, destination, caps);
    ::close(fd);

    const QStringList beside = QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (beside != QStringList{QStringLiteral("unpacked"), QStringLiteral("update.zip")})
        FuzzEntries::violated("update_archive", QStringLiteral("written beside the folder: ") + beside.join(u' '));
    QDirIterator it(destination, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        const QString relative = path.mid(destination.size() + 1);
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            if (n < 0 || !UpdateArchive::isContainedLink(relative, QFile::decodeName(QByteArray(target, n))))
                FuzzEntries::violated("update_archive", QStringLiteral("a link out of the tree: ") + relative);
        } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            FuzzEntries::violated("update_archive", QStringLiteral("a special file unpacked: ") + relative);
        } else if (st.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) {
            FuzzEntries::violated("update_archive", QStringLiteral("a set-id or sticky bit kept: ") + relative);
        }
    }
}

// The feeds: an application's release feed, the store's answer and the malware feed.
void feeds(const QByteArray &data)
{
    if (const auto release = Updater::parseAppcast(data)) {
        if (release->notes)
            Updater::plainText(*release->notes);
    }
    Updater::parseLookupReply(data, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    if (const auto entries = MalwareFeed::decode(data)) {
        const auto back = MalwareFeed::decode(MalwareFeed::encode(*entries));
        if (!back || *back != *entries)
            FuzzEntries::violated("feeds", QStringLiteral("a malware feed written back reads differently"));
    }
}

} // namespace

namespace FuzzEntries {

QList<Entry> updateReaders()
{
    return {
        {"update_manifest", updateManifest},
        {"update_archive", updateArchive},
        {"feeds", feeds},
    };
}

} // namespace FuzzEntries
