#include "platform/PackageDatabase.h"

#include "platform/DirectoryWalker.h"
#include "platform/PrivateFile.h"

#include <QByteArrayView>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace PackageDatabase {

namespace {

// More than any package could take (a pebibyte): a larger figure is no size.
constexpr qint64 maximumInstalledKiB = qint64(1) << 40;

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
    const QList<QByteArray> words = status.simplified().split(' ');
    return words.size() == 3 && (words[0] == "install" || words[0] == "hold") && words[1] == "ok" && words[2] == "installed";
}

// The fields of a stanza this reader needs.
const QList<QByteArray> &neededFields()
{
    static const QList<QByteArray> fields{"package", "status", "version", "installed-size", "architecture"};
    return fields;
}

// The installed package a list stands for: "<name>:<arch>.list" names its architecture,
// "<name>.list" the one installed package of that name.
std::optional<Package> packageOfList(const QMultiHash<QString, Package> &installed, const QString &list)
{
    const qsizetype colon = list.indexOf(QLatin1Char(':'));
    const QString name = colon < 0 ? list : list.left(colon);
    const QString architecture = colon < 0 ? QString() : list.mid(colon + 1);
    std::optional<Package> found;
    for (auto it = installed.constFind(name); it != installed.cend() && it.key() == name; ++it) {
        if (colon >= 0 && it->architecture != architecture)
            continue;
        if (found)
            return std::nullopt; // two of that name: the list does not say which
        found = *it;
    }
    return found;
}

} // namespace

QString versionWithoutEpoch(const QString &version)
{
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
    QMultiHash<QString, Package> out;
    QHash<QByteArray, QByteArray> fields;
    bool garbled = false;
    bool inField = false;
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
    for (qsizetype at = 0; at <= text.size();) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        if (line.trimmed().isEmpty()) {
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

QHash<QString, Package> owners(const QString &systemRoot, const QSet<QString> &paths)
{
    QString root = systemRoot;
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // Only a line of a wanted path's length is looked up: most are passed over on their
    // length alone.
    QHash<QByteArray, QString> wanted;
    QSet<qsizetype> lengths;
    for (const QString &path : paths) {
        if (!path.startsWith(QLatin1Char('/')))
            continue;
        const QByteArray bytes = QFile::encodeName(path);
        wanted.insert(bytes, path);
        lengths.insert(bytes.size());
    }
    if (wanted.isEmpty())
        return {};

    // The regular files "*.list", in name order; a link or a special file is never read.
    const QString info = root + QStringLiteral("/var/lib/dpkg/info");
    QStringList lists;
    DirectoryWalker::Options options;
    options.statRegularFiles = false;
    const bool walked = DirectoryWalker::walk(info, options, [&](const DirectoryWalker::Entry &e) {
        if (e.kind == DirectoryWalker::Kind::regular) {
            const std::optional<QString> name = e.exactName();
            if (name && name->endsWith(QLatin1String(".list")) && name->size() > 5)
                lists.append(*name);
        }
        return DirectoryWalker::Action::skip;
    });
    if (!walked || lists.isEmpty())
        return {};
    std::sort(lists.begin(), lists.end());

    QHash<QString, QStringList> listsNaming; // wanted path -> the lists ("name[:arch]") that name it
    for (const QString &name : std::as_const(lists)) {
        const PrivateFile::ReadResult list = PrivateFile::read(info + QLatin1Char('/') + name, maximumListBytes);
        if (!list.ok())
            continue;
        const QByteArrayView text(list.data);
        for (qsizetype at = 0; at < text.size();) {
            qsizetype end = text.indexOf('\n', at);
            if (end < 0)
                end = text.size();
            if (lengths.contains(end - at)) {
                const auto it = wanted.constFind(text.sliced(at, end - at).toByteArray());
                if (it != wanted.cend())
                    listsNaming[*it].append(name.chopped(5));
            }
            at = end + 1;
        }
    }
    if (listsNaming.isEmpty())
        return {};

    const PrivateFile::ReadResult status = PrivateFile::read(root + QStringLiteral("/var/lib/dpkg/status"), maximumStatusBytes);
    if (!status.ok())
        return {};
    const QMultiHash<QString, Package> installed = installedPackages(status.data);
    QHash<QString, Package> out;
    for (auto it = listsNaming.cbegin(); it != listsNaming.cend(); ++it) {
        std::optional<Package> owner;
        bool several = false;
        for (const QString &list : it.value()) {
            if (const auto package = packageOfList(installed, list)) {
                several = several || owner.has_value();
                owner = package;
            }
        }
        if (owner && !several)
            out.insert(it.key(), *owner);
    }
    return out;
}

} // namespace PackageDatabase
