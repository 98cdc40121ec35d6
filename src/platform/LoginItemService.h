#pragma once

#include "platform/Service.h"

#include <QString>
#include <optional>

// Registration of the program as something that starts at login.
class LoginItemService
{
public:
    // The states the service reports, by number.
    enum Status { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };

    virtual ~LoginItemService() = default;
    virtual int status() = 0;
    // Each gives nothing on success, else the failure's description.
    virtual std::optional<QString> registerApp() = 0;
    virtual std::optional<QString> unregisterApp() = 0;
    // At start: a registration that no longer starts this program where it now lives (its
    // installation moved, or an installed copy runs where the entry names a build) is
    // pointed at it again. True when it was rewritten.
    virtual bool repairIfMoved() { return false; }

    static LoginItemService &shared() { return Service<LoginItemService>::get(); }
};
BRINMOOR_DECLARE_SERVICE(LoginItemService)

// The XDG autostart entry ~/.config/autostart/brinmoor.desktop, pointing at the
// running executable. "Not found" means the program has no stable path to start.
class XdgAutostartService : public LoginItemService
{
public:
    // An empty executable path means the running program's own.
    explicit XdgAutostartService(const QString &executable = QString());

    int status() override;
    std::optional<QString> registerApp() override;
    std::optional<QString> unregisterApp() override;
    bool repairIfMoved() override;

    static QString entryPath();
    // The Exec value for a path, quoted as the desktop-entry format wants.
    static QString execLine(const QString &executable);
    // The program an Exec value starts (its first argument, unquoted); empty when the
    // value cannot be read.
    static QString programOfExecLine(const QString &value);
    // Whether a program lies in a self-contained installation (bin/ beside the marker).
    static bool isInstalledCopy(const QString &executable);

private:
    QString executable() const;
    QString m_executable;
};
