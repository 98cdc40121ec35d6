#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// The protected-path rule: locations that the program must never scan, measure, move,
// delete or shred (the system's folders and the user's personal data), with the two
// mail and photo cache folders released from it. Comparisons are case-insensitive and
// match only at a path-component boundary; a path is judged both as written
// (standardized) and with its symbolic links resolved.
//
// Besides the fixed entries, the user's named folders (user-dirs.dirs: a German home's
// Dokumente, Bilder, Schreibtisch…) are protected, and so is where a protected folder
// really lies when it is a symbolic link.
//
// Where the home folder itself lies below a protected system location (a home under
// /var/home, or /root), the home folder and everything below it are judged only by the
// home folder's own entries.
//
// An empty or relative path is protected.
bool isProtectedPath(const QString &path);

// Whether a file found by a size search looks like leftover junk (installers and disk
// images, Linux packages included; logs, partial downloads, cache files, folder
// metadata), by its extension or by its place: Library/Caches and Library/Logs, and
// their Linux counterparts $XDG_CACHE_HOME and the applications' log folders below
// $XDG_CONFIG_HOME and $XDG_STATE_HOME.
bool isLikelyJunkFile(const QString &path);

// The short English reason word for such a file: "installer", "log",
// "partial download", "finder metadata" or "cache".
QString junkReason(const QString &path);

// The rule's tables for one home folder, built once per home folder and shared. The
// walks use it to judge the entries below a folder without resolving every path.
class ProtectedPathRules
{
public:
    // The rules of the current home folder (Folders::home()) and of the user's named
    // folders (userFolders()).
    static std::shared_ptr<const ProtectedPathRules> current();
    // The rules for a home folder; `userFolders` are further absolute folders that are
    // personal data wherever they lie.
    explicit ProtectedPathRules(const QString &home, const QStringList &userFolders = {});

    // The user's personal folders as the desktop names them (documents, desktop, music,
    // pictures and videos of user-dirs.dirs) and the mail store in the data folder.
    static QStringList userFolders();
    // The same, from the named folders read already.
    static QStringList userFolders(const QHash<QString, QString> &userDirs);

    // The protected locations in list order, then the user's folders; the released
    // locations, as built.
    const QStringList &locations() const { return m_locations; }
    const QStringList &exceptions() const { return m_exceptions; }

    // The whole rule for one path.
    bool isProtected(const QString &path) const;

    // The rule for a path given in both forms, already standardized and lowercased
    // (S: as written, R: links resolved).
    bool isProtectedForms(const QString &sLower, const QString &rLower) const;

    // Whether some protected location lies strictly below the folder in either form
    // (both standardized and lowercased). When false and the folder itself is not
    // protected, nothing below it is.
    bool mayProtectBelow(const QString &sLower, const QString &rLower) const;

    // "~" expanded, "." and ".." resolved, repeated and trailing slashes removed;
    // empty when the path is empty or relative.
    QString standardize(const QString &path) const;

private:
    bool formIsProtected(const QString &form) const;
    bool inHome(const QString &form) const;

    QString m_home;
    QStringList m_locations;
    QStringList m_exceptions;
    // Lowercased: system entries (absolute), home entries (home-relative, for the home
    // folder as given and as resolved), the home forms, the released entries.
    QStringList m_systemLower;
    QStringList m_homeLower;
    QStringList m_homeFormsLower;
    QStringList m_exceptionsLower;
    // Lowercased absolute forms: the user's folders as given and resolved, and the
    // resolved forms of the home entries that are links.
    QStringList m_userLower;
};
