#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Stateless services on the operating system's facilities: secrets, starting at
// login, the Full Disk Access probe, sounds and removing all of the program's data.

std::optional<QString> keychainRead(const QString &key);
// An empty value deletes the item. False when the keyring did not take the value.
bool keychainSave(const QString &value, const QString &key);
void keychainDelete(const QString &key);

// Nothing on success or when nothing had to be done, else the failure's description.
std::optional<QString> setLaunchAtLogin(bool on);
QString launchAtLoginStatusText();

// Whether the program may read the user's protected files (a probe of a few
// well-known private files and folders below the home folder).
bool hasFullDiskAccess();
// Whether the system has a settings pane where the user grants that access (none of
// the Linux desktops has one), and opening it (nothing when there is none).
bool canOpenFullDiskAccessSettings();
void openFullDiskAccessSettings();
// Whether the system shows the program in a dock, so that "Keep in Dock" changes
// something one can see.
bool hasDock();

// Plays a named sound when "app.playSounds" is on.
void playSound(const QString &name);

// The keychain accounts of the assistant's API keys: "ai.apiKey" holds the key of the
// provider in use, "ai.apiKey.<provider>" the keys put aside for the other providers.
QStringList apiKeyAccounts();

// What removing all of the program's data did, step by step.
struct ResetOutcome
{
    // Step 1: the assistant's keys in the keyring (gone or never there).
    bool keysRemoved = false;
    // Why a key could not be removed; nothing else is removed then.
    QString keyFailure;
    // Step 2: the program's folder (the user's own units and autostart entries kept in
    // DisabledLaunchItems and DisabledAutostart stay).
    bool folderRemoved = false;
    // Step 3: the whole user-defaults domain.
    bool defaultsRemoved = false;
    // Step 4: the program's own entry that starts it at login (gone or never there).
    bool loginItemRemoved = false;
    // Why that entry could not be removed.
    QString loginItemFailure;

    bool complete() const { return keysRemoved && folderRemoved && defaultsRemoved && loginItemRemoved; }
};

// Removes the assistant's keychain items first; only when that worked, the program's
// folder (but for the folder of launch units the user moved aside, which is not the
// program's data), the whole user-defaults domain and the login-item service's own
// entry, so the program does not start again at the next login.
ResetOutcome resetAllData();
