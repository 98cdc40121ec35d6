#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace XProtect {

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
    // Where the rule stands in the text: from its first word ("private", "global" or
    // "rule") to just past its closing brace.
    qsizetype begin = 0;
    qsizetype end = 0;
};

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
    bool next(RuleText &rule);

    // The "import" and "include" statements passed so far, as ranges of the text.
    const QList<std::pair<qsizetype, qsizetype>> &statements() const { return m_statements; }
    // Whether anything stood between the rules that is neither a blank, a comment nor
    // a statement (a line of garbage, a stray word).
    bool sawJunk() const { return m_junk; }

private:
    QList<std::pair<qsizetype, qsizetype>> m_statements;
    bool m_junk = false;
    QStringView t;
    qsizetype i = 0;

    bool atEnd() const { return i >= t.size(); }
    bool at(char c) const { return i < t.size() && t[i] == QLatin1Char(c); }
    bool startsComment() const
    {
        return at('/') && i + 1 < t.size() && (t[i + 1] == QLatin1Char('/') || t[i + 1] == QLatin1Char('*'));
    }

    // Passes over a comment at the current place; false when an opened "/*" never closes.
    bool comment();

    void skipBlanks();
    QStringView word();

    // Whether a rule or a statement begins here: "rule", or "private" and "global"
    // before it, or an "import" or "include" statement. None of them can stand inside
    // a rule, so where one appears the rule before it was never closed.
    bool atRuleStart() const;

    // A keyword followed by ":" ("strings:", "condition :"), read only when it is one.
    bool sectionKeyword(QString *name);

    // A text in double quotes, backslash escapes kept as written; false when the
    // line or the text ends first.
    bool quoted(QString *raw);

    // A regular expression "/…/" and its flags, on one line.
    bool regex(QString *raw);

    // A hex string's body between its braces, comments in it made blanks.
    bool hex(QString *body);

    bool readRule(RuleText &rule);
    bool readMeta(RuleText &rule);
    bool readStrings(RuleText &rule);

    // Everything up to the rule's closing brace; text strings and regular expressions
    // stay as written, comments become blanks.
    bool readCondition(RuleText &rule);

    // After a rule that could not be read: on to the first closing brace outside
    // strings and comments, where that rule most likely ends, or to the beginning of
    // the next rule, whichever comes first.
    void skipToRuleEnd();

    // A meta text with its escapes (\" \\ \t \n \xHH) read.
    static QString unescaped(const QString &raw);
};

} // namespace XProtect
