#include "engine/JunkLocations.h"

#include "platform/Folders.h"

#include <QDir>

namespace JunkLocations {

namespace {

using C = ScanCategory;

// The Chromium family: its folder below $XDG_CACHE_HOME and $XDG_CONFIG_HOME, and the
// profile root of the Library layout it stands for. Chrome keeps "Cache" below the cache
// folder and "Code Cache", "GPUCache" and the shader caches below the config folder.
struct Chromium
{
    const char *folder;
    const char *standsFor;
    const char *flatpakId = ""; // the Flatpak's application id; empty: there is none
    const char *snapName = "";  // the Snap's name; empty: there is none
    // Where the Snap keeps its profiles below ~/snap/<name>: Chromium's in the shared
    // folder; the others in the revision's config folder, as the snap's
    // $XDG_CONFIG_HOME ("current/.config/<folder>") places them.
    const char *snapProfiles = "";
};
const Chromium chromiumFamily[] = {
    {"google-chrome", "Library/Application Support/Google/Chrome", "com.google.Chrome"},
    {"google-chrome-beta", "Library/Application Support/Google/Chrome"},
    {"google-chrome-unstable", "Library/Application Support/Google/Chrome", "com.google.ChromeDev"},
    {"chromium", "Library/Application Support/Chromium", "org.chromium.Chromium", "chromium", "common/chromium"},
    {"BraveSoftware/Brave-Browser", "Library/Application Support/BraveSoftware/Brave-Browser", "com.brave.Browser", "brave"},
    {"microsoft-edge", "Library/Application Support/Microsoft Edge", "com.microsoft.Edge"},
    {"microsoft-edge-beta", "Library/Application Support/Microsoft Edge"},
    {"microsoft-edge-dev", "Library/Application Support/Microsoft Edge", "com.microsoft.EdgeDev"},
    {"vivaldi", "Library/Application Support/Vivaldi", "com.vivaldi.Vivaldi", "vivaldi"},
    {"opera", "Library/Application Support/com.operasoftware.Opera", "com.opera.Opera", "opera"},
};

// A member's sandboxed homes, below the home folder: the Flatpak's config and cache
// folders, the Snap's profile and cache folders.
QString flatpakUserData(const Chromium &b)
{
    return QStringLiteral(".var/app/%1/config/%2").arg(QString::fromUtf8(b.flatpakId), QString::fromUtf8(b.folder));
}
QString flatpakCache(const Chromium &b)
{
    return QStringLiteral(".var/app/%1/cache/%2").arg(QString::fromUtf8(b.flatpakId), QString::fromUtf8(b.folder));
}
QString snapUserData(const Chromium &b)
{
    const QString profiles = *b.snapProfiles ? QString::fromUtf8(b.snapProfiles)
                                             : QStringLiteral("current/.config/") + QString::fromUtf8(b.folder);
    return QStringLiteral("snap/%1/%2").arg(QString::fromUtf8(b.snapName), profiles);
}
QString snapCache(const Chromium &b)
{
    return QStringLiteral("snap/%1/common/.cache/%2").arg(QString::fromUtf8(b.snapName), QString::fromUtf8(b.folder));
}

QList<Counterpart> buildTable()
{
    QList<Counterpart> rows;
    // User caches: the cache folder, when the environment moves it away from ~/.cache
    // (the tool caches take ~/.cache itself).
    rows.append({C::userCache, "Library/Caches", Base::cacheHome, "", Rule::listing, ".cache"});

    // Browser caches: Firefox's profiles in the cache folder (also of the snap and the
    // flatpak), then its profile folders, then the Chromium family's profiles.
    rows.append({C::browserCache, "Library/Caches/Firefox/Profiles", Base::cacheHome, "mozilla/firefox",
                 Rule::firefoxProfiles});
    rows.append({C::browserCache, "Library/Caches/Firefox/Profiles", Base::home,
                 "snap/firefox/common/.cache/mozilla/firefox", Rule::firefoxProfiles});
    rows.append({C::browserCache, "Library/Caches/Firefox/Profiles", Base::home,
                 ".var/app/org.mozilla.firefox/cache/mozilla/firefox", Rule::firefoxProfiles});
    rows.append({C::browserCache, "Library/Application Support/Firefox/Profiles", Base::home, ".mozilla/firefox",
                 Rule::firefoxProfiles});
    rows.append({C::browserCache, "Library/Application Support/Firefox/Profiles", Base::configHome,
                 "mozilla/firefox", Rule::firefoxProfiles});
    for (const Chromium &b : chromiumFamily)
        rows.append({C::browserCache, b.standsFor, Base::cacheHome, b.folder, Rule::chromiumProfiles});
    for (const Chromium &b : chromiumFamily)
        rows.append({C::browserCache, b.standsFor, Base::configHome, b.folder, Rule::chromiumProfiles});
    // The same folders of the Flatpaks and the Snaps: only the cache folders in each
    // profile, as natively.
    for (const Chromium &b : chromiumFamily) {
        if (!*b.flatpakId)
            continue;
        rows.append({C::browserCache, b.standsFor, Base::home, flatpakCache(b), Rule::chromiumProfiles});
        rows.append({C::browserCache, b.standsFor, Base::home, flatpakUserData(b), Rule::chromiumProfiles});
    }
    for (const Chromium &b : chromiumFamily) {
        if (!*b.snapName)
            continue;
        rows.append({C::browserCache, b.standsFor, Base::home, snapCache(b), Rule::chromiumProfiles});
        rows.append({C::browserCache, b.standsFor, Base::home, snapUserData(b), Rule::chromiumProfiles});
    }

    // Logs: the X session's log and the log folders of the applications.
    rows.append({C::logs, "Library/Logs", Base::home, ".xsession-errors", Rule::itself});
    rows.append({C::logs, "Library/Logs", Base::home, ".xsession-errors.old", Rule::itself});
    rows.append({C::logs, "Library/Logs", Base::configHome, "", Rule::appLogFolders});
    rows.append({C::logs, "Library/Logs", Base::stateHome, "", Rule::appLogFolders});

    // Installers: the desktop's download folder when it is not ~/Downloads.
    rows.append({C::dmgInstallers, "Downloads", Base::downloads, "", Rule::installers, "Downloads"});

    // Developer caches: the build tools' download caches.
    rows.append({C::xcodeCaches, "Library/Developer", Base::home, ".gradle/caches", Rule::itself});
    rows.append({C::xcodeCaches, "Library/Developer", Base::home, ".cargo/registry/cache", Rule::itself});
    rows.append({C::xcodeCaches, "Library/Developer", Base::home, ".android/cache", Rule::itself});
    return rows;
}

} // namespace

const QList<Counterpart> &counterparts()
{
    static const QList<Counterpart> table = buildTable();
    return table;
}

QString pathOf(const Counterpart &row)
{
    QString base;
    switch (row.base) {
    case Base::home:
        base = Folders::home();
        break;
    case Base::cacheHome:
        base = Folders::cacheHome();
        break;
    case Base::configHome:
        base = Folders::configHome();
        break;
    case Base::stateHome:
        base = Folders::stateHome();
        break;
    case Base::downloads:
        base = Folders::userDirs().value(QStringLiteral("DOWNLOAD"));
        break;
    }
    if (base.isEmpty())
        return {};
    const QString &rel = row.path;
    return rel.isEmpty() ? QDir::cleanPath(base) : QDir::cleanPath(base + QLatin1Char('/') + rel);
}

const QSet<QString> &browserCacheFolderNames()
{
    static const QSet<QString> names = [] {
        QSet<QString> out;
        for (const Counterpart &row : counterparts()) {
            if (row.category == C::browserCache && row.base == Base::cacheHome)
                out.insert(row.path.section(QLatin1Char('/'), 0, 0));
        }
        return out;
    }();
    return names;
}

QList<ChromiumBrowser> chromiumBrowsers()
{
    QList<ChromiumBrowser> out;
    for (const Chromium &b : chromiumFamily)
        out.append({QString::fromUtf8(b.folder), QString::fromUtf8(b.standsFor), QString::fromUtf8(b.flatpakId),
                    QString::fromUtf8(b.snapName)});
    return out;
}

QList<ChromiumHome> chromiumHomes(const QString &home)
{
    const QString base = QDir::cleanPath(home.isEmpty() ? Folders::home() : home);
    const bool ownHome = base == QDir::cleanPath(Folders::home());
    const QString config = ownHome ? Folders::configHome() : base + QStringLiteral("/.config");
    const QString cache = ownHome ? Folders::cacheHome() : base + QStringLiteral("/.cache");
    const QList<ChromiumBrowser> browsers = chromiumBrowsers();
    QList<ChromiumHome> out;
    for (const ChromiumBrowser &b : browsers)
        out.append({b, QDir::cleanPath(config + '/' + b.folder), QDir::cleanPath(cache + '/' + b.folder), Sandbox::none});
    auto below = [&base](const QString &rel) { return QDir::cleanPath(base + QLatin1Char('/') + rel); };
    for (qsizetype i = 0; i < browsers.size(); ++i) {
        const Chromium &b = chromiumFamily[i];
        if (*b.flatpakId)
            out.append({browsers.at(i), below(flatpakUserData(b)), below(flatpakCache(b)), Sandbox::flatpak});
    }
    for (qsizetype i = 0; i < browsers.size(); ++i) {
        const Chromium &b = chromiumFamily[i];
        if (*b.snapName)
            out.append({browsers.at(i), below(snapUserData(b)), below(snapCache(b)), Sandbox::snap});
    }
    return out;
}

namespace {

QStringList firefoxRows(const char *standsFor)
{
    QStringList out;
    for (const Counterpart &row : counterparts()) {
        if (row.rule == Rule::firefoxProfiles && qstrcmp(row.standsFor, standsFor) == 0) {
            const QString path = pathOf(row);
            if (!path.isEmpty() && !out.contains(path))
                out.append(path);
        }
    }
    return out;
}

} // namespace

QStringList firefoxProfileRoots()
{
    QStringList out = firefoxRows("Library/Application Support/Firefox/Profiles");
    const QString home = Folders::home();
    for (const char *rel : {"/.var/app/org.mozilla.firefox/.mozilla/firefox",
                            "/.var/app/org.mozilla.firefox/config/mozilla/firefox",
                            "/snap/firefox/common/.mozilla/firefox"})
        out.append(QDir::cleanPath(home + QLatin1String(rel)));
    out.removeDuplicates();
    return out;
}

QStringList firefoxCacheRoots() { return firefoxRows("Library/Caches/Firefox/Profiles"); }

} // namespace JunkLocations
