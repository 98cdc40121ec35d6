/*
 * Bridges a future to a callback through a watcher parented to `context`; finished is connected
 * before setFuture(), so a read that completes at once is still delivered.
 */
#include "app/HomeVolume.h"

#include "platform/Folders.h"

#include <QFutureWatcher>

void readHomeVolume(QObject *context, std::function<void(const std::optional<VolumeInfo> &)> done)
{
    using Watcher = QFutureWatcher<std::optional<VolumeInfo>>;
    auto *watcher = new Watcher(context);
    QObject::connect(watcher, &Watcher::finished, context, [watcher, done = std::move(done)] {
        const std::optional<VolumeInfo> volume = watcher->result();
        watcher->deleteLater();
        done(volume);
    });
    watcher->setFuture(VolumeInfo::readLater(Folders::home()));
}
