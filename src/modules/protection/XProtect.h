#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class YaraRules;

// The system's malware rule file: a reader that keeps the rules it can evaluate exactly
// (a small subset of the rule language: literal and wildcard byte strings with bounded
// jumps, text strings, size bounds, file-type tests, digests and string groups joined
// by "and"), and an evaluator of those rules against a file's bytes. Everything else is
// skipped rule by rule; nothing here writes or downloads rules.
namespace XProtect {

enum class FileType { macho, pe, dylib, shebang, jxa };
// In the order callers test them.
QList<FileType> allFileTypes();

struct BytePattern
{
    struct Token
    {
        enum class Kind { byte, gap, anyByte };
        Kind kind = Kind::byte;
        quint8 value = 0;     // byte
        qint64 minimum = 0;   // gap: skip at least this many bytes…
        qint64 maximum = 0;   // …and at most this many

        static Token byte(quint8 v) { return Token{Kind::byte, v, 0, 0}; }
        static Token gap(qint64 mn, qint64 mx) { return Token{Kind::gap, 0, mn, mx}; }
        static Token anyByte() { return Token{Kind::anyByte, 0, 0, 0}; }
        bool operator==(const Token &) const = default;
    };

    QList<Token> tokens;
    qint64 minimumLength = 0;          // the fewest bytes a match spans (saturates)
    std::optional<QByteArray> literal; // present exactly when every token is a plain byte

    // The longest run of plain bytes (the first when several are as long): other
    // patterns are only checked around the places where it occurs.
    qsizetype anchorToken = 0;         // index of its first token
    QByteArray anchor;                 // its bytes; empty when the pattern has no plain byte
    qint64 prefixMinimum = 0;          // the fewest and most bytes the tokens before it span
    qint64 prefixMaximum = 0;
    qint64 suffixMaximum = 0;          // the most bytes the tokens after it span

    BytePattern() = default;
    explicit BytePattern(QList<Token> tokens);

