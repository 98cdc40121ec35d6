/*
 * Reads dpkg's records as text and answers which files a package lists and which installed package
 * owns a path. Paths go into a ListSearch, searchLists() turns them into the lists that name each
 * one, and ownership() joins those lists by file name with the packages that installedPackages()
 * parses from the status file. listed() takes the same route but may stop early, while
 * packageFiles() opens one package's list directly. No results are kept between calls, so each
 * call reads the database anew.
 */
#include "platform/PackageDatabase.h"

#include "platform/DirectoryWalker.h"
#include "platform/PrivateFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <sys/stat.h>

namespace PackageDatabase {

namespace {

// More than any package could take (a pebibyte): a larger figure is no size.
constexpr qint64 maximumInstalledKiB = qint64(1) << 40;

// The pattern needs at least two characters and admits no slash or colon. packageFiles() depends
// on that, since it builds a file name from the result with a colon before the architecture.
bool isPackageName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9][a-z0-9+.-]+$"));
    return valid.match(name).hasMatch();
}

bool isArchitecture(const QString &architecture)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9][a-z0-9-]*$"));
    return valid.match(architecture).hasMatch();
}

// "[epoch:]upstream[-revision]", the epoch a number.
bool isVersion(const QString &version)
{
    static const QRegularExpression valid(QStringLiteral("^([0-9]+:)?[0-9A-Za-z][0-9A-Za-z.+~:-]*$"));
    return valid.match(version).hasMatch();
}

// Digits alone are accepted, so a sign, a space or a unit gives no size. Fifteen digits cannot
// overflow a qint64, and the cap of 2^40 KiB keeps the product at 2^50 bytes or less. "2048" gives
// 2097152.
std::optional<qint64> installedBytes(const QByteArray &kib)
{
    if (kib.isEmpty() || kib.size() > 15 || !std::all_of(kib.cbegin(), kib.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = kib.toLongLong(&ok);
    if (!ok || value > maximumInstalledKiB)
        return std::nullopt;
    return value * 1024;
}

// "install ok installed"; a held package ("hold ok installed") is installed too.
bool isInstalled(const QByteArray &status)
{
    // simplified() folds runs of spaces and tabs into one space, so the split yields exactly the
    // words. A missing status gives one empty word and fails the count.
    const QList<QByteArray> words = status.simplified().split(' ');
    return words.size() == 3 && (words[0] == "install" || words[0] == "hold") && words[1] == "ok" && words[2] == "installed";
}

// The fields of a stanza this reader needs.
const QList<QByteArray> &neededFields()
{
    // Written in lower case because installedPackages() lowers each field name before it looks
    // here.
    static const QList<QByteArray> fields{"package", "status", "version", "installed-size", "architecture"};
    return fields;
}

// The installed package a list stands for: "<name>:<arch>.list" names its architecture,
// "<name>.list" the one installed package of that name.
std::optional<Package> packageOfList(const QMultiHash<QString, Package> &installed, const QString &list)
{
    // `list` comes without its ".list" ending: "libc6:amd64" splits into "libc6" and "amd64", and
    // "libc6" alone leaves the architecture open.
    const qsizetype colon = list.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? list : list.left(colon);
    const QString architecture = colon < 0 ? QString() : list.mid(colon + 1);
    std::optional<Package> found;
    // A QMultiHash keeps equal keys next to each other, so the walk can end at the first other
    // name. It sees each architecture of the package that is installed.
    for (auto it = installed.constFind(name); it != installed.cend() && it.key() == name; ++it) {
        if (colon >= 0 && it->architecture != architecture)
            continue;
        if (found)
            return std::nullopt; // two of that name: the list does not say which
        found = *it;
    }
    return found;
}

// "/mnt/" becomes "/mnt" and "/" becomes "", so that a path starting with a slash can be appended
// to either.
QString withoutTrailingSlashes(const QString &systemRoot)
{
    QString root = systemRoot;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

QString infoFolder(const QString &root) { return root + QStringLiteral("/var/lib/dpkg/info"); }

// Without a slash lastIndexOf() gives -1, and the whole string is returned.
QString lastComponent(const QString &path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// The lines of a list's text, each a whole line: `found` is called with those among
// `wanted`, most lines passed over on their length alone.
template<typename Found>
void eachWantedLine(QByteArrayView text, const QHash<QByteArray, QStringList> &wanted, const QSet<qsizetype> &lengths,
                    Found found)
{
    // The last line counts even without a newline after it, because the end of the text then
    // serves as its end.
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        if (lengths.contains(end - at)) {
            // fromRawData() copies nothing: the key borrows the list's bytes for this one lookup
            // and must not be kept.
            const auto it = wanted.constFind(QByteArray::fromRawData(text.data() + at, end - at));
            if (it != wanted.cend())
                found(*it);
        }
        at = end + 1;
    }
}

} // namespace

QString versionWithoutEpoch(const QString &version)
{
    // A colon at the very start, or one after anything but digits, marks no epoch, and the version
    // is returned unchanged.
    const qsizetype colon = version.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return version;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!version.at(i).isDigit())
            return version;
    }
    return version.mid(colon + 1);
}

