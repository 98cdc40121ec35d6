/*
 * Loads rules from two sources, the system's rule file and the rule folders, and matches bytes
 * against them. Folder files are split: rules this program can evaluate itself are kept as Rule,
 * the others go to libyara as spans of the file's bytes. The configured paths and folders are
 * shared state behind one mutex. The loaded rules are cached in function-local statics on first
 * use, so the setters must run before the first call that loads them; a later change does not
 * reach the cached lists.
 */
#include "modules/protection/XProtect.h"

#include "modules/protection/MalwareScanner.h"
#include "modules/protection/XProtectConditionParser.h"
#include "modules/protection/XProtectRuleScanner.h"
#include "modules/protection/YaraRules.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>

#include <algorithm>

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
    // The error state is known only once the conversion above has run. One bad sequence refuses
    // the whole file, and loadRules then goes on to the next path.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The rule folders together hold at most this much rule text, and this many files.
constexpr qint64 maximumFolderRuleBytes = 64 * 1024 * 1024;
// Counts files tried, not files read: loadRuleFolders lowers its counter before it opens a file.
constexpr int maximumRuleFiles = 1000;

// Guards both settings below. Their accessors return references without locking, so a caller must
// hold this mutex for as long as it uses the reference.
QMutex pathsMutex;
// An unset value means the default folders, while a set but empty list means no folders at all;
// ruleFolders relies on the difference.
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
    // The returned list is copied while the lock is still held, so callers can go through it
    // without the mutex.
    QMutexLocker lock(&pathsMutex);
    return configuredPaths();
}

void setRulePaths(const QStringList &paths)
{
    QMutexLocker lock(&pathsMutex);
    configuredPaths() = paths;
}

// The first path that yields at least one rule wins and later paths are not opened, so the order
// of the list is a preference. An unreadable file, or one without a usable rule, counts as absent.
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

const QList<Rule> &systemRules()
{
    // Read once, on the first call; C++ makes other threads wait until this initialisation is
    // done.
    static const QList<Rule> list = loadRules(rulePaths());
    return list;
}

