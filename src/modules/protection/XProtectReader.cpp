#include "modules/protection/XProtect.h"

#include "modules/protection/MalwareScanner.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <limits>
#include <mutex>

namespace XProtect {

namespace {

constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();
// A rule file far larger than any real one is not read.
constexpr qint64 maximumRuleFileBytes = 64 * 1024 * 1024;

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? int64Max : int64Min;
    return sum;
}

// A whole text of ASCII decimal digits, with an optional sign when allowed, that fits
// a signed 64-bit integer.
std::optional<qint64> decimal(QStringView text, bool allowSign)
{
    if (text.isEmpty())
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool sign = i == 0 && allowSign && (c == '+' || c == '-');
        if (!sign && (c < '0' || c > '9'))
            return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    const char *begin = ascii.constData();
    const char *end = begin + ascii.size();
    if (*begin == '+')
        ++begin;
    if (begin == end || (*begin == '-' && begin + 1 == end))
        return std::nullopt;
    qint64 value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

QRegularExpression expression(const QString &pattern)
{
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

// One rule as the file writes it, before anything of it is interpreted.
struct StringDefinition
{
    enum class Kind { text, hex, regex };
    QString id;                 // without its "$"; empty for an anonymous string
    Kind kind = Kind::text;
    QString body;               // text: as written between the quotes; hex: between the braces
    bool exact = true;          // no modifier but "private"
};

struct RuleText
{
    QString name;
    bool isPrivate = false;
    bool isGlobal = false;
    bool tagged = false;
    bool wellFormed = true;
    std::optional<QString> description;
    QList<StringDefinition> strings;
    std::optional<QString> condition; // comments replaced by blanks
};

bool isWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Reads rule text in one pass from start to end: every character is looked at a
// bounded number of times, whatever the layout. Blanks and comments ("//" to the end
// of the line, "/* … */") may stand between any two tokens; text strings, hex strings
// and regular expressions are read as whole tokens, so a brace, a quote or "//" inside
// them neither ends a rule nor starts a comment.
class RuleScanner
{
public:
    explicit RuleScanner(QStringView text) : t(text) {}

    // The next rule of the text; false at its end.
    bool next(RuleText &rule)
    {
        bool isPrivate = false, isGlobal = false;
        for (;;) {
            skipBlanks();
            if (atEnd())
                return false;
            if (!isWordCharacter(t[i])) {
                // Nothing a rule file has outside its rules: passed over.
                if (t[i] == QLatin1Char('"'))
                    quoted(nullptr);
                else
                    ++i;
                isPrivate = isGlobal = false;
                continue;
            }
            const QStringView word = this->word();
            if (word == QLatin1String("import") || word == QLatin1String("include")) {
                skipBlanks();
                if (!atEnd() && t[i] == QLatin1Char('"'))
                    quoted(nullptr);
                isPrivate = isGlobal = false;
            } else if (word == QLatin1String("private")) {
                isPrivate = true;
            } else if (word == QLatin1String("global")) {
                isGlobal = true;
            } else if (word == QLatin1String("rule")) {
                rule = RuleText();
                rule.isPrivate = isPrivate;
                rule.isGlobal = isGlobal;
                if (!readRule(rule)) {
                    rule.wellFormed = false;
                    skipToRuleEnd();
                }
                return true;
            } else {
                isPrivate = isGlobal = false;
            }
        }
    }

private:
    QStringView t;
    qsizetype i = 0;

    bool atEnd() const { return i >= t.size(); }
    bool at(char c) const { return i < t.size() && t[i] == QLatin1Char(c); }
    bool startsComment() const
    {
        return at('/') && i + 1 < t.size() && (t[i + 1] == QLatin1Char('/') || t[i + 1] == QLatin1Char('*'));
    }

    // Passes over a comment at the current place; false when an opened "/*" never closes.
    bool comment()
    {
        if (t[i + 1] == QLatin1Char('/')) {
            while (!atEnd() && t[i] != QLatin1Char('\n'))
                ++i;
            return true;
        }
        const qsizetype close = t.indexOf(QLatin1String("*/"), i + 2);
        if (close < 0) {
            i = t.size();
            return false;
        }
        i = close + 2;
        return true;
    }

    void skipBlanks()
    {
        while (!atEnd()) {
            if (t[i].isSpace())
                ++i;
            else if (startsComment())
                comment();
            else
                return;
        }
    }

    QStringView word()
    {
        const qsizetype start = i;
        while (!atEnd() && isWordCharacter(t[i]))
            ++i;
        return t.mid(start, i - start);
    }

    // A keyword followed by ":" ("strings:", "condition :"), read only when it is one.
    bool sectionKeyword(QString *name)
    {
        const qsizetype start = i;
        const QStringView w = word();
        skipBlanks();
        if (w.isEmpty() || !at(':')) {
            i = start;
            return false;
        }
        ++i;
        *name = w.toString();
        return true;
    }

    // A text in double quotes, backslash escapes kept as written; false when the
    // line or the text ends first.
    bool quoted(QString *raw)
    {
        const qsizetype start = ++i;
        while (!atEnd()) {
            const QChar c = t[i];
            if (c == QLatin1Char('\n'))
                return false;
            if (c == QLatin1Char('"')) {
                if (raw)
                    *raw = t.mid(start, i - start).toString();
                ++i;
                return true;
            }
            i += c == QLatin1Char('\\') ? 2 : 1;
        }
        i = std::min(i, t.size());
        return false;
    }

    // A regular expression "/…/" and its flags, on one line.
    bool regex(QString *raw)
    {
        const qsizetype start = i++;
        while (!atEnd()) {
            const QChar c = t[i];
            if (c == QLatin1Char('\n'))
                return false;
            if (c == QLatin1Char('/')) {
                ++i;
                word();
                if (raw)
                    raw->append(t.mid(start, i - start));
                return true;
            }
            i += c == QLatin1Char('\\') ? 2 : 1;
        }
        i = std::min(i, t.size());
        return false;
    }

    // A hex string's body between its braces, comments in it made blanks.
    bool hex(QString *body)
    {
        qsizetype plain = ++i;
        while (!atEnd()) {
            if (t[i] == QLatin1Char('}')) {
                body->append(t.mid(plain, i - plain));
                ++i;
                return true;
            }
            if (startsComment()) {
                body->append(t.mid(plain, i - plain));
                if (!comment())
                    return false;
                body->append(QLatin1Char(' '));
                plain = i;
                continue;
            }
            if (t[i] == QLatin1Char('{'))
                return false;
            ++i;
        }
        return false;
    }

    bool readRule(RuleText &rule)
    {
        skipBlanks();
        rule.name = word().toString();
        if (rule.name.isEmpty())
            return false;
        skipBlanks();
        if (at(':')) {
            rule.tagged = true;
            ++i;
            for (skipBlanks(); !atEnd() && isWordCharacter(t[i]); skipBlanks())
                word();
        }
        if (!at('{'))
            return false;
        ++i;
        int section = 0; // 1 meta, 2 strings, 3 condition: each at most once, in this order
        for (;;) {
            skipBlanks();
            if (at('}')) {
                ++i;
                return true;
            }
            QString name;
            if (!sectionKeyword(&name))
                return false;
            if (name == QLatin1String("meta") && section < 1) {
                section = 1;
                if (!readMeta(rule))
                    return false;
            } else if (name == QLatin1String("strings") && section < 2) {
                section = 2;
                if (!readStrings(rule))
                    return false;
            } else if (name == QLatin1String("condition") && section < 3) {
                return readCondition(rule);
            } else {
                return false;
            }
        }
    }

    bool readMeta(RuleText &rule)
    {
        for (;;) {
            skipBlanks();
            if (atEnd() || at('}'))
                return true;
            const qsizetype start = i;
            const QStringView key = word();
            skipBlanks();
            if (key.isEmpty())
                return false;
            if (at(':')) {
                i = start; // the next section
                return true;
            }
            if (!at('='))
                return false;
            ++i;
            skipBlanks();
            if (at('"')) {
                QString raw;
                if (!quoted(&raw))
                    return false;
                if (key == QLatin1String("description") && !rule.description)
                    rule.description = unescaped(raw);
            } else if (at('-') || (!atEnd() && isWordCharacter(t[i]))) {
                if (at('-'))
                    ++i;
                if (word().isEmpty())
                    return false;
            } else {
                return false;
            }
        }
    }

    bool readStrings(RuleText &rule)
    {
        for (;;) {
            skipBlanks();
            if (atEnd() || at('}'))
                return true;
            if (!at('$'))
                return isWordCharacter(t[i]); // the next section, read by the caller
            ++i;
            StringDefinition definition;
            definition.id = word().toString();
            skipBlanks();
            if (!at('='))
                return false;
            ++i;
            skipBlanks();
            if (at('"')) {
                definition.kind = StringDefinition::Kind::text;
                if (!quoted(&definition.body))
                    return false;
            } else if (at('{')) {
                definition.kind = StringDefinition::Kind::hex;
                if (!hex(&definition.body))
                    return false;
            } else if (at('/') && !startsComment()) {
                definition.kind = StringDefinition::Kind::regex;
                if (!regex(&definition.body))
                    return false;
            } else {
                return false;
            }
            // Modifiers, each a word with an optional argument list ("xor(1-3)",
            // 'base64("…")'); a word followed by ":" is the next section.
            for (;;) {
                skipBlanks();
                if (atEnd() || !isWordCharacter(t[i]))
                    break;
                const qsizetype start = i;
                const QStringView modifier = word();
                skipBlanks();
                if (at(':')) {
                    i = start;
                    break;
                }
                if (modifier != QLatin1String("private"))
                    definition.exact = false;
                if (at('(')) {
                    ++i;
                    for (skipBlanks(); !at(')'); skipBlanks()) {
                        if (atEnd() || at('}') || at('{'))
                            return false;
                        if (at('"')) {
                            if (!quoted(nullptr))
                                return false;
                        } else {
                            ++i;
                        }
                    }
                    ++i;
                }
            }
            rule.strings.append(definition);
        }
    }

    // Everything up to the rule's closing brace; text strings and regular expressions
    // stay as written, comments become blanks.
    bool readCondition(RuleText &rule)
    {
        QString condition;
        qsizetype plain = i; // the start of the text not yet copied
        for (;;) {
            if (atEnd())
                return false;
            const QChar c = t[i];
            if (c == QLatin1Char('}')) {
                condition.append(t.mid(plain, i - plain));
                ++i;
                rule.condition = std::move(condition);
                return true;
            }
            if (startsComment()) {
                condition.append(t.mid(plain, i - plain));
                if (!comment())
                    return false;
                condition.append(QLatin1Char(' '));
                plain = i;
            } else if (c == QLatin1Char('"')) {
                if (!quoted(nullptr))
                    return false;
            } else if (c == QLatin1Char('/')) {
                if (!regex(nullptr))
                    return false;
            } else {
                ++i;
            }
        }
    }

    // After a rule that could not be read: on to the first closing brace outside
    // strings and comments, where that rule most likely ends.
    void skipToRuleEnd()
    {
        while (!atEnd()) {
            const QChar c = t[i];
            if (c == QLatin1Char('}')) {
                ++i;
                return;
            }
            if (startsComment()) {
                comment();
            } else if (c == QLatin1Char('"')) {
                if (!quoted(nullptr))
                    ++i;
            } else if (c == QLatin1Char('{')) {
                QString ignored;
                hex(&ignored);
                continue;
            } else {
                ++i;
            }
        }
    }

    // A meta text with its escapes (\" \\ \t \n \xHH) read.
    static QString unescaped(const QString &raw)
    {
        if (!raw.contains(QLatin1Char('\\')))
            return raw;
        QByteArray bytes;
        const QByteArray utf8 = raw.toUtf8();
        for (qsizetype k = 0; k < utf8.size(); ++k) {
            if (utf8[k] != '\\' || k + 1 >= utf8.size()) {
                bytes.append(utf8[k]);
                continue;
            }
            const char e = utf8[++k];
            if (e == 't') {
                bytes.append('\t');
            } else if (e == 'n') {
                bytes.append('\n');
            } else if (e == 'x' && k + 2 < utf8.size() && std::isxdigit(uchar(utf8[k + 1]))
                       && std::isxdigit(uchar(utf8[k + 2]))) {
                bytes.append(char(QByteArray(utf8.constData() + k + 1, 2).toInt(nullptr, 16)));
                k += 2;
            } else {
                bytes.append(e);
            }
        }
        return QString::fromUtf8(bytes);
    }
};

QString trimmedOfParentheses(QString text)
{
    text = text.trimmed();
    while (text.size() >= 2 && text.startsWith('(') && text.endsWith(')'))
        text = text.mid(1, text.size() - 2).trimmed();
    return text;
}

// The whole condition once the digest comparisons are out: besides the enclosing
// parentheses, an "and" left first or last by a removed comparison goes too, so that
// "hash.md5(0, filesize) == \"…\" and $a" keeps its "$a".
QString trimmedCondition(QString text)
{
    for (;;) {
        const QString before = text;
        text = trimmedOfParentheses(text);
        if (text.startsWith(QLatin1String("and ")))
            text.remove(0, 4);
        if (text.endsWith(QLatin1String(" and")))
            text.chop(4);
        if (text == QLatin1String("and"))
            text.clear();
        if (text == before)
            return text;
    }
}

std::optional<Rule> ruleFrom(const RuleText &written)
{
    // Private rules only serve other rules; a global rule, a tagged rule and a rule that
    // could not be read are not taken either.
    if (written.isPrivate || written.isGlobal || written.tagged || !written.wellFormed || !written.condition)
        return std::nullopt;
    Rule rule;
    rule.name = written.name;
    rule.description = written.description.value_or(written.name);

    // Strings. A rule keeps only strings that it can match exactly; since a condition
    // uses every string its rule defines (by name, by "them" or by a "$x*" list),
    // a rule with any string left out would match more than it says, and is skipped.
    for (const StringDefinition &definition : written.strings) {
        std::optional<BytePattern> pattern;
        if (definition.id.isEmpty() || !definition.exact) {
            // An anonymous string, or one whose modifiers change what it matches.
        } else if (definition.kind == StringDefinition::Kind::hex) {
            pattern = parseHexPattern(definition.body);
        } else if (definition.kind == StringDefinition::Kind::text && !definition.body.isEmpty()
                   && !definition.body.contains(QLatin1Char('\\'))) {
            const QByteArray bytes = definition.body.toUtf8();
            QList<BytePattern::Token> tokens;
            tokens.reserve(bytes.size());
            for (char c : bytes)
                tokens.append(BytePattern::Token::byte(quint8(c)));
            pattern = BytePattern(tokens);
        }
        if (!pattern)
            return std::nullopt;
        rule.patterns.insert(definition.id, *pattern);
    }

    // Blanks around every "filesize", then every run of whitespace one blank.
    QString spaced = *written.condition;
    spaced.replace(QLatin1String("filesize"), QLatin1String(" filesize "));
    QString condition;
    condition.reserve(spaced.size());
    bool inRun = false;
    for (const QChar c : std::as_const(spaced)) {
        if (!c.isSpace())
            condition.append(c);
        else if (!inRun)
            condition.append(QLatin1Char(' '));
        inRun = c.isSpace();
    }

    if (condition.contains(QLatin1String("hash.")))
        condition = extractHashChecks(condition, rule.hashes);

    static const char *const unsupported[] = {" or ", "not ", "for ", "uint", " in (",
                                              "hash.md5(", "hash.sha1(", "hash.sha256("};
    for (const char *text : unsupported) {
        if (condition.contains(QLatin1String(text)))
            return std::nullopt;
    }
    condition = trimmedCondition(condition);

    const QStringList allIds = rule.patterns.keys();
    const QStringList clauses = condition.split(QStringLiteral(" and "));
    for (const QString &raw : clauses) {
        const QString clause = trimmedOfParentheses(raw);
        if (clause.isEmpty())
            continue;
        if (clause.startsWith(QLatin1String("filesize"))) {
            const QStringList parts = clause.split(' ', Qt::SkipEmptyParts);
            if (parts.size() != 3)
                return std::nullopt;
            const auto value = parseSize(parts[2]);
            if (!value)
                return std::nullopt;
            const QString &op = parts[1];
            if (op == QLatin1String("<")) {
                if (*value == int64Min)
                    return std::nullopt; // one less would not fit
                rule.maxSize = *value - 1;
            } else if (op == QLatin1String("<=")) {
                rule.maxSize = *value;
            } else if (op == QLatin1String(">")) {
                if (*value == int64Max)
                    return std::nullopt; // one more would not fit
                rule.minSize = *value + 1;
            } else if (op == QLatin1String(">=")) {
                rule.minSize = *value;
            } else {
                return std::nullopt;
            }
            continue;
        }
        if (auto group = parseGroup(clause, rule.patterns, allIds)) {
            rule.groups.append(*group);
            continue;
        }
        if (auto type = fileType(clause)) {
            rule.fileTypes.append(*type);
            continue;
        }
        if (clause.endsWith(QLatin1String(" at 0"))) {
            QString id = clause.chopped(5).trimmed();
            if (id.startsWith('$'))
                id.remove(0, 1);
            if (!rule.patterns.contains(id))
                return std::nullopt;
            rule.atZero.append(id);
            continue;
        }
        if (clause.startsWith('$')) {
            const QString id = clause.mid(1);
            if (!rule.patterns.contains(id))
                return std::nullopt;
            rule.singles.append(id);
            continue;
        }
        return std::nullopt;
    }

    if (rule.patterns.isEmpty() && rule.hashes.isEmpty())
        return std::nullopt;
    for (const Group &group : std::as_const(rule.groups)) {
        for (const QString &id : group.ids) {
            if (!rule.patterns.contains(id))
                return std::nullopt;
        }
    }
    return rule;
}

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

BytePattern::BytePattern(QList<Token> list)
    : tokens(std::move(list))
{
    bool allBytes = true;
    QByteArray bytes;
    for (const Token &t : std::as_const(tokens)) {
        if (t.kind == Token::Kind::byte) {
            bytes.append(char(t.value));
        } else {
            allBytes = false;
        }
        minimumLength = saturatingAdd(minimumLength, t.kind == Token::Kind::gap ? std::max<qint64>(t.minimum, 0) : 1);
    }
    if (allBytes)
        literal = bytes;

    // The longest run of plain bytes.
    qsizetype bestStart = 0, bestLength = 0;
    for (qsizetype i = 0; i < tokens.size();) {
        if (tokens[i].kind != Token::Kind::byte) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < tokens.size() && tokens[j].kind == Token::Kind::byte)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    anchorToken = bestStart;
    for (qsizetype i = bestStart; i < bestStart + bestLength; ++i)
        anchor.append(char(tokens[i].value));
    auto span = [](const Token &t, bool most) -> qint64 {
        if (t.kind != Token::Kind::gap)
            return 1;
        return std::max<qint64>(most ? t.maximum : t.minimum, 0);
    };
    for (qsizetype i = 0; i < bestStart; ++i) {
        prefixMinimum = saturatingAdd(prefixMinimum, span(tokens[i], false));
        prefixMaximum = saturatingAdd(prefixMaximum, span(tokens[i], true));
    }
    for (qsizetype i = bestStart + bestLength; i < tokens.size(); ++i)
        suffixMaximum = saturatingAdd(suffixMaximum, span(tokens[i], true));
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

std::optional<BytePattern> parseHexPattern(const QString &body)
{
    if (body.contains('|') || body.contains('('))
        return std::nullopt;
    auto hexValue = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    QList<BytePattern::Token> tokens;
    tokens.reserve(body.size() / 2);
    for (qsizetype i = 0; i < body.size();) {
        const QChar c = body[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == '?') {
            // "??" is any byte; a single "?" is half a byte ("?4"), which is not matched here.
            if (i + 1 >= body.size() || body[i + 1] != '?')
                return std::nullopt;
            tokens.append(BytePattern::Token::anyByte());
            i += 2;
            continue;
        }
        if (c == '[') {
            const qsizetype close = body.indexOf(']', i + 1);
            if (close < 0)
                return std::nullopt;
            // "[n]" or "[n-m]"; an open jump "[n-]" or "[-]" has no upper bound and is
            // not matched here.
            const QString inside = body.mid(i + 1, close - i - 1);
            const qsizetype dash = inside.indexOf('-');
            const auto low = decimal(QStringView(inside).left(dash < 0 ? inside.size() : dash).trimmed(), false);
            if (!low)
                return std::nullopt;
            qint64 high = *low;
            if (dash >= 0) {
                const auto upper = decimal(QStringView(inside).mid(dash + 1).trimmed(), false);
                if (!upper)
                    return std::nullopt;
                high = *upper;
            }
            tokens.append(BytePattern::Token::gap(*low, high));
            i = close + 1;
            continue;
        }
        if (i + 1 >= body.size())
            return std::nullopt;
        const int hi = hexValue(c), lo = hexValue(body[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        tokens.append(BytePattern::Token::byte(quint8(hi * 16 + lo)));
        i += 2;
    }
    if (tokens.isEmpty())
        return std::nullopt;
    return BytePattern(tokens);
}

QString extractHashChecks(const QString &condition, QList<HashCheck> &into)
{
    static const QRegularExpression re = expression(
        QStringLiteral(R"re(hash\.(md5|sha1|sha256)\(\s*(\d+)\s*,\s*(\d+|filesize)\s*\)\s*==\s*"([0-9a-fA-F]+)")re"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = re.globalMatch(condition); it.hasNext();)
        matches.append(it.next());
    QString rest = condition;
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        const QRegularExpressionMatch &m = *it;
        const auto offset = decimal(m.captured(2), false);
        if (!offset)
            continue; // left in the text, where it makes the rule unusable
        HashCheck check;
        const QString algorithm = m.captured(1);
        check.algorithm = algorithm == QLatin1String("md5")    ? HashCheck::Algorithm::md5
                          : algorithm == QLatin1String("sha1") ? HashCheck::Algorithm::sha1
                                                               : HashCheck::Algorithm::sha256;
        check.offset = *offset;
        if (m.captured(3) != QLatin1String("filesize"))
            check.length = decimal(m.captured(3), false);
        check.digest = m.captured(4);
        into.append(check);
        rest.remove(m.capturedStart(0), m.capturedLength(0));
    }
    return rest;
}

std::optional<qint64> parseSize(const QString &text)
{
    const QString upper = text.toUpper();
    auto scaled = [&](qsizetype suffix, qint64 factor) -> std::optional<qint64> {
        const auto value = decimal(QStringView(upper).chopped(suffix), true);
        qint64 product = 0;
        if (!value || __builtin_mul_overflow(*value, factor, &product))
            return std::nullopt;
        return product;
    };
    if (upper.endsWith(QLatin1String("MB")))
        return scaled(2, 1048576);
    if (upper.endsWith(QLatin1String("KB")))
        return scaled(2, 1024);
    return decimal(upper, true);
}

std::optional<Group> parseGroup(const QString &clause, const QMap<QString, BytePattern> &patterns,
                                const QStringList &allIds)
{
    const QString lower = clause.toLower();
    if (lower == QLatin1String("all of them"))
        return Group{Group::Mode::all, 0, allIds};
    if (lower == QLatin1String("any of them"))
        return Group{Group::Mode::any, 0, allIds};

    Group group;
    if (lower.startsWith(QLatin1String("all of ("))) {
        group.mode = Group::Mode::all;
    } else if (lower.startsWith(QLatin1String("any of ("))) {
        group.mode = Group::Mode::any;
    } else {
        // "N of (…)": at most three parts, the last holding the rest.
        QStringList parts;
        qsizetype at = 0;
        while (parts.size() < 2) {
            while (at < lower.size() && lower[at] == ' ')
                ++at;
            const qsizetype space = lower.indexOf(' ', at);
            if (at >= lower.size() || space < 0)
                break;
            parts.append(lower.mid(at, space - at));
            at = space + 1;
        }
        while (at < lower.size() && lower[at] == ' ')
            ++at;
        if (parts.size() != 2 || at >= lower.size())
            return std::nullopt;
        const QString third = lower.mid(at);
        const auto count = decimal(parts[0], true);
        if (!count || parts[1] != QLatin1String("of") || !third.startsWith('('))
            return std::nullopt;
        group.mode = Group::Mode::atLeast;
        group.count = *count;
    }

    const qsizetype open = clause.indexOf('(');
    const qsizetype close = clause.lastIndexOf(')');
    if (open < 0 || close < 0 || close <= open)
        return std::nullopt;
    const QStringList pieces = clause.mid(open + 1, close - open - 1).split(',', Qt::SkipEmptyParts);
    for (QString piece : pieces) {
        piece = piece.trimmed();
        if (piece.startsWith('$'))
            piece.remove(0, 1);
        if (piece.endsWith('*')) {
            const QString prefix = piece.chopped(1);
            for (auto it = patterns.keyBegin(); it != patterns.keyEnd(); ++it) {
                if (it->startsWith(prefix))
                    group.ids.append(*it);
            }
        } else {
            group.ids.append(piece);
        }
    }
    if (group.ids.isEmpty())
        return std::nullopt;
    return group;
}

std::optional<FileType> fileType(const QString &name)
{
    if (name == QLatin1String("Macho"))
        return FileType::macho;
    if (name == QLatin1String("PE"))
        return FileType::pe;
    if (name == QLatin1String("Dylib"))
        return FileType::dylib;
    if (name == QLatin1String("Shebang"))
        return FileType::shebang;
    if (name == QLatin1String("OSACompiledJXA"))
        return FileType::jxa;
    return std::nullopt;
}

} // namespace XProtect
