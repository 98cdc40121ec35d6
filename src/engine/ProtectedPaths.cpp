#include "engine/ProtectedPaths.h"

#include "engine/InstallerExtensions.h"

#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>

namespace {

const char *const systemEntries[] = {
    "/System", "/Library", "/usr", "/bin", "/sbin", "/private", "/Applications", "/etc", "/var",
    "/opt", "/dev", "/Network", "/Users/Shared",
    // The Linux system folders that play the same role here.
    "/boot", "/lib", "/lib32", "/lib64", "/libx32", "/proc", "/sys", "/run", "/root", "/srv", "/snap",
};

const char *const homeEntries[] = {
    "/Library/Mail",
    "/Library/Containers/com.apple.mail",
    "/Library/Messages",
    "/Library/Keychains",
    "/Library/Safari",
    "/Library/Photos",
    "/Library/Application Support/com.apple.TCC",
    "/Library/CloudStorage",
    "/Library/Mobile Documents",
    "/.ssh",
    "/.gnupg",
    "/.aws",
    "/Documents",
    "/Desktop",
    "/Music",
    "/Movies",
    "/Pictures",
    // The desktop keyrings, like Library/Keychains.
    "/.local/share/keyrings",
    "/.local/share/kwalletd",
    // Mail, like Library/Mail: the stores of the desktop's mail programs, also where
    // their snap and flatpak keep them. Their caches live in ~/.cache.
    "/.thunderbird",
    "/snap/thunderbird/common/.thunderbird",
    "/.var/app/org.mozilla.Thunderbird/.thunderbird",
    "/.local/share/evolution",
    "/.var/app/org.gnome.Evolution/data/evolution",
    "/.local/share/local-mail",
    "/.local/share/geary",
    // The videos folder, like Movies.
    "/Videos",
};

// The user's named folders (user-dirs.dirs) that are personal data, like Documents,
// Desktop, Music, Movies and Pictures in a home that names them in another language.
const char *const protectedUserDirs[] = {"DOCUMENTS", "DESKTOP", "MUSIC", "PICTURES", "VIDEOS"};

const char *const exceptionEntries[] = {
    "/Library/Containers/com.apple.mail/Data/Library/Caches",
    "/Library/Containers/com.apple.Photos/Data/Library/Caches",
};

// `path` equals `base` or lies below it (both lowercased, standardized).
bool atOrBelow(const QString &path, const QString &base)
{
    if (base == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path.size() >= base.size() && path.startsWith(base)
        && (path.size() == base.size() || path.at(base.size()) == QLatin1Char('/'));
}

// `entry` lies strictly below `folder`.
bool strictlyBelow(const QString &entry, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return entry.size() > 1;
    return entry.size() > folder.size() + 1 && entry.startsWith(folder)
        && entry.at(folder.size()) == QLatin1Char('/');
}

QString lowerResolved(const QString &standardized)
{
    return FileSystem::resolveSymlinks(standardized).toLower();
}

} // namespace

ProtectedPathRules::ProtectedPathRules(const QString &home, const QStringList &userFolders)
    : m_home(home)
{
    for (const char *e : systemEntries)
        m_locations.append(QString::fromUtf8(e));
    for (const char *e : homeEntries)
        m_locations.append(home + QString::fromUtf8(e));
    for (const char *e : exceptionEntries)
        m_exceptions.append(home + QString::fromUtf8(e));
    for (const QString &folder : userFolders) {
        const QString clean = QDir::cleanPath(folder);
        if (QDir::isAbsolutePath(clean) && !m_locations.contains(clean))
            m_locations.append(clean);
    }

    for (const char *e : systemEntries)
        m_systemLower.append(QString::fromUtf8(e).toLower());

    QStringList homeForms;
    const QString cleanHome = QDir::cleanPath(home);
    if (!home.isEmpty() && QDir::isAbsolutePath(cleanHome) && cleanHome != QLatin1String("/")) {
        homeForms.append(cleanHome);
        const QString resolved = FileSystem::resolveSymlinks(cleanHome);
        if (resolved != cleanHome)
            homeForms.append(resolved);
    }
    for (const QString &h : homeForms) {
        const QString lower = h.toLower();
        m_homeFormsLower.append(lower);
        for (const char *e : homeEntries)
            m_homeLower.append(lower + QString::fromUtf8(e).toLower());
        for (const char *e : exceptionEntries)
            m_exceptionsLower.append(lower + QString::fromUtf8(e).toLower());
    }

    // The user's own folders, and where the home entries and those folders really are
    // when they are links (a Documents folder kept on another disk). A form that is the
    // home folder or lies above it is left out: it would protect the whole home.
    auto addUserForm = [this](const QString &form) {
        const QString lower = form.toLower();
        if (lower.isEmpty() || lower == QLatin1String("/") || m_userLower.contains(lower))
            return;
        for (const QString &h : std::as_const(m_homeFormsLower)) {
            if (atOrBelow(h, lower))
                return;
        }
        m_userLower.append(lower);
    };
    for (const QString &folder : userFolders) {
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QString clean = QDir::cleanPath(folder);
        addUserForm(clean);
        addUserForm(FileSystem::resolveSymlinks(clean));
    }
    if (!homeForms.isEmpty()) {
        for (const char *e : homeEntries) {
            const QString entry = homeForms.first() + QString::fromUtf8(e);
            const QString resolved = FileSystem::resolveSymlinks(entry);
            if (resolved != entry)
                addUserForm(resolved);
        }
    }
}

QStringList ProtectedPathRules::userFolders() { return userFolders(Folders::userDirs()); }

QStringList ProtectedPathRules::userFolders(const QHash<QString, QString> &dirs)
{
    QStringList folders;
    for (const char *key : protectedUserDirs) {
        const QString folder = dirs.value(QString::fromLatin1(key));
        if (!folder.isEmpty())
            folders.append(folder);
    }
    // Evolution keeps its mail under the data folder wherever that is.
    folders.append(Folders::appSupport() + QStringLiteral("/evolution"));
    return folders;
}

std::shared_ptr<const ProtectedPathRules> ProtectedPathRules::current()
{
    // The rules are built again when the home folder, the data folder or the user's
    // named folders change.
    struct Source
    {
        QString home;
        QString dataFolder;
        QByteArray userDirs;
        bool operator==(const Source &) const = default;
    };
    static QMutex mutex;
    static std::shared_ptr<const ProtectedPathRules> rules;
    static Source builtFor;
    const Source now{Folders::home(), Folders::appSupport(), Folders::userDirsText()};
    QMutexLocker lock(&mutex);
    if (!rules || !(builtFor == now)) {
        rules = std::make_shared<const ProtectedPathRules>(now.home,
                                                           userFolders(Folders::parseUserDirs(now.userDirs, now.home)));
        builtFor = now;
    }
    return rules;
}

QString ProtectedPathRules::standardize(const QString &path) const
{
    QString p = path;
    if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/")))
        p = m_home + p.mid(1);
    if (p.isEmpty() || !p.startsWith(QLatin1Char('/')))
        return {};
    return QDir::cleanPath(p);
}

bool ProtectedPathRules::inHome(const QString &form) const
{
    for (const QString &h : m_homeFormsLower) {
        if (atOrBelow(form, h))
            return true;
    }
    return false;
}

bool ProtectedPathRules::formIsProtected(const QString &form) const
{
    for (const QString &e : m_homeLower) {
        if (atOrBelow(form, e))
            return true;
    }
    for (const QString &e : m_userLower) {
        if (atOrBelow(form, e))
            return true;
    }
    // Inside the home folder only the home folder's own entries count, so that a home
    // kept below a system folder is not protected wholesale.
    if (inHome(form))
        return false;
    // The desktop mounts the user's drives below /run/media: their contents are the
    // user's own, like those of drives mounted below /media or /mnt.
    if (strictlyBelow(form, QStringLiteral("/run/media")))
        return false;
    for (const QString &e : m_systemLower) {
        if (atOrBelow(form, e))
            return true;
    }
    return false;
}

bool ProtectedPathRules::isProtectedForms(const QString &sLower, const QString &rLower) const
{
    for (const QString &e : m_exceptionsLower) {
        if (atOrBelow(sLower, e))
            return false;
    }
    return formIsProtected(sLower) || formIsProtected(rLower);
}

bool ProtectedPathRules::isProtected(const QString &path) const
{
    const QString s = standardize(path);
    if (s.isEmpty())
        return true;
    const QString sLower = s.toLower();
    // Released locations are judged on the path as written, before any resolution.
    for (const QString &e : m_exceptionsLower) {
        if (atOrBelow(sLower, e))
            return false;
    }
    return formIsProtected(sLower) || formIsProtected(lowerResolved(s));
}

bool ProtectedPathRules::mayProtectBelow(const QString &sLower, const QString &rLower) const
{
    for (const QString &form : {sLower, rLower}) {
        for (const QString &e : m_homeLower) {
            if (strictlyBelow(e, form))
                return true;
        }
        for (const QString &e : m_systemLower) {
            if (strictlyBelow(e, form))
                return true;
        }
        for (const QString &e : m_userLower) {
            if (strictlyBelow(e, form))
                return true;
        }
    }
    return false;
}

bool isProtectedPath(const QString &path) { return ProtectedPathRules::current()->isProtected(path); }

namespace {

QString lowerExtensionOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot + 1).toLower();
}

