/*
 * Turns a rule's written text into the form the evaluator runs, or gives the whole rule up as soon
 * as one part cannot be expressed. Strings become byte patterns first, because the condition's
 * clauses are checked against their ids. The condition then has its blanks evened out, its digest
 * comparisons lifted out and its unsupported words looked for, in that order, before it is split
 * at " and ". Each clause is tried in turn as a size bound, a string group, a file type and a
 * string reference, and adds to the same rule.
 */
#include "modules/protection/XProtectConditionParser.h"

#include "modules/protection/XProtectNumbers.h"
#include "modules/protection/XProtectRuleScanner.h"

#include <QRegularExpression>

namespace XProtect {

namespace {

// Optimizing at once pays the compile cost up front for an expression that is kept and reused.
// With Unicode properties on, \d also takes digits outside ASCII, so captured numbers still have
// to pass decimal.
QRegularExpression expression(const QString &pattern)
{
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

// Nested pairs go one by one, with blanks trimmed between them: "( ($a) )" becomes "$a". A group
// such as "any of ($a, $b)" keeps its parentheses because it does not start with one.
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
    // Dropping an "and" can expose parentheses and the other way round, so the steps repeat until
    // nothing changes: "( and ($a))" becomes "($a)" and then "$a". A pass only ever shortens the
    // text, so the loop ends.
    for (;;) {
        const QString before = text;
        text = trimmedOfParentheses(text);
        if (text.startsWith(QLatin1String("and ")))
            text.remove(0, 4);
        if (text.endsWith(QLatin1String(" and")))
            text.chop(4);
        // Two removed comparisons can leave a bare "and", which has no blank on either side after
        // trimming and so escapes both tests above.
        if (text == QLatin1String("and"))
            text.clear();
        if (text == before)
            return text;
    }
}

} // namespace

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
        // Stays empty unless a branch below fills it, and an empty one gives up the rule.
        std::optional<BytePattern> pattern;
        if (definition.id.isEmpty() || !definition.exact) {
            // An anonymous string, or one whose modifiers change what it matches.
        } else if (definition.kind == StringDefinition::Kind::hex) {
            pattern = parseHexPattern(definition.body);
        } else if (definition.kind == StringDefinition::Kind::text && !definition.body.isEmpty()
                   && !definition.body.contains(QLatin1Char('\\'))) {
            // Escapes are not decoded, so only text without a backslash gets here. Matching is by
            // UTF-8 bytes: "é" becomes the two tokens C3 and A9.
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
    // This lets "filesize< 500KB" split into three parts further down. It also puts blanks inside
    // "hash.md5(0,filesize)", which the digest expression allows for.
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

    // Has to come before the search for unsupported words: a comparison that was read is gone by
    // then, and a "hash.md5(" still present is one that could not be read.
    if (condition.contains(QLatin1String("hash.")))
        condition = extractHashChecks(condition, rule.hashes);

    // These are plain substring tests, so "uint" covers uint16 and uint32 alike. Clauses are
    // joined by "and" alone, which is why an " or " anywhere rules the condition out.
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
        // A comparison removed from the middle leaves "$a and  and $b", which splits into "$a", an
        // empty clause and "$b". A condition made up of digests alone ends as one empty clause.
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
            // The stored bounds are inclusive, so the strict operators move by one: "< 500" keeps
            // a maximum of 499 and "> 100" a minimum of 101.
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
        // None here means only that the clause is no usable group; it goes on to the later tests,
        // and a malformed group fails those too.
        if (auto group = parseGroup(clause, rule.patterns, allIds)) {
            rule.groups.append(*group);
            continue;
        }
        if (auto type = fileType(clause)) {
            rule.fileTypes.append(*type);
            continue;
        }
        // Tested before the plain "$" case, which would otherwise look up "a at 0" as an id and
        // refuse the rule. The suffix is five characters long, so "$a at 0" leaves "a".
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

    // Size bounds and file types alone do not make a rule; at least one string or digest is
    // needed.
    if (rule.patterns.isEmpty() && rule.hashes.isEmpty())
        return std::nullopt;
    // Ids listed by name in a group are taken over unchecked by parseGroup, so an undefined one is
    // caught here.
    for (const Group &group : std::as_const(rule.groups)) {
        for (const QString &id : group.ids) {
            if (!rule.patterns.contains(id))
                return std::nullopt;
        }
    }
    return rule;
}

// Returns the condition without the comparisons it could read and appends those to the list. They
// end up in reverse order of writing, which does not matter since all of them must hold.
QString extractHashChecks(const QString &condition, QList<HashCheck> &into)
{
    static const QRegularExpression re = expression(
        QStringLiteral(R"re(hash\.(md5|sha1|sha256)\(\s*(\d+)\s*,\s*(\d+|filesize)\s*\)\s*==\s*"([0-9a-fA-F]+)")re"));
    QList<QRegularExpressionMatch> matches;
    for (auto it = re.globalMatch(condition); it.hasNext();)
        matches.append(it.next());
    QString rest = condition;
    // Goes from last to first because the captured positions refer to the original text; removing
    // an earlier match first would shift the later ones.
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
        // For "filesize" the length stays unset, which the evaluator takes as up to the end of the
        // bytes.
        if (m.captured(3) != QLatin1String("filesize"))
            check.length = decimal(m.captured(3), false);
        check.digest = m.captured(4);
        into.append(check);
        rest.remove(m.capturedStart(0), m.capturedLength(0));
    }
    return rest;
}

// Upper case first, so "500kb" and "500KB" both give 500 * 1024 = 512000. A product that does not
// fit 64 bits gives none instead of a wrapped bound.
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

// "them" stands for the ids of all the rule's strings. The count matters only for "N of"; the
// other two modes leave it unused.
std::optional<Group> parseGroup(const QString &clause, const QMap<QString, BytePattern> &patterns,
                                const QStringList &allIds)
{
    // The lower-case copy serves the keywords and the number only. Ids are cut from the clause
    // itself, since their lookup is case-sensitive.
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
        // "2 of ($a, $b)" gives the parts "2" and "of", and at then points to "($a, $b)", blanks
        // inside it included.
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
        // The rest must open a list, so "2 of them" is not read as a group.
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
        // "$x*" adds each defined id that starts with "x", and "$*" has an empty prefix and adds
        // them all. A prefix that fits nothing adds nothing, and a list left empty is refused
        // below.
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

// Names are compared exactly, case included. Any other name gives none, and the clause moves on to
// the string tests.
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