// System rules come first, then the folder rules evaluated here. Rules handed to libyara are not
// in this list; ruleCount adds them separately.
const QList<Rule> &rules()
{
    static const QList<Rule> list = systemRules() + folderRules().rules;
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

namespace {

// The UTF-8 byte offsets of character offsets of a text (sorted, each once).
QHash<qsizetype, qsizetype> byteOffsets(const QString &text, QList<qsizetype> offsets)
{
    // Sorted offsets let one pass over the text serve them all, since the position and the byte
    // count only move forward.
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    QHash<qsizetype, qsizetype> bytes;
    qsizetype at = 0, byte = 0;
    for (qsizetype offset : offsets) {
        for (; at < offset && at < text.size(); ++at) {
            const char16_t u = text.at(at).unicode();
            // A surrogate counts 2, so a pair makes the 4 bytes UTF-8 needs for it. In "aé€" the
            // offsets 1, 2 and 3 become 1, 3 and 6.
            byte += u < 0x80 ? 1 : u < 0x800 ? 2 : QChar::isSurrogate(u) ? 2 : 3;
        }
        bytes.insert(offset, byte);
    }
    return bytes;
}

// How often each name stands as a whole word in the text (not a string's name, count,
// offset or length, nor a module's field).
QHash<QStringView, qsizetype> wordCounts(QStringView text)
{
    // The keys are views into the text, so the hash must not outlive it. Comments and quoted texts
    // are not told apart, so a word inside them counts too.
    QHash<QStringView, qsizetype> counts;
    auto isWord = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
    };
    for (qsizetype k = 0; k < text.size();) {
        if (!isWord(text[k])) {
            ++k;
            continue;
        }
        const qsizetype start = k;
        while (k < text.size() && isWord(text[k]))
            ++k;
        if (start == 0 || !QStringView(u"$#@!.").contains(text[start - 1]))
            ++counts[text.mid(start, k - start)];
    }
    return counts;
}

// The outcome for one file. A rule lands in exact or in compiled, not in both, so the two can be
// counted together. The pointer stays null when no rule was left for libyara.
struct RuleFileRead
{
    QList<Rule> exact;
    std::shared_ptr<const YaraRules> compiled;
    qint64 skipped = 0;
    QString error;
};

// One rule file of the folders: the rules this program evaluates exactly, the rest
// compiled by libyara, and what neither can use.
RuleFileRead readFolderRuleFile(const QString &path, const QByteArray &bytes)
{
    RuleFileRead read;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    // A file that is not UTF-8 is read byte for byte: libyara takes it as it is, and
    // the program's own evaluator, which reads texts as UTF-8, leaves it to libyara.
    const bool utf8 = !decoder.hasError();
    if (!utf8)
        text = QString::fromLatin1(bytes);

    struct Written
    {
        RuleText text;
        std::optional<Rule> usable;
    };
    QList<Written> written;
    RuleScanner scanner(text);
    RuleText rule;
    bool global = false;
    while (scanner.next(rule)) {
        Written w{rule, rule.wellFormed ? ruleFrom(rule) : std::nullopt};
        // One well-formed global rule is enough to move the whole file to libyara, even if it
        // comes last; that is why sorting the rules waits until the scan has ended.
        global = global || (rule.wellFormed && rule.isGlobal);
        written.append(std::move(w));
    }
    // A global rule holds for every rule of its file: then libyara evaluates them all.
    QList<std::pair<qsizetype, qsizetype>> spans;
    // Runs parallel to spans: true marks a rule, false an import or include statement. Both lists
    // must grow together.
    QList<bool> ruleSpan;
    for (const auto &[begin, end] : scanner.statements()) {
        spans.append({begin, end});
        ruleSpan.append(false);
    }
    // A rule another rule names stays with libyara, which evaluates both.
    const QHash<QStringView, qsizetype> everywhere = wordCounts(text);
    auto namedElsewhere = [&](const RuleText &rule) {
        const QHash<QStringView, qsizetype> own = wordCounts(QStringView(text).mid(rule.begin, rule.end - rule.begin));
        // More uses in the file than inside the rule itself mean that something else names it. A
        // rule "a" written once in its own span and once in another condition gives 2 > 1. Two
        // rules sharing a name also exceed their own counts, so both go to libyara.
        return everywhere.value(QStringView(rule.name)) > own.value(QStringView(rule.name));
    };
    for (const Written &w : std::as_const(written)) {
        if (!w.text.wellFormed) {
            ++read.skipped;
            continue;
        }
        if (utf8 && !global && w.usable && !namedElsewhere(w.text)) {
            read.exact.append(*w.usable);
            continue;
        }
        spans.append({w.text.begin, w.text.end});
        ruleSpan.append(true);
    }
    // Statements alone give libyara nothing to evaluate, so a file whose rules were all taken here
    // is not compiled.
    if (std::find(ruleSpan.cbegin(), ruleSpan.cend(), true) != ruleSpan.cend()) {
        QList<qsizetype> offsets;
        for (const auto &[begin, end] : std::as_const(spans))
            offsets << begin << end;
        // The scanner counts UTF-16 units but libyara gets the file's bytes. Text read as Latin-1
        // has one unit per byte, so there the offsets already agree.
        const QHash<qsizetype, qsizetype> at = utf8 ? byteOffsets(text, offsets) : QHash<qsizetype, qsizetype>();
        QList<YaraRules::Span> byteSpans;
        for (qsizetype k = 0; k < spans.size(); ++k) {
            const auto &[begin, end] = spans.at(k);
            byteSpans.append({utf8 ? at.value(begin) : begin, utf8 ? at.value(end) : end, ruleSpan.at(k)});
        }
        const YaraRules::Compiled compiled = YaraRules::compile(path, bytes, byteSpans);
        read.compiled = compiled.rules;
        // Added to the damaged rules counted above, which were not passed on to libyara.
        read.skipped += compiled.skipped;
        read.error = compiled.firstError;
    }
    // Rules were lost, or something stood between them: the file is named with the
    // engine's own line for it, as written.
    if ((read.skipped > 0 || scanner.sawJunk()) && read.error.isEmpty())
        read.error = YaraRules::firstError(path, bytes);
    return read;
}

} // namespace