QMultiHash<QString, Package> installedPackages(const QByteArray &status)
{
    // A multi-hash, because one name can be installed for several architectures at once;
    // packageOfList() tells them apart.
    QMultiHash<QString, Package> out;
    QHash<QByteArray, QByteArray> fields;
    bool garbled = false;
    bool inField = false;
    // Closes a stanza and clears the state whether or not a package came of it, so a damaged
    // stanza cannot spoil the next. A malformed name or architecture drops the package, while an
    // unreadable version or size only leaves that member empty.
    auto finish = [&] {
        if (!garbled && isInstalled(fields.value("status"))) {
            Package p;
            p.name = QString::fromLatin1(fields.value("package"));
            p.architecture = QString::fromLatin1(fields.value("architecture"));
            const QString version = QString::fromLatin1(fields.value("version"));
            if (isPackageName(p.name) && (p.architecture.isEmpty() || isArchitecture(p.architecture))) {
                if (isVersion(version))
                    p.version = version;
                p.installedBytes = installedBytes(fields.value("installed-size"));
                out.insert(p.name, p);
            }
        }
        fields.clear();
        garbled = false;
        inField = false;
    };
    const QByteArrayView text(status);
    // The bound includes text.size(): after a final newline one more empty line is read, which
    // closes the last stanza. Text without that newline leaves the loop with its stanza open, and
    // the finish() after the loop closes it.
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        // Tested before the continuation check, so a line of spaces alone ends the stanza too, and
        // line.front() below has a character to read.
        if (line.trimmed().isEmpty()) {
            // A garbled stanza may have stored no field, yet it still needs finish() to reset the
            // flag. Several blank lines in a row do nothing.
            if (!fields.isEmpty() || garbled)
                finish();
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            // The next line of a field's value ("Description", "Conffiles"…).
            if (!inField)
                garbled = true;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.first(colon).contains(' ') || line.first(colon).contains('\t')) {
            garbled = true;
            inField = false;
            continue;
        }
        // Set for fields that are not needed as well, since their continuation lines are just as
        // valid.
        inField = true;
        const QByteArray key = line.first(colon).toByteArray().toLower();
        if (!neededFields().contains(key))
            continue;
        // Twice in one stanza: two records ran together; neither is trusted.
        if (fields.contains(key))
            garbled = true;
        fields.insert(key, line.sliced(colon + 1).trimmed().toByteArray());
    }
    if (!fields.isEmpty() || garbled)
        finish();
    return out;
}

// ---- The file lists ---------------------------------------------------------------------

