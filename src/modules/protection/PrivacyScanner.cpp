#include "modules/protection/PrivacyScanner.h"

#include "engine/FileScanner.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <algorithm>
#include <sys/stat.h>

namespace {

QMutex configMutex;
QStringList applicationOverride;
QStringList desktopOverride;

const QString historyNote = QStringLiteral("\u26A0\uFE0F You'll be logged out of some sites");
const QString cookiesNote = QStringLiteral("\u26A0\uFE0F You'll be logged out of sites");
const QString cacheNote = QStringLiteral("Safe \u2014 no logout");

using Candidate = PrivacyScanner::Candidate;

// The profiles of a Chromium-family browser: "Default" and "Profile <n>", by name.
QStringList chromiumProfiles(const QString &userData)
{
    QStringList profiles;
    DirectoryWalker::walk(userData, {}, [&](const DirectoryWalker::Entry &entry) {
        const std::optional<QString> name = entry.exactName();
        if (entry.kind == DirectoryWalker::Kind::directory && name
            && (*name == QLatin1String("Default") || name->startsWith(QLatin1String("Profile "))))
            profiles.append(*name);
        return DirectoryWalker::Action::skip;
    });
    std::sort(profiles.begin(), profiles.end());
    return profiles;
}

// The Chromium family's history and cookie files of every profile.
void addChromiumProfiles(QList<Candidate> &list, const QString &userData, const QString &browser,
                         const QStringList &apps, const QStringList &entries, bool cookies)
{
    for (const QString &profile : chromiumProfiles(userData)) {
        const QString suffix = profile == QLatin1String("Default") ? QString() : QStringLiteral(" (%1)").arg(profile);
        const QString folder = userData + '/' + profile;
        list.append({folder + QStringLiteral("/History"), browser + QStringLiteral(" History") + suffix, historyNote,
                     apps, entries});
        if (cookies) {
            // Newer versions keep the cookies in the profile's Network folder.
            for (const QString &file : {QStringLiteral("/Cookies"), QStringLiteral("/Network/Cookies")})
                list.append({folder + file, browser + QStringLiteral(" Cookies") + suffix, cookiesNote, apps, entries});
        }
    }
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

namespace PrivacyScanner {

QList<Candidate> candidates()
{
    const QString library = Folders::home() + QStringLiteral("/Library/");
    const QString support = library + QStringLiteral("Application Support/");
    const QString caches = library + QStringLiteral("Caches/");
    const QString sharedFiles = support + QStringLiteral("com.apple.sharedfilelist/com.apple.LSSharedFileList.");
    const QStringList safari = {QStringLiteral("Safari")};
    const QStringList chrome = {QStringLiteral("Google Chrome")};
    const QStringList brave = {QStringLiteral("Brave Browser")};
    const QStringList arc = {QStringLiteral("Arc")};
    const QStringList edge = {QStringLiteral("Microsoft Edge")};
    const QStringList firefox = {QStringLiteral("Firefox")};
    const QStringList whatsapp = {QStringLiteral("WhatsApp")};
    const QStringList slack = {QStringLiteral("Slack")};
    const QStringList telegram = {QStringLiteral("Telegram")};
    const QStringList signal = {QStringLiteral("Signal")};
    const QStringList discord = {QStringLiteral("Discord")};
    const QString chatNote = QStringLiteral("\u26A0\uFE0F Chat history \u2014 deleting is permanent");

    QList<Candidate> list = {
        {library + "Safari/History.db", "Safari History", historyNote, safari, {}},
        {library + "Cookies/Cookies.binarycookies", "Safari Cookies", cookiesNote, safari, {}},
        {caches + "com.apple.Safari", "Safari Cache", cacheNote, safari, {}},
        {library + "Safari/Downloads.plist", "Safari Downloads", QStringLiteral("\u26A0\uFE0F Clears the download history"), safari, {}},
        {library + "Safari/RecentlyClosedTabs.plist", "Safari Closed Tabs", QStringLiteral("\u26A0\uFE0F Clears recently closed tabs"), safari, {}},
        {library + "Safari/Form Values", "Safari Form Values", QStringLiteral("\u26A0\uFE0F Clears saved form entries"), safari, {}},
        {support + "Google/Chrome/Default/History", "Chrome History", historyNote, chrome, {}},
        {support + "Google/Chrome/Default/Cookies", "Chrome Cookies", cookiesNote, chrome, {}},
        {caches + "Google/Chrome", "Chrome Cache", cacheNote, chrome, {}},
        {support + "BraveSoftware/Brave-Browser/Default/History", "Brave History", historyNote, brave, {}},
        {caches + "BraveSoftware/Brave-Browser", "Brave Cache", cacheNote, brave, {}},
        {support + "Arc/User Data/Default/History", "Arc History", historyNote, arc, {}},
        {caches + "Arc", "Arc Cache", cacheNote, arc, {}},
        {support + "Microsoft Edge/Default/History", "Edge History", historyNote, edge, {}},
        {caches + "Microsoft Edge", "Edge Cache", cacheNote, edge, {}},
        {support + "Firefox", "Firefox Data", QStringLiteral("\u26A0\uFE0F May log you out"), firefox, {}},
        {caches + "Firefox", "Firefox Cache", cacheNote, firefox, {}},
        {support + "WhatsApp", "WhatsApp Data", chatNote, whatsapp, {}},
        {caches + "WhatsApp", "WhatsApp Cache", QStringLiteral("Safe \u2014 no chat history"), whatsapp, {}},
        {support + "Slack", "Slack Data", QStringLiteral("\u26A0\uFE0F May remove downloaded channels"), slack, {}},
        {caches + "Slack", "Slack Cache", QStringLiteral("Safe \u2014 no messages"), slack, {}},
        {support + "Telegram Desktop", "Telegram Data", chatNote, telegram, {}},
        {caches + "Telegram", "Telegram Cache", QStringLiteral("Safe \u2014 no chat history"), telegram, {}},
        {support + "Signal", "Signal Data", chatNote, signal, {}},
        {support + "discord/Cache", "Discord Cache", QStringLiteral("Safe \u2014 no messages"), discord, {}},
        {sharedFiles + "ApplicationRecentDocuments", "Recent Documents", QStringLiteral("\u26A0\uFE0F Clears the recent-files list"), {}, {}},
        {sharedFiles + "RecentApplications.sfl3", "Recent Applications", QStringLiteral("\u26A0\uFE0F Clears the recently used apps list"), {}, {}},
        {sharedFiles + "RecentServers.sfl3", "Recent Servers", QStringLiteral("\u26A0\uFE0F Clears recently connected servers"), {}, {}},
    };

    // Where the same browsers and apps keep the same files on Linux. Arc, WhatsApp and
    // Safari have no Linux version; the recent applications and servers lists have no
    // counterpart.
    const QString config = Folders::configHome() + '/';
    const QString cache = Folders::cacheHome() + '/';
    const QString data = Folders::appSupport() + '/';
    const QStringList chromeEntries = {"google-chrome.desktop", "com.google.Chrome.desktop"};
    const QStringList braveEntries = {"brave-browser.desktop", "com.brave.Browser.desktop"};
    const QStringList edgeEntries = {"microsoft-edge.desktop", "com.microsoft.Edge.desktop"};
    const QStringList firefoxEntries = {"firefox.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop"};
    const QStringList slackEntries = {"slack.desktop", "com.slack.Slack.desktop"};
    const QStringList telegramEntries = {"org.telegram.desktop.desktop", "telegramdesktop.desktop"};
    const QStringList signalEntries = {"signal-desktop.desktop", "org.signal.Signal.desktop"};
    const QStringList discordEntries = {"discord.desktop", "com.discordapp.Discord.desktop"};

    // Chrome History and Cookies (Application Support/Google/Chrome/Default/…), Chrome Cache.
    addChromiumProfiles(list, config + "google-chrome", "Chrome", chrome, chromeEntries, true);
    list.append({cache + "google-chrome", "Chrome Cache", cacheNote, chrome, chromeEntries});
    // Brave History (…/BraveSoftware/Brave-Browser/Default/History), Brave Cache.
    addChromiumProfiles(list, config + "BraveSoftware/Brave-Browser", "Brave", brave, braveEntries, false);
    list.append({cache + "BraveSoftware/Brave-Browser", "Brave Cache", cacheNote, brave, braveEntries});
    // Edge History (…/Microsoft Edge/Default/History), Edge Cache.
    addChromiumProfiles(list, config + "microsoft-edge", "Edge", edge, edgeEntries, false);
    list.append({cache + "microsoft-edge", "Edge Cache", cacheNote, edge, edgeEntries});
    // Firefox Data (Application Support/Firefox), Firefox Cache (Caches/Firefox).
    list.append({Folders::home() + "/.mozilla/firefox", "Firefox Data", QStringLiteral("\u26A0\uFE0F May log you out"),
                 firefox, firefoxEntries});
    list.append({cache + "mozilla/firefox", "Firefox Cache", cacheNote, firefox, firefoxEntries});
    // Slack Data (Application Support/Slack), Slack Cache (Caches/Slack).
    list.append({config + "Slack", "Slack Data", QStringLiteral("\u26A0\uFE0F May remove downloaded channels"), slack,
                 slackEntries});
    list.append({config + "Slack/Cache", "Slack Cache", QStringLiteral("Safe \u2014 no messages"), slack, slackEntries});
    // Telegram Data (Application Support/Telegram Desktop).
    list.append({data + "TelegramDesktop", "Telegram Data", chatNote, telegram, telegramEntries});
    // Signal Data (Application Support/Signal).
    list.append({config + "Signal", "Signal Data", chatNote, signal, signalEntries});
    // Discord Cache (Application Support/discord/Cache).
    list.append({config + "discord/Cache", "Discord Cache", QStringLiteral("Safe \u2014 no messages"), discord,
                 discordEntries});
    // Recent Documents (…LSSharedFileList.ApplicationRecentDocuments): the desktop's list.
    list.append({data + "recently-used.xbel", "Recent Documents", QStringLiteral("\u26A0\uFE0F Clears the recent-files list"),
                 {}, {}});
    return list;
}

QStringList applicationFolders()
{
    {
        QMutexLocker lock(&configMutex);
        if (!applicationOverride.isEmpty())
            return applicationOverride;
    }
    return {QStringLiteral("/Applications"), Folders::home() + QStringLiteral("/Applications"),
            QStringLiteral("/System/Applications")};
}

void setApplicationFolders(const QStringList &folders)
{
    QMutexLocker lock(&configMutex);
    applicationOverride = folders;
}

QStringList desktopEntryFolders()
{
    {
        QMutexLocker lock(&configMutex);
        if (!desktopOverride.isEmpty())
            return desktopOverride;
    }
    QStringList folders = {Folders::appSupport() + QStringLiteral("/applications")};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        if (dir.startsWith('/'))
            folders.append(QDir::cleanPath(dir) + QStringLiteral("/applications"));
    }
    folders.append(Folders::appSupport() + QStringLiteral("/flatpak/exports/share/applications"));
    folders.append(QStringLiteral("/var/lib/flatpak/exports/share/applications"));
    folders.append(QStringLiteral("/var/lib/snapd/desktop/applications"));
    folders.removeDuplicates();
    return folders;
}

void setDesktopEntryFolders(const QStringList &folders)
{
    QMutexLocker lock(&configMutex);
    desktopOverride = folders;
}

bool isInstalled(const Candidate &candidate)
{
    for (const QString &app : candidate.apps) {
        for (const QString &folder : applicationFolders()) {
            if (exists(folder + '/' + app + QStringLiteral(".app")))
                return true;
        }
    }
    for (const QString &entry : candidate.desktopEntries) {
        for (const QString &folder : desktopEntryFolders()) {
            if (exists(folder + '/' + entry))
                return true;
        }
    }
    return false;
}

QList<PrivacyItem> scan(bool includeLeftovers)
{
    QList<PrivacyItem> items;
    for (const Candidate &candidate : candidates()) {
        const QByteArray native = QFile::encodeName(candidate.path);
        struct stat st;
        if (::stat(native.constData(), &st) != 0 || ::lstat(native.constData(), &st) != 0)
            continue;
        QString note = candidate.note;
        if (!candidate.apps.isEmpty() && !isInstalled(candidate)) {
            if (!includeLeftovers)
                continue;
            note = leftoverPrefix + note;
        }
        // Measured without following links: a link counts as nothing.
        const qint64 size = S_ISDIR(st.st_mode) ? FileScanner::allocatedSize(candidate.path, false)
                            : S_ISREG(st.st_mode) ? qint64(st.st_size)
                                                  : 0;
        items.append({QUuid::createUuid(), candidate.path, candidate.name, size, note});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const PrivacyItem &a, const PrivacyItem &b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}

} // namespace PrivacyScanner