FolderRules loadRuleFolders(const QStringList &folders)
{
    FolderRules result;
    qint64 budget = maximumFolderRuleBytes;
    int filesLeft = maximumRuleFiles;
    // Records the path in both result lists, so that they stay in step.
    auto unreadable = [&](const QString &path, qint64 skipped, const QString &error) {
        result.unreadable.append(path);
        result.problems.append({path, skipped, error});
    };
    for (const QString &folder : folders) {
        // Links are not followed: a rule file is one the user or the system put there.
        const QFileInfoList entries = QDir(folder).entryInfoList(
            {QStringLiteral("*.yar"), QStringLiteral("*.yara")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
        for (const QFileInfo &entry : entries) {
            const QString path = entry.filePath();
            // Once a limit is reached the remaining files are still walked, so that each is
            // reported instead of silently dropped.
            if (filesLeft-- <= 0 || budget <= 0) {
                unreadable(path, 0, QStringLiteral("more rule files than are read"));
                continue;
            }
            // The cap shrinks with the budget: with 10 MB left, 10 MB is the largest size asked
            // for. A failed read takes nothing from the budget, so a smaller file later on may
            // still fit.
            const PrivateFile::ReadResult file = PrivateFile::read(path, std::min(budget, maximumRuleFileBytes));
            if (!file.ok()) {
                unreadable(path, 0, QStringLiteral("could not be read"));
                continue;
            }
            budget -= file.data.size();
            ++result.files;
            RuleFileRead read = readFolderRuleFile(path, file.data);
            result.skipped += read.skipped;
            // A file can be listed here and still contribute: its usable rules are added below
            // whatever was skipped.
            if (read.skipped > 0 || !read.error.isEmpty())
                unreadable(path, read.skipped, read.error);
            result.rules += std::move(read.exact);
            if (read.compiled) {
                result.yaraRules += read.compiled->count();
                result.compiled.append(std::move(read.compiled));
            }
        }
    }
    return result;
}

const FolderRules &folderRules()
{
    // The folders are read once. ruleFolders gives up the mutex before loading starts, so slow
    // disk reads do not block the setters.
    static const FolderRules read = loadRuleFolders(ruleFolders());
    return read;
}

qint64 ruleCount()
{
    return rules().size() + folderRules().yaraRules;
}

QStringList matchingFolderRules(const FolderRules &folders, QByteArrayView bytes)
{
    QStringList names;
    // Exact rules are named first, then those matched by libyara, file by file; a name is repeated
    // if more than one rule carrying it matches.
    for (const Rule &rule : RuleSet(folders.rules).evaluate(bytes))
        names.append(rule.name);
    for (const auto &compiled : folders.compiled) {
        for (const YaraRules::Match &match : compiled->evaluate(bytes))
            names.append(match.name);
    }
    return names;
}

// Gives a single match in a fixed order of preference: system rules, exact folder rules, then
// compiled ones. System rules are consulted only when programType is true; folder rules apply to
// bytes of any type.
std::optional<RuleMatch> firstMatch(QByteArrayView bytes, bool programType)
{
    // The rule sets are built once and reused by later calls, since building them again for each
    // input would repeat the same work.
    static const RuleSet system(systemRules());
    static const RuleSet folders(folderRules().rules);
    if (programType) {
        const QList<Rule> matched = system.evaluate(bytes);
        if (!matched.isEmpty())
            return RuleMatch{matched.first().name, matched.first().description};
    }
    const QList<Rule> matched = folders.evaluate(bytes);
    if (!matched.isEmpty())
        return RuleMatch{matched.first().name, matched.first().description};
    for (const auto &compiled : folderRules().compiled) {
        const QList<YaraRules::Match> found = compiled->evaluate(bytes);
        if (!found.isEmpty())
            return RuleMatch{found.first().name, found.first().description};
    }
    return std::nullopt;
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
        if (!rule.wellFormed) {
            // The loop does not stop here: a damaged rule still goes through ruleFrom, so it can
            // count both as damaged and as skipped.
            result.damaged = true;
            ++result.damagedRules;
        }
        if (auto usable = ruleFrom(rule))
            result.rules.append(std::move(*usable));
        else
            ++result.skipped;
    }
    return result;
}

} // namespace XProtect
