#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// A generated corpus of malware rules and of files that some of them match, for tests
// and benchmarks of the rule evaluator against an independent rule engine. The rule file
// defines the five file-type names as private rules by their magic numbers and imports
// "hash", so the same text reads the same in both. Most rules stay inside the subset the
// program evaluates (literal, wildcard and jump strings, text strings, size, file-type
// and digest clauses, string groups); a few step outside it on purpose.
namespace XProtect {
struct BytePattern;
struct Rule;
}

namespace RuleCorpus {

// How the rule file is laid out; every layout reads the same to the rule engine.
enum class Layout {
    multiLine, // one token group a line, "}" alone on the last line of each rule
    oneLine,   // each rule on one line, now and then two on the same line
    scattered, // comments (holding braces, quotes and "//") and line breaks between tokens
               // and inside hex strings, meta entries of every kind, modifiers on the
               // next line, commented-out rules, and private rules with regular
               // expressions and strings full of braces in between
};

enum class FileKind { macho, dylib, pe, shebang, jxa, plain };

struct CorpusFile
{
    FileKind kind;
    qint64 size;
};

struct Options
{
    int rules = 150;
    QList<CorpusFile> files;
    quint32 seed = 1;
    // Of every hundred rules, how many use something outside the subset.
    int unsupportedPercent = 10;
    // Of every hundred rules, how many each file is made to contain the strings of.
    int plantedPercent = 12;
    Layout layout = Layout::multiLine;
};

struct Corpus
{
    QString rulesPath;         // the rule file
    QString filesFolder;       // the files, one folder
    QString ruleText;
    QStringList supportedRules; // names of the rules written inside the subset
    QStringList files;         // full paths
};

// Writes the rule file and the files below `folder`.
Corpus generate(const QString &folder, const Options &options);

// The rule file's opening: the import and the five private file-type rules.
QString preamble();

// A rule as one line, its fields in order ("name; description; max 99; macho; all(a,b);
// at0 h; has a; a=41 ?? [1-3] 42 b=…"), and a pattern's tokens ("41 ?? [1-3] 42").
QString describe(const XProtect::Rule &rule);
QString describe(const XProtect::BytePattern &pattern);

// "rule<TAB>path" for each line "rule path" of the rule engine's output.
QSet<QString> parseMatches(const QByteArray &output);

} // namespace RuleCorpus
