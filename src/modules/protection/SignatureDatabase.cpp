/*
 * Looks files up among the malware databases and turns hits into findings. Files are added first,
 * which fills an index by size and by digest; run() then streams each database through
 * readDatabase(), where lines are checked against that index, and weighs matches against harmless
 * entries after the last one. It passes its line counts to rememberCounts() and keeps its answers
 * by content. A later check may use those answers once holdFor() has found the databases
 * unchanged.
 */
#include "modules/protection/SignatureDatabase.h"

#include "engine/FileDigest.h"
#include "modules/protection/MalwareScanner.h"
#include "modules/protection/SignatureCountCache.h"
#include "modules/protection/SignatureDatabaseFiles.h"
#include "modules/protection/SignatureReading.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace SignatureDatabase {

const QString source = QStringLiteral("Malware database");

namespace {

QMutex folderMutex;
// Call it with folderMutex held, also while using the reference it returns. The static is built at
// the first call, so it does not depend on the order of static initialization.
std::optional<QString> &configuredFolder()
{
    static std::optional<QString> folder;
    return folder;
}

} // namespace

QString folder()
{
    {
        // The lock ends with this block, so systemPath() is called without it.
        QMutexLocker lock(&folderMutex);
        if (configuredFolder())
            return *configuredFolder();
    }
    return MalwareScanner::systemPath(QStringLiteral("/var/lib/clamav"));
}

void setFolder(const std::optional<QString> &path)
{
    QMutexLocker lock(&folderMutex);
    configuredFolder() = path;
}

QStringList databaseFiles(const QString &folder)
{
    QStringList files;
    // The name order matters beyond looks: the first signature found names a file, and
    // Answers::holdFor() compares the list position by position. A folder that does not exist
    // gives an empty list.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (isDatabaseName(entry.fileName()))
            files.append(entry.filePath());
    }
    return files;
}

QStringList databaseFiles()
{
    return databaseFiles(folder());
}

Lookup::File Lookup::digests(const QString &path, QByteArrayView bytes)
{
    return {path, bytes.size(), FileDigest::ofBytes(FileDigest::Algorithm::md5, bytes),
            FileDigest::ofBytes(FileDigest::Algorithm::sha256, bytes)};
}

void Lookup::add(const QString &path, QByteArrayView bytes)
{
    insert(digests(path, bytes));
}

void Lookup::insert(File file)
{
    // The index is the place the file is about to take in m_files. Files with equal content share
    // a digest entry that lists each of their indexes. MD5 (16 bytes) and SHA-256 (32 bytes) keys
    // differ in length, so both fit one hash without clashing.
    const int index = int(m_files.size());
    m_sizes.insert(file.size);
    m_byDigest[file.md5].append(index);
    m_byDigest[file.sha256].append(index);
    m_files.append(std::move(file));
}

void Lookup::add(const QString &path, const Content &content)
{
    insert({path, content.size, content.md5, content.sha256});
}

bool Lookup::addFile(const QString &path, qint64 maximum)
{
    const std::optional<Content> content = readContent(path, maximum);
    if (!content)
        return false;
    add(path, *content);
    return true;
}

std::optional<Content> readContent(const QString &path, qint64 maximum)
{
    const int fd = openForReading(path);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    // Asks the open descriptor, not the path, so the checks apply to the very file that is read
    // even if the name is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 1 && st.st_size <= maximum;
    FileDigest::Hasher md5(FileDigest::Algorithm::md5);
    FileDigest::Hasher sha256(FileDigest::Algorithm::sha256);
    qint64 total = 0;
    std::vector<char> buffer(static_cast<size_t>(chunkBytes));
    while (ok) {
        const ssize_t n = readSome(fd, buffer.data(), buffer.size());
        // The file can grow after fstat(), so the limit is checked again before each chunk is
        // taken.
        if (n < 0 || total + n > maximum) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        md5.add(QByteArrayView(buffer.data(), n));
        sha256.add(QByteArrayView(buffer.data(), n));
        total += n;
    }
    ::close(fd);
    // Catches a file that was emptied between fstat() and the first read.
    if (!ok || total < 1)
        return std::nullopt;
    // The size is the count of bytes hashed, not st_size, so that it always fits the digests.
    return Content{total, md5.finish(), sha256.finish()};
}

