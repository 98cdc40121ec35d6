#include "modules/protection/XProtect.h"

#include "modules/protection/MalwareScanner.h"
#include "modules/protection/XProtectConditionParser.h"
#include "modules/protection/XProtectRuleScanner.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QMutex>
#include <QStringDecoder>

namespace XProtect {

namespace {

// A rule file far larger than any real one is not read.
constexpr qint64 maximumRuleFileBytes = 64 * 1024 * 1024;

// Reads a rule file: a regular file, not through a link, within the size cap, as UTF-8.
std::optional<QString> readRuleFile(const QString &path)
{
    const PrivateFile::ReadResult file = PrivateFile::read(path, maximumRuleFileBytes);
    if (!file.ok())
        return std::nullopt;
    const QByteArray &bytes = file.data;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The rule folders together hold at most this much rule text, and this many files.
constexpr qint64 maximumFolderRuleBytes = 64 * 1024 * 1024;
constexpr int maximumRuleFiles = 1000;

QMutex pathsMutex;
std::optional<QStringList> &configuredFolders()
{
    static std::optional<QStringList> folders;
    return folders;
}

QStringList &configuredPaths()
{
    static QStringList paths{
        QStringLiteral("/Library/Apple/System/Library/CoreServices/XProtect.bundle/Contents/Resources/XProtect.yara"),
        QStringLiteral("/private/var/protected/xprotect/XProtect.bundle/Contents/Resources/XProtect.yara"),
    };
    return paths;
}

} // namespace

QList<FileType> allFileTypes()
{
    return {FileType::macho, FileType::pe, FileType::dylib, FileType::shebang, FileType::jxa};
}

QStringList rulePaths()
{
    QMutexLocker lock(&pathsMutex);
    return configuredPaths();
}

void setRulePaths(const QStringList &paths)
{
    QMutexLocker lock(&pathsMutex);
    configuredPaths() = paths;
}

QList<Rule> loadRules(const QStringList &paths)
{
    for (const QString &path : paths) {
        const auto text = readRuleFile(path);
        if (!text)
            continue;
        QList<Rule> list = parse(*text);
        if (!list.isEmpty())
            return list;
    }
    return {};
}

const QList<Rule> &rules()
{
    static const QList<Rule> list = loadRules(rulePaths()) + folderRules().rules;
    return list;
}

QStringList ruleFolders()
{
    QMutexLocker lock(&pathsMutex);
    if (configuredFolders())
        return *configuredFolders();
    return {Folders::programFile(QStringLiteral("Rules")),
            MalwareScanner::systemPath(QStringLiteral("/usr/local/share/brinmoor/rules"))};
}

void setRuleFolders(const std::optional<QStringList> &folders)
{
    QMutexLocker lock(&pathsMutex);
    configuredFolders() = folders;
}

FolderRules loadRuleFolders(const QStringList &folders)
{
    FolderRules result;
    qint64 budget = maximumFolderRuleBytes;
    int filesLeft = maximumRuleFiles;
    for (const QString &folder : folders) {
        // Links are not followed: a rule file is one the user or the system put there.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            {QStringLiteral("*.yar"), QStringLiteral("*.yara")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString path = entry.filePath();
            if (filesLeft-- <= 0 || budget <= 0) {
                result.unreadable.append(path);
                continue;
            }
            const PrivateFile::ReadResult file = PrivateFile::read(path, std::min(budget, maximumRuleFileBytes));
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString text = file.ok() ? decoder(file.data) : QString();
            if (!file.ok() || decoder.hasError()) {
                result.unreadable.append(path);
                continue;
            }
            budget -= file.data.size();
            ParseResult parsed = parseCounted(text);
            ++result.files;
            result.skipped += parsed.skipped;
            if (parsed.damaged)
                result.unreadable.append(path);
            result.rules += std::move(parsed.rules);
        }
    }
    return result;
}

const FolderRules &folderRules()
{
    static const FolderRules read = loadRuleFolders(ruleFolders());
    return read;
}

QList<Rule> parse(const QString &text)
{
    return parseCounted(text).rules;
}

ParseResult parseCounted(const QString &text)
{
    ParseResult result;
    RuleScanner scanner(text);
    RuleText rule;
    while (scanner.next(rule)) {
        if (!rule.wellFormed)
            result.damaged = true;
        if (auto usable = ruleFrom(rule))
            result.rules.append(std::move(*usable));
        else
            ++result.skipped;
    }
    return result;
}

} // namespace XProtect
