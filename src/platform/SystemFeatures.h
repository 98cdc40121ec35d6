#pragma once

#include "platform/Service.h"

#include <QString>

// The places of the desktop that some controls lead to, and whether this system has
// them. A control whose place is missing here is not offered: the screens ask this
// adapter before they show it.
class SystemFeatures
{
public:
    virtual ~SystemFeatures() = default;
    // Whether running programs show an icon in a dock that a program may hide.
    virtual bool hasDock() = 0;
    // Whether the system keeps a settings pane where the user allows programs to read
    // private files and use devices (the list the access probes stand for).
    virtual bool hasPrivacySettings() = 0;
    // Opens that pane; false when there is none or it could not be opened.
    virtual bool openPrivacySettings() = 0;
    // Whether the file system keeps "purgeable" space: storage the system frees on its own
    // when it runs low. Where it does not, no screen shows a figure for it.
    virtual bool hasPurgeableSpace() = 0;
    // Whether the system has an app store whose public lookup service tells the newest
    // version of an app installed from it (on Linux: Flatpak, whose remotes are asked).
    // The switch "app.storeLookups" is offered only where there is one.
    virtual bool hasAppStoreLookups() = 0;
    // The oldest system version the program runs on, as the system numbers its releases;
    // empty where there is no such number to name.
    virtual QString minimumSystemVersion() = 0;

    static SystemFeatures &shared() { return Service<SystemFeatures>::get(); }
};
BRINMOOR_DECLARE_SERVICE(SystemFeatures)

// The Linux desktops: no dock a program may hide itself from, no list of programs
// allowed to read private files (so no pane to open), no purgeable space, the Flatpak
// remotes as the store's lookup where Flatpak is installed, and no single system
// version number to require.
class LinuxSystemFeatures : public SystemFeatures
{
public:
    bool hasDock() override { return false; }
    bool hasPrivacySettings() override { return false; }
    bool openPrivacySettings() override { return false; }
    bool hasPurgeableSpace() override { return false; }
    bool hasAppStoreLookups() override;
    QString minimumSystemVersion() override { return {}; }
};
