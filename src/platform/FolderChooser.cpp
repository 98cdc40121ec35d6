/*
 * Lets the user pick files or folders through the desktop portal, or through Qt's own dialog when
 * the portal is not selected, not available or answers the call with an error. choose() selects
 * the way. On the portal way the call's reply carries just a request path, while the chosen URIs
 * come in a separate signal that a PortalResponse waits for. Both ways clean the paths, give an
 * empty list on cancel, and drop the answer when the context object is gone.
 */
#include "platform/FolderChooser.h"
#include "platform/Folders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QUrl>
#include <QWindow>

#include <limits>
#include <memory>

BRINMOOR_DEFAULT_SERVICE(FolderChooser, DesktopFolderChooser)

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString parentWindowHandle(QWindow *window)
{
    if (!window)
        window = QGuiApplication::focusWindow();
    // An X11 window id goes over as hexadecimal text: id 0x2a00007 gives "x11:2a00007". On other
    // platforms, or with no window at all, the handle is empty and the dialog has no parent.
    if (window && QGuiApplication::platformName() == QLatin1String("xcb"))
        return QStringLiteral("x11:%1").arg(window->winId(), 0, 16);
    return {};
}

// Where the portal will put the request object for a given token: the caller's unique
// name without its colon, dots turned into underscores.
QString expectedRequestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    // With the bus name ":1.42" and the token "brinmoor7" the path ends in
    // "/request/1_42/brinmoor7".
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

// Waits for the portal's Response signal on one request object and answers once.
class PortalResponse : public QObject
{
    Q_OBJECT

public:
    PortalResponse(QPointer<QObject> context, FolderChooser::Answer answer)
        : m_context(std::move(context)), m_answer(std::move(answer))
    {
    }

    // Moves the subscription to `path`, dropping the former one first, so that one request object
    // is heard at a time. It is called with the expected path and again with the path from the
    // reply; when the two are equal the second call changes nothing.
    bool listen(const QString &path)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (path == m_path)
            return true;
        if (!m_path.isEmpty())
            bus.disconnect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                           SLOT(onResponse(uint, QVariantMap)));
        m_path = path;
        return bus.connect(portalService, m_path, requestInterface, QStringLiteral("Response"), this,
                           SLOT(onResponse(uint, QVariantMap)));
    }

    void finish(const QStringList &paths)
    {
        // After the first answer this object lives on until the event loop deletes it, and another
        // signal may arrive in that time; the flag keeps the answer from being given twice.
        if (m_done)
            return;
        m_done = true;
        if (m_context)
            m_answer(paths);
        // finish() runs inside a slot of this same object, so it must not be deleted on the spot.
        deleteLater();
    }

public slots:
    // Connected through the SLOT text in listen(), which is matched at run time: a changed name or
    // parameter list still compiles, but the connection then fails.
    void onResponse(uint response, const QVariantMap &results)
    {
        // 0 is a confirmed choice; 1 the user cancelled; 2 the dialog ended otherwise.
        finish(response == 0 ? DesktopFolderChooser::localPaths(results.value(QStringLiteral("uris")).toStringList())
                             : QStringList());
    }

private:
    // Becomes null when the asking object is destroyed, which is how finish() knows to drop the
    // answer.
    QPointer<QObject> m_context;
    FolderChooser::Answer m_answer;
    QString m_path;
    bool m_done = false;
};

} // namespace

// `handleToken` must be the token from which the expected request path was built, or the first
// subscription listens on the wrong object. The label and the start folder are left out when
// empty, leaving them to the portal.
QVariantMap DesktopFolderChooser::portalOptions(const Request &request, const QString &handleToken)
{
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), handleToken);
    options.insert(QStringLiteral("multiple"), request.multiple);
    options.insert(QStringLiteral("directory"), request.mode == Mode::Folders);
    options.insert(QStringLiteral("modal"), true);
    if (!request.acceptLabel.isEmpty())
        options.insert(QStringLiteral("accept_label"), request.acceptLabel);
    if (!request.startFolder.isEmpty()) {
        // A NUL-terminated byte string, as the portal expects.
        QByteArray folder = QFile::encodeName(QDir::cleanPath(request.startFolder));
        // The terminator QByteArray keeps for itself is not part of its size and would not be
        // sent, so a NUL is added as real data.
        folder.append('\0');
        options.insert(QStringLiteral("current_folder"), folder);
    }
    return options;
}

