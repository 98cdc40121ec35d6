/*
 * Builds the table of places where browsers, chat apps and the desktop keep traces, and measures
 * the ones that exist. candidates() puts the table together anew at each call, from fixed paths
 * and from the browser profiles it finds on disk at that moment; scan() then checks each row for
 * presence, size and an installed owner, and sorts the result by size. Rows for macOS and Linux
 * stand in one table with no platform switch, because a path that does not exist simply drops out
 * in scan(). The folders that isInstalled() searches can be replaced, and those two lists are the
 * state shared between threads, behind one mutex.
 */
#include "modules/protection/PrivacyScanner.h"

#include "engine/FileScanner.h"
#include "engine/JunkLocations.h"
#include "platform/PrivateFile.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QMutex>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Guards the two override lists below. The getters hold it just long enough to copy a list out, so
// the default folders are worked out with the lock released.
QMutex configMutex;
// Empty means that no override is set, so an empty list cannot be used to say "look nowhere"; it
// brings the default folders back.
QStringList applicationOverride;
QStringList desktopOverride;

// The sign is two code points, U+26A0 and U+FE0F, and a note has to begin with both to count as a
// warning in the list model. The model also looks up the translation by the note's wording, so a
// reworded note needs its entry there changed too.
const QString historyNote = QStringLiteral("\u26A0\uFE0F You'll be logged out of some sites");
const QString cookiesNote = QStringLiteral("\u26A0\uFE0F You'll be logged out of sites");
// Carries no warning sign, which is what sets the rows that cost the user nothing apart from the
// others.
const QString cacheNote = QStringLiteral("Safe \u2014 no logout");

using Candidate = PrivacyScanner::Candidate;

