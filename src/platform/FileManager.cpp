/*
 * Sends the paths as file URIs in one asynchronous D-Bus call and turns its outcome into true or
 * false for the caller. The callback moves into the handler on the reply watcher, which outlives
 * showItems(). Without a session bus, done(false) runs before showItems() returns.
 */
#include "platform/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>

BRINMOOR_DEFAULT_SERVICE(FileManager, DBusFileManager)

void DBusFileManager::showItems(const QStringList &paths, std::function<void(bool)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (done)
            done(false);
        return;
    }
    QStringList uris;
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call.setArguments({uris, QString()});
    // A file manager that is activated on demand may take a few seconds to start.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher *w) {
                         // No reply within the 5000 ms is an error too, and reports false.
                         const bool ok = !w->isError();
                         // The watcher is still emitting its signal, so its deletion waits for the
                         // event loop.
                         w->deleteLater();
                         if (done)
                             done(ok);
                     });
}