QStringList DesktopFolderChooser::localPaths(const QStringList &uris)
{
    QStringList paths;
    for (const QString &text : uris) {
        const QUrl url(text);
        if (!url.isLocalFile())
            continue;
        const QString path = QDir::cleanPath(url.toLocalFile());
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

bool DesktopFolderChooser::portalAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(portalService))
        return true;
    // A portal that is not running still counts when the bus can start it on demand. This query,
    // like the one above, blocks until the bus replies.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(portalService);
}

void DesktopFolderChooser::choose(const Request &request, QObject *context, Answer answer)
{
    // A context that is null from the start looks the same as one destroyed later: the answer is
    // not called.
    QPointer<QObject> guard(context);
    // The bus is asked for a portal only in Automatic; Backend::Portal goes ahead without the
    // check.
    const bool portal = m_backend == Backend::Portal || (m_backend == Backend::Automatic && portalAvailable());
    if (portal)
        chooseWithPortal(request, guard, std::move(answer));
    else
        chooseWithDialog(request, guard, std::move(answer));
}

void DesktopFolderChooser::chooseWithPortal(const Request &request, QPointer<QObject> context, Answer answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A fresh random number for each request keeps the paths of two open requests apart.
    const QString token = QStringLiteral("brinmoor%1").arg(QRandomGenerator::global()->generate());
    // The answer is copied, not moved, because the reply handler below needs its own copy for the
    // fallback dialog.
    auto *response = new PortalResponse(context, answer);
    // Listen before asking, so that a quick answer is not missed.
    response->listen(expectedRequestPath(bus, token));

    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface,
                                                       QStringLiteral("OpenFile"));
    call << parentWindowHandle(request.parent) << request.title << portalOptions(request, token);
    // The dialog stays open as long as the user likes.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, std::numeric_limits<int>::max()));
    // With `response` as the receiver, the connection ends when that object is deleted, so the
    // handler cannot run with a dangling pointer. The request, context and answer are captured by
    // value because choose() has long returned by then.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, response,
                     [response, request, context, answer](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *w;
                         if (reply.isError()) {
                             // A portal without a file chooser: use our own dialog.
                             response->deleteLater();
                             chooseWithDialog(request, context, answer);
                             return;
                         }
                         // Older portals choose the request path themselves.
                         response->listen(reply.value().path());
                     });
}

void DesktopFolderChooser::chooseWithDialog(const Request &request, QPointer<QObject> context, Answer answer)
{
    // Qt's dialog would open in the working directory; the home folder is where a user
    // expects to start.
    const QString start = request.startFolder.isEmpty() ? Folders::home() : request.startFolder;
    // The dialog has no parent to delete it, so it deletes itself on close.
    auto *dialog = new QFileDialog(nullptr, request.title, start);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (request.mode == Mode::Folders) {
        // Qt's dialog picks one folder at a time.
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        // `multiple` takes effect here for files; the folder branch above does not look at it.
        dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!request.acceptLabel.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    // Held by shared pointer so that the handler can set it, since a lambda's plain captured
    // copies are const.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, context, answer, answered](int result) {
        if (*answered)
            return;
        *answered = true;
        QStringList paths;
        // Any other result leaves the list empty, which tells the caller that nothing was chosen.
        if (result == QDialog::Accepted)
            for (const QString &path : dialog->selectedFiles())
                paths.append(QDir::cleanPath(path));
        if (context)
            answer(paths);
    });
    // open() returns at once and the answer comes through the handler above, so on this way too
    // choose() does not wait for the user.
    dialog->open();
}

#include "FolderChooser.moc"
