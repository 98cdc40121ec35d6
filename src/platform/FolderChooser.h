#pragma once

#include "platform/Service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class QWindow;

// The desktop's dialog for picking folders or files. It never blocks: the answer arrives
// later, on the main thread, with the chosen paths in the order the user gave them, or
// with nothing when the dialog was dismissed.
class FolderChooser
{
public:
    enum class Mode { Folders, Files };

    struct Request
    {
        Mode mode = Mode::Folders;
        bool multiple = true;
        QString acceptLabel;   // the confirming button, e.g. "Scan" or "Add"
        QString title;
        QString startFolder;   // empty: the portal's own choice, else the home folder
        QWindow *parent = nullptr;
    };

    using Answer = std::function<void(const QStringList &paths)>;

    virtual ~FolderChooser() = default;

    // Shows the dialog. `answer` runs exactly once unless `context` is destroyed first.
    virtual void choose(const Request &request, QObject *context, Answer answer) = 0;

    static FolderChooser &shared() { return Service<FolderChooser>::get(); }
};
BRINMOOR_DECLARE_SERVICE(FolderChooser)

// The desktop portal's file chooser on the session bus (several folders at once, an
// accept label, a starting folder); without a portal, Qt's own dialog, which picks one
// folder, or several files.
class DesktopFolderChooser : public FolderChooser
{
public:
    // Automatic: the portal when the session bus offers one, else Qt's dialog.
    enum class Backend { Automatic, Portal, Dialog };
    explicit DesktopFolderChooser(Backend backend = Backend::Automatic) : m_backend(backend) {}

    void choose(const Request &request, QObject *context, Answer answer) override;

    // The portal's OpenFile options for a request (public for the tests).
    static QVariantMap portalOptions(const Request &request, const QString &handleToken);
    // Local paths of the portal's "uris" answer; anything but file: URIs is dropped.
    static QStringList localPaths(const QStringList &uris);

private:
    Backend m_backend;
    static bool portalAvailable();
    static void chooseWithPortal(const Request &request, QPointer<QObject> context, Answer answer);
    static void chooseWithDialog(const Request &request, QPointer<QObject> context, Answer answer);
};
