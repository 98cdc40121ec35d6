#pragma once

#include "platform/DesktopServices.h"
#include "platform/LoginItemService.h"
#include "platform/SecretStore.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemFeatures.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// Test doubles of the platform adapters. Get the installed one back with
// `fake<T>()`, e.g. fake<RecordingSoundPlayer>().played.

class RecordingSoundPlayer : public SoundPlayer
{
public:
    void play(const QString &name) override { played.append(name); }
    QStringList played;
};

class FakeLoginItemService : public LoginItemService
{
public:
    int status() override { return state; }
    std::optional<QString> registerApp() override
    {
        ++registerCalls;
        if (failure)
            return failure;
        state = Enabled;
        return std::nullopt;
    }
    std::optional<QString> unregisterApp() override
    {
        ++unregisterCalls;
        if (failure)
            return failure;
        state = NotRegistered;
        return std::nullopt;
    }
    int state = NotRegistered;
    int registerCalls = 0;
    int unregisterCalls = 0;
    std::optional<QString> failure;
};

class FakeDesktopServices : public DesktopServices
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QStringList preferredLanguages() override { return languages; }
    bool openSoftwareUpdates() override
    {
        ++softwareUpdatesOpened;
        return softwareCenter;
    }
    bool hasSoftwareCenter() override { return softwareCenter; }
    QList<QUrl> opened;
    int softwareUpdatesOpened = 0;
    bool softwareCenter = true; // GNOME Software or Discover installed
    QStringList languages{QStringLiteral("en-US")};
};

// A system with or without a dock, a privacy settings pane, purgeable space, store
// lookups and a minimum version (all missing at first, as on Linux); counts how often the pane was asked to open.
class FakeSystemFeatures : public SystemFeatures
{
public:
    bool hasDock() override { return dock; }
    bool hasPrivacySettings() override { return privacySettings; }
    bool openPrivacySettings() override
    {
        ++privacySettingsOpened;
        return privacySettings;
    }
    bool hasPurgeableSpace() override { return purgeable; }
    bool hasAppStoreLookups() override { return appStore; }
    QString minimumSystemVersion() override { return minimumVersion; }
    bool dock = false;
    bool privacySettings = false;
    bool purgeable = false;
    bool appStore = false;
    QString minimumVersion;
    int privacySettingsOpened = 0;
};

// The adapter of that kind that is in place, as its test double.
template <class Fake>
Fake &fake();

template <>
inline RecordingSoundPlayer &fake<RecordingSoundPlayer>() { return dynamic_cast<RecordingSoundPlayer &>(SoundPlayer::shared()); }
template <>
inline FakeLoginItemService &fake<FakeLoginItemService>() { return dynamic_cast<FakeLoginItemService &>(LoginItemService::shared()); }
template <>
inline FakeDesktopServices &fake<FakeDesktopServices>() { return dynamic_cast<FakeDesktopServices &>(DesktopServices::shared()); }
template <>
inline FakeSystemFeatures &fake<FakeSystemFeatures>() { return dynamic_cast<FakeSystemFeatures &>(SystemFeatures::shared()); }
template <>
inline MemorySecretStore &fake<MemorySecretStore>() { return dynamic_cast<MemorySecretStore &>(SecretStore::shared()); }
