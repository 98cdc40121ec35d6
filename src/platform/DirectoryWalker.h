#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

// An iterative walk over a folder tree on open folder descriptors (openat/getdents):
// no recursion, no path lookups from the root for each entry, and no limit from the
// stack or from PATH_MAX, so trees of any depth are walked.
//
// The walk never follows a symbolic link (the root itself included), never opens
// anything but folders (a FIFO or a socket is listed, never read), passes over folders
// it cannot open or read, and over entries that vanish between listing and reading.
// Hidden entries (names beginning with ".") are skipped unless asked for; packages
// (folders the desktop presents as one document, such as "Name.app") are listed but
// not entered unless asked for.
//
// The entries of a folder are visited in listing order before any of its subfolders
// is entered; the visitor decides for each folder whether it is entered.
class DirectoryWalker
{
public:
    enum class Kind : std::uint8_t { regular, directory, symlink, other };
    enum class Action : std::uint8_t { descend, skip, stop };

    struct Options
    {
        bool skipHidden = true;
        bool enterPackages = false;
        // Read the status (size, blocks, dates) of every regular file. Folders are
        // always read; links and special files only when their kind is unknown.
        bool statRegularFiles = true;
        // At most this many folder descriptors are held open at once; deeper walks
        // reopen the ancestors they return to.
        int maxOpenFolders = 128;
        // The tag the root's own entries carry as their parentTag.
        std::uint32_t rootTag = 0;
    };

    struct Entry
    {
        const std::string &parent; // the folder's path as given ("/" for the root folder)
        std::string_view name;
        Kind kind;
        bool isPackage;
        // Status of the entry (lstat-like, links not followed); null when not read.
        const struct stat *status;
        int depth; // 1 for the root's own entries
        // A number the visitor gave the folder holding this entry (Options::rootTag for the root's).
        std::uint32_t parentTag;
        // Set by the visitor on a folder it lets the walk enter: the tag its entries see.
        mutable std::uint32_t childTag = 0;

        std::string path() const;
        // The path as text, for showing; a name that is not valid in the file-name
        // encoding shows replacement characters, so never act on this form.
        QString filePath() const;
        // The path as text when it comes back to the very same bytes; nothing otherwise.
        std::optional<QString> exactFilePath() const;
        // The name as text when it comes back to the very same bytes; nothing otherwise.
        std::optional<QString> exactName() const;
    };

    using Visitor = std::function<Action(const Entry &)>;

    // Walks the descendants of `root` (the root's own entry is not visited). Returns
    // false when the root is not a folder that can be opened (a link to a folder
    // included); the walk itself never fails, it only sees less.
    static bool walk(const QString &root, const Options &options, const Visitor &visit);
    // The same from a root given by its bytes (a path that may have no exact text form).
    static bool walk(const QByteArray &nativeRoot, const Options &options, const Visitor &visit);

    // The same walk spread over `threads` threads (0: one per core, at most
    // maximumWalkThreads; 1: walk()). The visitor is then called from several threads
    // at once and must be safe for that; the entries of one folder are still visited
    // on one thread, in listing order, before any of its subfolders is entered, and a
    // visitor's stop ends the walks on every thread.
    static bool walkParallel(const QString &root, const Options &options, int threads, const Visitor &visit);
    static bool walkParallel(const QByteArray &nativeRoot, const Options &options, int threads, const Visitor &visit);
    static constexpr int maximumWalkThreads = 8;

    // Whether a folder name is a package name (by its extension, case ignored).
    static bool isPackageName(std::string_view name);
};

namespace FileSystem {

// A file name or path as text, when encoding the text gives back the very same bytes.
// File names are bytes; a name that is not valid in the file-name encoding would turn
// into replacement characters and could then stand for another file ("a\xff" and the
// real "a\uFFFD" collapse into one text), so such a name has no text form here.
std::optional<QString> decodeExactly(const char *bytes, std::size_t size);
inline std::optional<QString> decodeExactly(std::string_view bytes)
{
    return decodeExactly(bytes.data(), bytes.size());
}

// A text that stands for a path's very bytes, for keeping and handing around where a
// path is needed as text: the path itself when it has an exact text form, else
// "native:" and its bytes percent-encoded. Two paths never share a key, and a key that
// is not a path never begins with "/".
QString pathKey(const QByteArray &nativePath);
// The bytes a key stands for; empty for a text that is neither (a relative path).
QByteArray nativePathOfKey(const QString &key);

// The path with its symbolic links resolved: the deepest existing part of an
// absolute path is resolved, what does not exist is kept as written.
QString resolveSymlinks(const QString &absolutePath);

// The status of a path without following a final symbolic link; false when unreadable.
bool linkStatus(const QString &path, struct stat *out);

} // namespace FileSystem