std::optional<QStringList> fileLists(const QString &systemRoot)
{
    const QString info = infoFolder(withoutTrailingSlashes(systemRoot));
    struct stat st {};
    // stat() follows links, so a link to a folder passes this test. The caller gets no value only
    // when the path cannot be examined or is no folder, which differs from an empty list.
    if (::stat(QFile::encodeName(info).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    // A link or a special file is never read.
    QStringList lists;
    DirectoryWalker::Options options;
    options.statRegularFiles = false;
    DirectoryWalker::walk(info, options, [&](const DirectoryWalker::Entry &e) {
        if (e.kind == DirectoryWalker::Kind::regular) {
            // A name that does not decode exactly is left out, as searchLists() has to build the
            // file's path from this string again.
            const std::optional<QString> name = e.exactName();
            if (name && name->endsWith(QLatin1String(".list"), Qt::CaseInsensitive))
                lists.append(*name);
        }
        return DirectoryWalker::Action::skip;
    });
    std::sort(lists.begin(), lists.end());
    return lists;
}

QStringList packageFiles(const QString &systemRoot, const QString &name, const QString &architecture)
{
    // Checked before any path is built, since both strings become part of a file name.
    if (!isPackageName(name) || (!architecture.isEmpty() && !isArchitecture(architecture)))
        return {};
    const QString info = infoFolder(withoutTrailingSlashes(systemRoot)) + QLatin1Char('/');
    PrivateFile::ReadResult list;
    if (!architecture.isEmpty())
        list = PrivateFile::read(info + name + QLatin1Char(':') + architecture + QStringLiteral(".list"), maximumListBytes);
    // Also serves the call without an architecture, and so relies on a ReadResult that no read has
    // filled not being ok().
    if (!list.ok())
        list = PrivateFile::read(info + name + QStringLiteral(".list"), maximumListBytes);
    if (!list.ok())
        return {};
    QStringList files;
    const QByteArrayView text(list.data);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(at, end - at);
        if (line.startsWith('/')) {
            if (const std::optional<QString> path = FileSystem::decodeExactly(line.data(), size_t(line.size())))
                files.append(*path);
        }
        at = end + 1;
    }
    return files;
}

QString mergedUsrAlias(const QString &path)
{
    // The closing slashes keep "/library/x" from matching "/lib/", and "/lib" itself has no alias.
    static const QStringList tops = {QStringLiteral("/bin/"), QStringLiteral("/sbin/"), QStringLiteral("/lib/"),
                                     QStringLiteral("/lib32/"), QStringLiteral("/lib64/"), QStringLiteral("/libx32/")};
    for (const QString &top : tops) {
        if (path.startsWith(top))
            return QStringLiteral("/usr") + path;
        // The 4 is the length of "/usr": "/usr/bin/x" becomes "/bin/x". The file system is not
        // asked whether the folders really are merged.
        if (path.startsWith(QStringLiteral("/usr") + top))
            return path.mid(4);
    }
    return QString();
}

void ListSearch::add(const QString &path, const QStringList &listedNames)
{
    // Adding the same path twice under one name changes nothing, so callers may repeat themselves.
    for (const QString &name : listedNames) {
        QStringList &standsFor = names[name];
        if (!standsFor.contains(path))
            standsFor.append(path);
    }
}

std::optional<QHash<QString, QStringList>> searchLists(const QString &systemRoot, const ListSearch &search)
{
    const QString root = withoutTrailingSlashes(systemRoot);
    // Asked even before an empty search is answered, so a system without lists gives no value in
    // that case too.
    std::optional<QStringList> lists = fileLists(root);
    if (!lists)
        return std::nullopt;
    QHash<QString, QStringList> found; // path -> the lists that name it
    if (search.names.isEmpty())
        return found; // nothing to look for: no list needs reading
    QHash<QByteArray, QStringList> wanted;
    QSet<QString> lookedFor;
    // Only a line of a wanted name's length is looked up.
    QSet<qsizetype> lengths;
    for (auto it = search.names.cbegin(); it != search.names.cend(); ++it) {
        // Lists are compared as raw bytes, so the wanted names are encoded once here and no line
        // needs decoding.
        const QByteArray name = QFile::encodeName(it.key());
        wanted.insert(name, it.value());
        lengths.insert(name.size());
        // Counts paths, not names: a path wanted as both "/bin/x" and "/usr/bin/x" is complete
        // once either is found.
        lookedFor.unite(QSet<QString>(it.value().cbegin(), it.value().cend()));
    }
    if (search.stopWhenAllFound) {
        // A package is often named like the start of its program's name ("gnome-keyring"
        // for gnome-keyring-daemon, "xdg-user-dirs" for xdg-user-dirs-update): those lists
        // are read first.
        QSet<QString> baseNames;
        for (auto it = search.names.cbegin(); it != search.names.cend(); ++it) {
            const QString base = lastComponent(it.key());
            if (base.size() >= 3) // "sh" would bring half the packages forward
                baseNames.insert(base);
        }
        auto namedLikeAFile = [&](const QString &list) {
            // chopped(5) removes ".list", so "libfoo:amd64.list" gives "libfoo". Names under three
            // letters would match too many programs.
            const QString package = list.chopped(5).section(QLatin1Char(':'), 0, 0); // "name:arch.list"
            if (package.size() < 3)
                return false;
            return std::any_of(baseNames.cbegin(), baseNames.cend(), [&](const QString &base) {
                return base.startsWith(package) || package.startsWith(base);
            });
        };
        // Changes only the reading order and leaves both groups sorted by name; lists in the
        // second group are still read while a path is missing.
        std::stable_partition(lists->begin(), lists->end(), namedLikeAFile);
    }
    const QString info = infoFolder(root) + QLatin1Char('/');
    for (const QString &list : std::as_const(*lists)) {
        // The keys of `found` come from `lookedFor`, so equal sizes mean that every path was
        // found.
        if (search.stopWhenAllFound && found.size() >= lookedFor.size())
            break;
        const PrivateFile::ReadResult text = PrivateFile::read(info + list, maximumListBytes);
        if (!text.ok())
            continue;
        eachWantedLine(text.data, wanted, lengths, [&](const QStringList &paths) {
            for (const QString &path : paths) {
                QStringList &naming = found[path];
                // One list may name a path under two of its names. Lists are read one after
                // another, so comparing with the last entry is enough to record it once.
                if (naming.isEmpty() || naming.constLast() != list)
                    naming.append(list);
            }
        });
    }
    return found;
}

// Only the keys of the result are used, so it does not matter that stopping early leaves the lists
// for each path incomplete. Relative paths are dropped.
QSet<QString> listed(const QString &systemRoot, const QSet<QString> &paths)
{
    ListSearch search;
    for (const QString &path : paths) {
        if (path.startsWith(QLatin1Char('/')))
            search.add(path);
    }
    search.stopWhenAllFound = true;
    const auto found = searchLists(systemRoot, search);
    if (!found)
        return {};
    return QSet<QString>(found->keyBegin(), found->keyEnd());
}

// ---- The lists with the status file -------------------------------------------------------

Ownership ownership(const QString &systemRoot, const QSet<QString> &paths)
{
    const QString root = withoutTrailingSlashes(systemRoot);
    ListSearch search;
    for (const QString &path : paths) {
        if (path.startsWith(QLatin1Char('/')))
            search.add(path);
    }
    if (search.isEmpty())
        return {};
    // stopWhenAllFound stays off, because a second package naming the same path must be noticed.
    const auto listsNaming = searchLists(root, search);
    if (!listsNaming || listsNaming->isEmpty())
        return {};
    Ownership out;
    out.listed = QSet<QString>(listsNaming->keyBegin(), listsNaming->keyEnd());

    const PrivateFile::ReadResult status = PrivateFile::read(root + QStringLiteral("/var/lib/dpkg/status"), maximumStatusBytes);
    // Without a readable status file the listed paths are still returned, with no owners.
    if (!status.ok())
        return out;
    const QMultiHash<QString, Package> installed = installedPackages(status.data);
    for (auto it = listsNaming->cbegin(); it != listsNaming->cend(); ++it) {
        std::optional<Package> owner;
        bool several = false;
        for (const QString &list : it.value()) {
            // Only a list named as dpkg names it stands for a package.
            if (!list.endsWith(QLatin1String(".list")))
                continue;
            if (const auto package = packageOfList(installed, list.chopped(5))) {
                // Must come before the assignment, which would otherwise make the first match look
                // like a second. Lists of packages not recorded as installed do not count, so one
                // installed and one removed package still leave an owner.
                several = several || owner.has_value();
                owner = package;
            }
        }
        if (owner && !several)
            out.owners.insert(it.key(), *owner);
    }
    return out;
}

QHash<QString, Package> owners(const QString &systemRoot, const QSet<QString> &paths)
{
    return ownership(systemRoot, paths).owners;
}

} // namespace PackageDatabase
