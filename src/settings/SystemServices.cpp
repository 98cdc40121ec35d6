#include "settings/SystemServices.h"

#include "platform/Folders.h"
#include "platform/LoginItemService.h"
#include "platform/SecretStore.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemFeatures.h"
#include "platform/UserDefaults.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

std::optional<QString> keychainRead(const QString &key)
{
    return SecretStore::shared().read(key);
}

bool keychainSave(const QString &value, const QString &key)
{
    if (value.isEmpty()) {
        keychainDelete(key);
        return true;
    }
    return SecretStore::shared().write(key, value);
}

QStringList apiKeyAccounts()
{
    QStringList accounts{QStringLiteral("ai.apiKey")};
    for (const char *provider : {"openAI", "anthropic", "google", "openRouter", "groq", "mistral", "xAI",
                                 "deepSeek", "ollama", "lmStudio", "apple", "custom"})
        accounts << QStringLiteral("ai.apiKey.") + QLatin1String(provider);
    return accounts;
}

void keychainDelete(const QString &key)
{
    SecretStore::shared().remove(key);
}

std::optional<QString> setLaunchAtLogin(bool on)
{
    LoginItemService &service = LoginItemService::shared();
    const int state = service.status();
    if (on) {
        if (state == LoginItemService::Enabled)
            return std::nullopt;
        return service.registerApp();
    }
    if (state != LoginItemService::Enabled && state != LoginItemService::RequiresApproval)
        return std::nullopt;
    return service.unregisterApp();
}

QString launchAtLoginStatusText()
{
    switch (LoginItemService::shared().status()) {
    case LoginItemService::NotRegistered:
        return localized(QStringLiteral("login.off"));
    case LoginItemService::Enabled:
        return localized(QStringLiteral("login.enabled"));
    case LoginItemService::RequiresApproval:
        return localized(QStringLiteral("login.approval"));
    case LoginItemService::NotFound:
        return localized(QStringLiteral("login.unavailable"));
    default:
        return localized(QStringLiteral("login.unknown"));
    }
}

bool hasFullDiskAccess()
{
    const QString home = Folders::home();
    static const char *protectedFiles[] = {"Library/Safari/History.db", "Library/Messages/chat.db",
                                           "Library/Application Support/com.apple.TCC/TCC.db"};
    for (const char *relative : protectedFiles) {
        const QString path = home + '/' + QLatin1String(relative);
        if (!QFileInfo::exists(path))
            continue;
        // Never blocks on a FIFO and never follows a planted link.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        ::close(fd);
        return got == 1;
    }
    static const char *protectedFolders[] = {"Library/Mail", "Library/Application Support/AddressBook"};
    for (const char *relative : protectedFolders) {
        const QString path = home + '/' + QLatin1String(relative);
        if (!QFileInfo::exists(path))
            continue;
        DIR *listing = ::opendir(QFile::encodeName(path).constData());
        if (!listing)
            return false;
        const bool readable = ::readdir(listing) != nullptr;
        ::closedir(listing);
        return readable;
    }
    return true;
}

bool canOpenFullDiskAccessSettings()
{
    return SystemFeatures::shared().hasPrivacySettings();
}

void openFullDiskAccessSettings()
{
    SystemFeatures::shared().openPrivacySettings();
}

bool hasDock()
{
    return SystemFeatures::shared().hasDock();
}

void playSound(const QString &name)
{
    if (!AppSettings::shared().playSounds())
        return;
    SoundPlayer::shared().play(name);
}

namespace {

// Empties the program's folder but for the folders named in `kept` (directly inside it)
// and removes the folder itself when nothing is kept. A link inside is removed, never
// followed.
bool removeProgramFolder(const QStringList &kept)
{
    const QString folder = Folders::programFolder();
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(folder);
    bool ok = true;
    bool keptAny = false;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (kept.contains(entry.fileName()) && entry.isDir() && !entry.isSymLink()) {
            keptAny = true;
            continue;
        }
        const bool gone = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                              : QFile::remove(entry.filePath());
        ok = ok && gone;
    }
    if (ok && !keptAny)
        ok = QDir().rmdir(folder);
    return ok;
}

// Removes a folder of the program's with everything in it; a link in its place is
// removed itself, never followed. True when nothing is left there.
bool removeOwnFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(folder);
    return QDir(folder).removeRecursively();
}

} // namespace

ResetOutcome resetAllData()
{
    ResetOutcome outcome;
    for (const QString &account : apiKeyAccounts()) {
        const SecretStore::Removal removal = SecretStore::shared().remove(account);
        if (!removal.done()) {
            outcome.keyFailure = removal.reason;
            return outcome;
        }
    }
    outcome.keysRemoved = true;
    // The user's own units and autostart entries that Optimization put aside stay, with
    // what it knows of the copies it wrote to hide the system's entries and of a move
    // of them cut short; so do the user's own malware rule files.
    outcome.folderRemoved = removeProgramFolder({QStringLiteral("DisabledLaunchItems"), QStringLiteral("DisabledAutostart"),
                                                 QStringLiteral("LaunchItemMoves"), QStringLiteral("Rules")});
    // The program's caches (the counts of the malware databases, thumbnails…).
    outcome.folderRemoved = removeOwnFolder(Folders::programCacheFolder()) && outcome.folderRemoved;
    UserDefaults &defaults = UserDefaults::standard();
    outcome.defaultsRemoved = defaults.removeDomain();
    defaults.synchronize();
    // The settings' folder goes too once it is empty (rmdir leaves a folder that is not).
    if (outcome.defaultsRemoved)
        QDir().rmdir(QFileInfo(UserDefaults::standardFilePath()).absolutePath());
    // Only the entry the login-item service itself writes; nothing else in its folder.
    const std::optional<QString> failure = LoginItemService::shared().unregisterApp();
    outcome.loginItemRemoved = !failure;
    outcome.loginItemFailure = failure.value_or(QString());
    return outcome;
}