// The profiles of a Chromium-family browser: "Default" and "Profile <n>", by name. A
// browser that keeps its one profile in the user-data folder itself (Opera does) has
// that folder as its profile, named "".
QStringList chromiumProfiles(const QString &userData)
{
    QStringList profiles;
    // The callback answers skip for every entry, so the walk looks at the direct children of the
    // user-data folder and goes no deeper.
    DirectoryWalker::walk(userData, {}, [&](const DirectoryWalker::Entry &entry) {
        const std::optional<QString> name = entry.exactName();
        if (entry.kind == DirectoryWalker::Kind::directory && name
            && (*name == QLatin1String("Default") || name->startsWith(QLatin1String("Profile "))))
            profiles.append(*name);
        return DirectoryWalker::Action::skip;
    });
    // A plain text sort, so "Default" comes before the numbered profiles and "Profile 10" before
    // "Profile 2". It keeps the table order, and with it the order of rows of equal size,
    // independent of the order the walk delivers.
    std::sort(profiles.begin(), profiles.end());
    struct stat st;
    // One of these files directly in the user-data folder is enough to make that folder a profile.
    // The loop ends at the first hit so that "" is added once even when both a history and a
    // cookie file are there. lstat leaves links out.
    for (const char *file : {"/History", "/Cookies", "/Network/Cookies"}) {
        if (::lstat(QFile::encodeName(userData + QLatin1String(file)).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            profiles.prepend(QString());
            break;
        }
    }
    return profiles;
}

// The Chromium family's history and cookie files of every profile: the history holds
// visits and downloads, never bookmarks or logins, which have files of their own. The
// rows of a sandboxed browser and of any profile but the first say whose they are:
// "Chromium History (Flatpak, Profile 2)".
void addChromiumProfiles(QList<Candidate> &list, const QString &userData, const QString &browser, const QString &sandbox,
                         const QStringList &apps, const QStringList &entries, bool cookies)
{
    for (const QString &profile : chromiumProfiles(userData)) {
        QStringList whose;
        if (!sandbox.isEmpty())
            whose.append(sandbox);
        if (!profile.isEmpty() && profile != QLatin1String("Default"))
            whose.append(profile);
        // A native browser's "Default" profile gets no suffix and reads "Chrome History"; the same
        // profile in a Snap gets " (Snap)", and a native "Profile 2" gets " (Profile 2)".
        const QString suffix = whose.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(whose.join(QStringLiteral(", ")));
        // The profile named "" stands for the user-data folder itself, so no separator is added
        // for it.
        const QString folder = profile.isEmpty() ? userData : userData + '/' + profile;
        list.append({folder + QStringLiteral("/History"), browser + QStringLiteral(" History") + suffix, historyNote,
                     apps, entries});
        // Both places get a row under the same name, without a look at the disk; scan() drops the
        // one that is not there.
        if (cookies) {
            // Newer versions keep the cookies in the profile's Network folder.
            for (const QString &file : {QStringLiteral("/Cookies"), QStringLiteral("/Network/Cookies")})
                list.append({folder + file, browser + QStringLiteral(" Cookies") + suffix, cookiesNote, apps, entries});
        }
    }
}

// How the rows name a member of the Chromium family and find its app.
struct ChromiumOwner
{
    // Compared as a whole with the folder the shared browser table gives, so the spelling, any
    // slash included, has to match that table exactly.
    const char *folder;
    const char *name;
    const char *bundle;
    // Any one of these entries being present counts as installed, so the names used by different
    // packagings can stand side by side.
    QStringList entries;
};

const QList<ChromiumOwner> &chromiumOwners()
{
    // Built at the first call and shared afterwards. A browser that the shared table knows and
    // this list does not still gets its rows: candidates() names it after the last part of its
    // folder and leaves its apps empty.
    static const QList<ChromiumOwner> owners = {
        {"google-chrome", "Chrome", "Google Chrome", {"google-chrome.desktop", "com.google.Chrome.desktop"}},
        {"google-chrome-beta", "Chrome Beta", "Google Chrome Beta", {"google-chrome-beta.desktop"}},
        {"google-chrome-unstable", "Chrome Dev", "Google Chrome Dev", {"google-chrome-unstable.desktop"}},
        {"chromium", "Chromium", "Chromium",
         {"chromium.desktop", "chromium-browser.desktop", "org.chromium.Chromium.desktop", "chromium_chromium.desktop"}},
        {"BraveSoftware/Brave-Browser", "Brave", "Brave Browser", {"brave-browser.desktop", "com.brave.Browser.desktop"}},
        {"microsoft-edge", "Edge", "Microsoft Edge", {"microsoft-edge.desktop", "com.microsoft.Edge.desktop"}},
        {"microsoft-edge-beta", "Edge Beta", "Microsoft Edge Beta", {"microsoft-edge-beta.desktop"}},
        {"microsoft-edge-dev", "Edge Dev", "Microsoft Edge Dev", {"microsoft-edge-dev.desktop"}},
        {"vivaldi", "Vivaldi", "Vivaldi", {"vivaldi-stable.desktop", "com.vivaldi.Vivaldi.desktop"}},
        {"opera", "Opera", "Opera", {"opera.desktop", "com.opera.Opera.desktop"}},
    };
    return owners;
}

// What a Firefox profile holds that is a trace, by kind. Never places.sqlite (bookmarks
// with the history), logins.json, key4.db, cert9.db, extensions, prefs.js or the
// permissions: those are the user's own.
struct FirefoxTrace
{
    // Appended to "Firefox " and converted as Latin-1, while the note is converted as UTF-8. A
    // name with characters beyond Latin-1 would come out garbled.
    const char *name;
    const char *note;
    QStringList files; // relative to the profile folder
    bool siteStorage = false; // also each site's folder of the profile's storage
};

const QList<FirefoxTrace> &firefoxTraces()
{
    // The number of files decides the shape of the row. "Cookies" has one file, so the row's path
    // is that file; "Cache" has three, so its path is the profile folder and the three become
    // parts. The order here is the order of a profile's rows in the table.
    static const QList<FirefoxTrace> traces = {
        {"Cookies", "\u26A0\uFE0F You'll be logged out of sites", {"cookies.sqlite"}},
        {"Site Data", "\u26A0\uFE0F Sites forget what they stored; may log you out", {"webappsstore.sqlite"}, true},
        {"Form History", "\u26A0\uFE0F Clears saved form entries", {"formhistory.sqlite"}},
        {"Session", "\u26A0\uFE0F Clears the saved session and recently closed tabs",
         {"sessionstore.jsonlz4", "sessionstore.js", "sessionstore-backups"}},
        {"Downloads", "\u26A0\uFE0F Clears the download history", {"downloads.json", "downloads.sqlite"}},
        {"Cache", "Safe \u2014 no logout", {"cache2", "startupCache", "shader-cache"}},
    };
    return traces;
}

// The site folders of a profile's storage: every folder of storage/default and
// storage/temporary but the extensions' own ("moz-extension+++…").
QStringList siteStorage(const QString &profile)
{
    QStringList out;
    for (const char *kind : {"/storage/default", "/storage/temporary"}) {
        const QString folder = profile + QLatin1String(kind);
        DirectoryWalker::Options options;
        // Hidden entries are wanted as well, so that a site folder whose name begins with a dot is
        // not passed over.
        options.skipHidden = false;
        // Just the folders among the entries matter here, so the walk is told to spare itself the
        // stat of regular files.
        options.statRegularFiles = false;
        DirectoryWalker::walk(folder, options, [&](const DirectoryWalker::Entry &entry) {
            const std::optional<QString> name = entry.exactName();
            // Extension storage belongs to the extensions, which the scan leaves alone; its
            // folders are told apart by this prefix alone.
            if (name && entry.kind == DirectoryWalker::Kind::directory && !name->startsWith(QLatin1String("moz-extension")))
                out.append(folder + '/' + *name);
            return DirectoryWalker::Action::skip;
        });
    }
    // Sorting full paths puts all of storage/default before storage/temporary and gives the parts
    // the same order at each scan.
    std::sort(out.begin(), out.end());
    return out;
}

// The trace rows of every Firefox profile below `roots`, in root order, each profile's
// rows in the order of firefoxTraces(). The profile's name follows the row's when there
// is more than one profile.
void addFirefoxProfiles(QList<Candidate> &list, const QStringList &roots, const QStringList &apps,
                        const QStringList &entries)
{
    // Gathered from all the roots before any row is made, because the suffix below depends on the
    // total. Two entries are the same here when both folder and name agree.
    QList<PrivacyScanner::FirefoxProfile> profiles;
    for (const QString &root : roots) {
        for (const PrivacyScanner::FirefoxProfile &profile : PrivacyScanner::firefoxProfiles(root)) {
            if (!profiles.contains(profile))
                profiles.append(profile);
        }
    }
    for (const PrivacyScanner::FirefoxProfile &profile : profiles) {
        // With one profile the row reads "Firefox Cookies"; with two, each carries its name, as in
        // "Firefox Cookies (work)". The count covers the roots of this call, not those of another
        // call.
        const QString suffix = profiles.size() > 1 ? QStringLiteral(" (%1)").arg(profile.name) : QString();
        for (const FirefoxTrace &trace : firefoxTraces()) {
            QStringList parts;
            for (const QString &file : trace.files)
                parts.append(profile.folder + '/' + file);
            if (trace.siteStorage)
                parts += siteStorage(profile.folder);
            const QString name = QStringLiteral("Firefox ") + QLatin1String(trace.name) + suffix;
            const QString note = QString::fromUtf8(trace.note);
            // "Site Data" can end up on either side: with no site folders its one file is the
            // path, and with two site folders it becomes a row of three parts below the profile
            // folder.
            if (parts.size() == 1)
                list.append({parts.first(), name, note, apps, entries});
            else
                list.append({profile.folder, name, note, apps, entries, parts});
        }
    }
}

// lstat looks at the entry itself, so a link to a folder is refused. This keeps the profile search
// from taking a folder that a link brings in from elsewhere.
bool isRealFolder(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Unlike the two checks above this accepts any kind of entry, links included and even those whose
// target is gone. It serves the search for apps, where the entry being there is what counts.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

namespace PrivacyScanner {

// The order of the rows matters: scan() keeps it among traces of equal size. The fixed paths are
// listed unchecked, but the Firefox and Chromium helpers read profile folders, so a call does
// touch the disk and can block.
QList<Candidate> candidates()
{
    const QString library = Folders::home() + QStringLiteral("/Library/");
    const QString support = library + QStringLiteral("Application Support/");
    const QString caches = library + QStringLiteral("Caches/");
    // Ends with a dot and not with a slash: the rows below append the rest of a file name to it,
    // not a name in a folder.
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

    // Each row gives path, name, note, app bundles and desktop entries. The entries stay empty in
    // this part, so whether the owner is installed is decided by its bundle alone.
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
    };
    // Firefox's profiles (Application Support/Firefox): their traces, not the folder.
    addFirefoxProfiles(list, {support + "Firefox"}, firefox, {});
    // The last three rows belong to the system and name no app. scan() therefore lists them
    // whenever they exist and does not mark them as leftovers.
    list += QList<Candidate>{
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
    const QString data = Folders::appSupport() + '/';
    const QStringList firefoxEntries = {"firefox.desktop", "firefox-esr.desktop", "org.mozilla.firefox.desktop",
                                        "firefox_firefox.desktop"};
    const QStringList slackEntries = {"slack.desktop", "com.slack.Slack.desktop"};
    const QStringList telegramEntries = {"org.telegram.desktop.desktop", "telegramdesktop.desktop"};
    const QStringList signalEntries = {"signal-desktop.desktop", "org.signal.Signal.desktop"};
    const QStringList discordEntries = {"discord.desktop", "com.discordapp.Discord.desktop"};

    // The Chromium family (Application Support/Google/Chrome/Default/History and
    // Cookies, Caches/Google/Chrome and the same of the others), wherever the shared
    // browser table says it lives (natively, in its Flatpak, in its Snap): each
    // profile's history and cookies, and the browser's cache folder.
    for (const JunkLocations::ChromiumHome &home : JunkLocations::chromiumHomes()) {
        const JunkLocations::ChromiumBrowser &browser = home.browser;
        // A fallback for browsers without an owner below: "BraveSoftware/Brave-Browser" would give
        // "Brave-Browser", which the matching owner then replaces with "Brave".
        QString name = browser.folder.section('/', -1);
        QStringList apps, entries;
        for (const ChromiumOwner &owner : chromiumOwners()) {
            if (browser.folder == QLatin1String(owner.folder)) {
                name = QString::fromUtf8(owner.name);
                apps = {QString::fromUtf8(owner.bundle)};
                entries = owner.entries;
            }
        }
        // The sandboxed builds install desktop entries named after themselves.
        if (!browser.flatpakId.isEmpty())
            entries.append(browser.flatpakId + QStringLiteral(".desktop"));
        // A snap's desktop file is named after the snap and its app, so the name "chromium" gives
        // "chromium_chromium.desktop". The entries belong to the browser, not to one of its homes:
        // a native profile counts as owned when just the Snap build is installed.
        if (!browser.snapName.isEmpty())
            entries.append(browser.snapName + '_' + browser.snapName + QStringLiteral(".desktop"));
        // The owner's list may already hold the sandboxed names, as it does for
        // "chromium_chromium.desktop"; without this isInstalled() would look for them twice.
        entries.removeDuplicates();
        const QString sandbox = home.sandbox == JunkLocations::Sandbox::flatpak ? QStringLiteral("Flatpak")
                                : home.sandbox == JunkLocations::Sandbox::snap  ? QStringLiteral("Snap")
                                                                                : QString();
        addChromiumProfiles(list, home.userData, name, sandbox, apps, entries, true);
        // One row for each home of a browser, whatever the number of its profiles, so the suffix
        // names the sandbox and no profile.
        list.append({home.cache, name + QStringLiteral(" Cache") + (sandbox.isEmpty() ? QString() : " (" + sandbox + ')'),
                     cacheNote, apps, entries});
    }
    // Firefox's profiles (Application Support/Firefox): natively, in the config folder,
    // in the Flatpak and in the Snap; its caches (Caches/Firefox) in the cache folders.
    addFirefoxProfiles(list, JunkLocations::firefoxProfileRoots(), firefox, firefoxEntries);
    for (const QString &root : JunkLocations::firefoxCacheRoots())
        list.append({root, "Firefox Cache", cacheNote, firefox, firefoxEntries});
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
        // The lock ends with this block, before the default list is built through Folders.
        QMutexLocker lock(&configMutex);
        if (!applicationOverride.isEmpty())
            return applicationOverride;
    }
    return {QStringLiteral("/Applications"), Folders::home() + QStringLiteral("/Applications"),
            QStringLiteral("/System/Applications")};
}

// Replaces the whole list. The change shows at the next isInstalled() call, which asks for the
// folders anew instead of keeping them.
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
    // The default that the XDG base directory specification gives for an unset or empty variable.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        // The same specification has relative entries ignored. Cleaning the path turns
        // "/usr/share/" into "/usr/share", so that removeDuplicates() below can recognise the two
        // as one.
        if (dir.startsWith('/'))
            folders.append(QDir::cleanPath(dir) + QStringLiteral("/applications"));
    }
    // Named outright because the environment of the running program may lack these folders in
    // XDG_DATA_DIRS. Where it does list them, the duplicates go below.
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

// One bundle or one desktop entry found in any folder is enough. A candidate that names neither
// gives false, so a caller has to rule out traces without an owner first, as scan() does.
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

QList<FirefoxProfile> firefoxProfiles(const QString &root)
{
    QList<FirefoxProfile> profiles;
    const QString base = QDir::cleanPath(root);
    // The single way into the result: it refuses links and missing folders, and keeps the first
    // entry for a folder. Since profiles.ini is read first, a name given there wins over the
    // folder name that the later search would use.
    auto take = [&](const QString &folder, const QString &name) {
        if (!isRealFolder(folder))
            return;
        for (const FirefoxProfile &known : std::as_const(profiles)) {
            if (known.folder == folder)
                return;
        }
        profiles.append({folder, name.isEmpty() ? folder.section('/', -1) : name});
    };

    // profiles.ini: [Profile<n>] sections with Name=, IsRelative= and Path=. Only a
    // relative path that stays inside the root is taken.
    const PrivateFile::ReadResult ini = PrivateFile::read(base + QStringLiteral("/profiles.ini"), 256 * 1024);
    // A file that is missing or cannot be read is no failure: the folder search below still finds
    // the profiles, under their folder names.
    if (ini.ok()) {
        QString name, path;
        // A section without an IsRelative line counts as relative, which is why flush() sets the
        // value back to true for the next one.
        bool relative = true, inProfile = false;
        // Ends the section read so far and clears its values. The path is cleaned before it is
        // tested, so "Profiles/../../x" becomes "../x" and is refused, while
        // "Profiles/abc.default" is taken below the root. The root itself, ".", is refused too.
        auto flush = [&] {
            const QString clean = QDir::cleanPath(path);
            if (inProfile && relative && !path.isEmpty() && !clean.startsWith('/') && clean != QLatin1String(".")
                && clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../")))
                take(base + '/' + clean, name);
            name.clear();
            path.clear();
            relative = true;
        };
        for (const QByteArray &raw : ini.data.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith('[')) {
                // Has to come before inProfile changes: flush() still judges the section that has
                // just ended. Keys of other sections are collected as well, but flush() throws
                // them away because inProfile is false for them.
                flush();
                inProfile = line.startsWith(QLatin1String("[Profile"));
            } else if (line.startsWith(QLatin1String("Name="))) {
                name = line.mid(5);
            } else if (line.startsWith(QLatin1String("Path="))) {
                path = line.mid(5);
            } else if (line.startsWith(QLatin1String("IsRelative="))) {
                relative = line.mid(11) == QLatin1String("1");
            }
        }
        // The last section has no header after it to end it, so without this call its profile
        // would be lost.
        flush();
    }

    // Profiles that profiles.ini does not name (yet): a folder holding a profile's files.
    for (const QString &folder : {base, base + QStringLiteral("/Profiles")}) {
        if (!isRealFolder(folder))
            continue;
        QStringList found;
        DirectoryWalker::walk(folder, {}, [&](const DirectoryWalker::Entry &entry) {
            const std::optional<QString> name = entry.exactName();
            if (name && entry.kind == DirectoryWalker::Kind::directory) {
                const QString candidate = folder + '/' + *name;
                // Either file marks a folder as a profile. Other folders in the root are passed
                // over, among them "Profiles" itself, unless they hold one of the two as a regular
                // file.
                if (isRegularFile(candidate + QStringLiteral("/prefs.js"))
                    || isRegularFile(candidate + QStringLiteral("/times.json")))
                    found.append(candidate);
            }
            return DirectoryWalker::Action::skip;
        });
        std::sort(found.begin(), found.end());
        // The empty name makes take() use the folder's own name; folders already known from
        // profiles.ini are dropped there.
        for (const QString &candidate : std::as_const(found))
            take(candidate, {});
    }
    return profiles;
}

namespace {

// Whether something is at the path that the scan takes: a link to nothing is not.
bool isThere(const QByteArray &native, struct stat *st)
{
    // The order of the two calls matters. stat follows a link and so rejects one that leads
    // nowhere; lstat then overwrites the result with the entry itself, which lets measure() see a
    // link as a link and count it as nothing.
    return ::stat(native.constData(), st) == 0 && ::lstat(native.constData(), st) == 0;
}

// Measured without following links: a link counts as nothing.
qint64 measure(const QString &path, const struct stat &st)
{
    // A folder counts with the space its contents take on disk, a single file with its length in
    // bytes. Sockets, pipes and links count as zero.
    return S_ISDIR(st.st_mode) ? FileScanner::allocatedSize(path, false) : S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
}

} // namespace

QList<PrivacyItem> scan(bool includeLeftovers)
{
    QList<PrivacyItem> items;
    for (const Candidate &candidate : candidates()) {
        struct stat st;
        qint64 size = 0;
        QStringList present;
        // A trace without parts is its path alone. One with parts does not have its path tested at
        // all, since that is just the folder the parts are in.
        if (candidate.parts.isEmpty()) {
            if (!isThere(QFile::encodeName(candidate.path), &st))
                continue;
            size = measure(candidate.path, st);
        } else {
            for (const QString &part : candidate.parts) {
                if (!isThere(QFile::encodeName(part), &st))
                    continue;
                present.append(part);
                // The inner qMax keeps a negative measure of one part from eating into the sum of
                // the others. Parts of 300 and 200 bytes give 500.
                size = qMax<qint64>(0, size + qMax<qint64>(0, measure(part, st)));
            }
            // Vital for what is removed later: with an empty list PrivacyItem::targets() falls
            // back to the path, which here is the whole profile folder with its bookmarks and
            // logins. A trace with parts must therefore not be listed with none of them present.
            if (present.isEmpty())
                continue;
        }
        QString note = candidate.note;
        // A trace without apps is listed whatever its desktop entries say, so a browser missing
        // from chromiumOwners() is not taken for a leftover.
        if (!candidate.apps.isEmpty() && !isInstalled(candidate)) {
            if (!includeLeftovers)
                continue;
            // Goes in front of the warning sign, and has to stay the very start of the note,
            // because the list model recognises leftovers by this beginning and cuts it off.
            note = leftoverPrefix + note;
        }
        items.append({QUuid::createUuid(), candidate.path, candidate.name, size, note, present});
    }
    // Stable, so that traces of equal size, such as several empty ones, keep the table's order
    // from one scan to the next.
    std::stable_sort(items.begin(), items.end(),
                     [](const PrivacyItem &a, const PrivacyItem &b) { return a.sizeBytes > b.sizeBytes; });
    return items;
}

} // namespace PrivacyScanner