    // Whether the tokens from `from` on match the bytes starting at `at`.
    bool matches(qsizetype from, qint64 at, QByteArrayView bytes) const;
    // Whether the pattern occurs anywhere in the bytes.
    bool occursIn(QByteArrayView bytes) const;
};

struct HashCheck
{
    enum class Algorithm { md5, sha1, sha256 };
    Algorithm algorithm = Algorithm::sha256;
    qint64 offset = 0;
    std::optional<qint64> length; // none: up to the end of the file
    QString digest;               // hexadecimal, as written in the rule
};

struct Group
{
    enum class Mode { all, any, atLeast };
    Mode mode = Mode::all;
    qint64 count = 0; // the N of "N of (…)", else 0
    QStringList ids;
};

struct Rule
{
    QString name;
    QString description;
    std::optional<qint64> minSize;
    std::optional<qint64> maxSize;
    QList<FileType> fileTypes;
    QList<HashCheck> hashes;
    QList<Group> groups;
    QStringList atZero;
    QStringList singles;
    QMap<QString, BytePattern> patterns; // ids without their "$"
};

// Reading -------------------------------------------------------------------------

// The rule files looked for, in order. Tests set their own before the first use of rules().
QStringList rulePaths();
void setRulePaths(const QStringList &paths);

// The rules this program evaluates itself in this process: read once, on first use,
// from the first of rulePaths() that yields any, followed by those of the rule folders
// it evaluates exactly, and kept.
const QList<Rule> &rules();
// The first part of rules(): the system's rule file's.
const QList<Rule> &systemRules();
// The same reading, for given paths, without keeping anything.
QList<Rule> loadRules(const QStringList &paths);

// Rule-file text to its usable rules, in file order.
QList<Rule> parse(const QString &text);

// The same, telling also how many rules were left out (outside the subset, private,
// or written wrongly) and whether the text is damaged (a rule that cannot be read,
// such as one cut off at the end of a truncated file, one whose hex string or braces
// are never closed, or a line of garbage in its place). A damaged rule is skipped on
// its own: the reader goes on with the next one.
struct ParseResult
{
    QList<Rule> rules;
    qint64 skipped = 0;
    qint64 damagedRules = 0;
    bool damaged = false;
};
ParseResult parseCounted(const QString &text);

// The user's and the system's rule folders: every "*.yar" (or "*.yara") file in them
// adds its rules, in file-name order, after those of the system's rule file.
// By default "Rules" in the program's folder, then /usr/local/share/brinmoor/rules
// below the scanner's system root. Tests set their own before the first use of rules().
QStringList ruleFolders();
void setRuleFolders(const std::optional<QStringList> &folders); // none: the default

// A rule file of the folders that lost rules, or could not be read at all.
struct RuleFileProblem
{
    QString path;
    qint64 skipped = 0; // its rules that neither evaluator can use
    QString error;      // the rule engine's own line for the file, or why it was not read
};

// What reading the rule folders found. A folder's file holds rules written for the
// yara rule engine: those inside the subset this program evaluates exactly (and that
// no other rule of the file refers to, in a file without global rules, valid UTF-8) are
// evaluated here; every other rule libyara accepts is evaluated by libyara. A damaged
// rule, or one the engine rejects, is skipped alone; the file is named with the count
// skipped and the engine's own error line.
struct FolderRules
{
    QList<Rule> rules;                                    // evaluated by this program
    QList<std::shared_ptr<const YaraRules>> compiled;     // by libyara, a file each, in file order
    qint64 files = 0;        // rule files read
    qint64 yaraRules = 0;    // rules libyara evaluates
    qint64 skipped = 0;      // rules in them that neither can use
    QStringList unreadable;  // rule files that lost rules or could not be read
    QList<RuleFileProblem> problems; // the same files, with what happened
};
FolderRules loadRuleFolders(const QStringList &folders);
// The folder part of rules(), read with it once per process.
const FolderRules &folderRules();

// Every rule of this process in use: those this program evaluates and libyara's.
qint64 ruleCount();

// The names of the folder rules that match the bytes: this program's first, then
// libyara's, each in file order.
QStringList matchingFolderRules(const FolderRules &folders, QByteArrayView bytes);
struct RuleMatch
{
    QString name;
    QString description; // its "description" meta text, else its name
};
// The first rule of this process that matches the bytes: the system's rules only for a
// file of a program type they are written for, then the folders' rules for any file.
// None when no rule matches.
std::optional<RuleMatch> firstMatch(QByteArrayView bytes, bool programType);

std::optional<BytePattern> parseHexPattern(const QString &body);
// Takes the digest comparisons out of a condition (appending them to `into`) and
// returns what is left.
QString extractHashChecks(const QString &condition, QList<HashCheck> &into);
std::optional<qint64> parseSize(const QString &text);
std::optional<Group> parseGroup(const QString &clause, const QMap<QString, BytePattern> &patterns,
                                const QStringList &allIds);
std::optional<FileType> fileType(const QString &name);

// Evaluating ----------------------------------------------------------------------

std::optional<quint32> readUInt32BigEndian(QByteArrayView bytes, qint64 at);
std::optional<quint32> readUInt32LittleEndian(QByteArrayView bytes, qint64 at);
bool matchesFileType(FileType type, QByteArrayView bytes);
bool hashMatches(const HashCheck &check, QByteArrayView bytes);
QString hexString(const QByteArray &digest);

// A rule list prepared for evaluation: the plain-byte runs of all its strings are
// indexed once, so one pass over a file finds the places every string may occur.
class RuleSet
{
public:
    explicit RuleSet(QList<Rule> rules);
    ~RuleSet();
    RuleSet(const RuleSet &) = delete;
    RuleSet &operator=(const RuleSet &) = delete;

    const QList<Rule> &rules() const;
    // The rules that match the bytes, in list order. Safe from any thread.
    QList<Rule> evaluate(QByteArrayView bytes) const;

private:
    struct Index;
    std::unique_ptr<Index> d;
};

// The rules of this process that match a file's bytes, in file order.
QList<Rule> evaluate(QByteArrayView bytes);

} // namespace XProtect