QString lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

namespace {

// Installers and disk images: the Library layout's and the Linux packages and images.
bool isInstallerExtension(const QString &ext)
{
    return ext == QLatin1String("iso") || ext == QLatin1String("img")
        || JunkLocations::installerExtensions().contains(ext);
}

bool isBelow(const QString &path, const QString &folder)
{
    return !folder.isEmpty() && path.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}

// The Linux places of caches and logs: anything below $XDG_CACHE_HOME, and the "logs"
// or "log" folder of an application below $XDG_CONFIG_HOME or $XDG_STATE_HOME.
bool isInLinuxJunkPlace(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (isBelow(clean, Folders::cacheHome()))
        return true;
    for (const QString &base : {Folders::stateHome(), Folders::configHome()}) {
        if (!isBelow(clean, base))
            continue;
        const QStringList parts = clean.mid(QDir::cleanPath(base).size() + 1).split(QLatin1Char('/'));
        if (parts.size() >= 3 && (parts[1] == QLatin1String("logs") || parts[1] == QLatin1String("log")))
            return true;
    }
    return false;
}

} // namespace

bool isLikelyJunkFile(const QString &path)
{
    static const QStringList junkExtensions = {"log", "tmp", "download", "crdownload"};
    const QString ext = lowerExtensionOf(path);
    if (isInstallerExtension(ext) || junkExtensions.contains(ext))
        return true;
    const QString lower = path.toLower();
    if (lower.contains(QLatin1String("/library/logs/")) || lower.contains(QLatin1String("/library/caches/")))
        return true;
    if (isInLinuxJunkPlace(path))
        return true;
    return lastComponent(path) == QLatin1String(".DS_Store");
}

QString junkReason(const QString &path)
{
    const QString ext = lowerExtensionOf(path);
    if (isInstallerExtension(ext))
        return QStringLiteral("installer");
    if (ext == QLatin1String("log"))
        return QStringLiteral("log");
    if (ext == QLatin1String("tmp") || ext == QLatin1String("download") || ext == QLatin1String("crdownload"))
        return QStringLiteral("partial download");
    if (lastComponent(path) == QLatin1String(".DS_Store"))
        return QStringLiteral("finder metadata");
    return QStringLiteral("cache");
}