namespace {

std::atomic<qint64> passCount{0};

// The colon ends the size and the digests have fixed lengths, so different contents cannot run
// together into one key. With raw digests, size 3 gives 2 + 16 + 32 = 50 bytes.
QByteArray contentKey(qint64 size, const QByteArray &md5, const QByteArray &sha256)
{
    QByteArray key = QByteArray::number(size);
    key += ':';
    key += md5;
    key += sha256;
    return key;
}

} // namespace

qint64 passes()
{
    return passCount.load();
}

bool Answers::holdFor(const QStringList &databases) const
{
    // Also turns away the empty Answers left by a run that was cut short, unless the given list is
    // empty too.
    if (databases.size() != m_databases.size())
        return false;
    for (qsizetype i = 0; i < databases.size(); ++i) {
        const auto &[path, identity] = m_databases.at(i);
        if (path != databases.at(i) || !identity)
            return false;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)
            || identityOf(st) != *identity)
            return false;
    }
    return true;
}

// The pointer leads into the hash, so use it before these answers are changed or destroyed.
const std::optional<QString> *Answers::find(const Content &content) const
{
    const auto it = m_byContent.constFind(contentKey(content.size, content.md5, content.sha256));
    return it == m_byContent.cend() ? nullptr : &*it;
}

void Answers::insert(const Content &content, const std::optional<QString> &signature)
{
    m_byContent.insert(contentKey(content.size, content.md5, content.sha256), signature);
}

Answers Answers::only(const QList<Content> &contents) const
{
    Answers kept;
    // The identities go along, so holdFor() judges the smaller set just as it judges this one.
    kept.m_databases = m_databases;
    for (const Content &content : contents) {
        if (const std::optional<QString> *answer = find(content))
            kept.insert(content, *answer);
    }
    return kept;
}

Answers Lookup::answers() const
{
    return m_answers;
}

QList<Match> Lookup::run(const QStringList &databases, const std::atomic<bool> *cancelled)
{
    if (!databases.isEmpty())
        ++passCount;
    // Both are keyed by index into m_files and shared by all databases of the pass.
    QHash<int, QString> matches;
    QSet<int> harmless;
    Remember read;
    Answers answers;
    bool whole = true;
    for (const QString &path : databases) {
        if (stopped(cancelled)) {
            whole = false;
            break;
        }
        if (!isDatabaseName(QFileInfo(path).fileName())) {
            // Recorded without an identity, which makes holdFor() fail for this list; the entry
            // still keeps the positions in step.
            answers.m_databases.append({path, std::nullopt});
            continue;
        }
        const Reading reading = readDatabase(path, *this, matches, harmless, cancelled);
        tally(m_status, path, reading.opened, reading.counted);
        note(read, path, reading);
        whole = whole && !reading.cancelled;
        // A database that was not opened, or whose reading is not to be kept, gets no identity, so
        // these answers are not reused while it is listed.
        answers.m_databases.append(
            {path, reading.opened && reading.keep ? std::optional(reading.counted.identity) : std::nullopt});
    }
    // Runs after a cancelled pass as well: databases finished before the stop are remembered, and
    // the others keep their old counts.
    rememberCounts(databases, read);

    QList<Match> result;
    for (int index = 0; index < m_files.size(); ++index) {
        const File &file = m_files[index];
        const auto it = matches.constFind(index);
        // Decided only now because a harmless line may come after the signature. If "a.hdb" names
        // file 0 and "z.fp" names it too, file 0 gives no match.
        const bool matched = it != matches.cend() && !harmless.contains(index);
        if (matched)
            result.append({file.path, *it});
        answers.m_byContent.insert(contentKey(file.size, file.md5, file.sha256),
                                   matched ? std::optional(*it) : std::nullopt);
    }
    // After a stop, "no match" could merely mean that the naming database was not reached, so no
    // answer is kept.
    m_answers = whole ? std::move(answers) : Answers();
    return result;
}

MalwareFinding finding(const Match &match)
{
    // A name can be empty, as in a line "digest:size:" or one whose name held only control
    // characters.
    const QString name = match.signature.isEmpty() ? QStringLiteral("?") : match.signature;
    return MalwareFinding{QUuid::createUuid(), match.path, MalwareFinding::lastPathComponent(match.path),
                          QStringLiteral("Malware"), localized(QStringLiteral("malware.detail.database"), {name}),
                          source, false, name};
}

} // namespace SignatureDatabase
