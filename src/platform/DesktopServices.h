#pragma once

#include "platform/Service.h"

#include <QStringList>
#include <QUrl>

// What the desktop offers the program: opening links and files, and the list of
// languages the user prefers.
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;
    // Opens a link or a file with the desktop's handler; false when none took it.
    virtual bool openUrl(const QUrl &url) = 0;
    // The user's preferred languages, most preferred first (for example "de-AT").
    virtual QStringList preferredLanguages() = 0;
    // Opens the software center at its page of available updates; false when there is
    // none to open.
    virtual bool openSoftwareUpdates() { return false; }
    // Whether a software center is installed that can open an application's page.
    virtual bool hasSoftwareCenter() { return false; }

    static DesktopServices &shared() { return Service<DesktopServices>::get(); }
};
BRINMOOR_DECLARE_SERVICE(DesktopServices)

class SystemDesktopServices : public DesktopServices
{
public:
    bool openUrl(const QUrl &url) override;
    QStringList preferredLanguages() override;
    // GNOME Software or Discover, whichever is installed.
    bool openSoftwareUpdates() override;
    bool hasSoftwareCenter() override;
};
