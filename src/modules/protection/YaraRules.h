#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

struct YR_RULES;

// One rule file compiled by libyara, the engine the yara program itself is built on: every
// rule it accepts works as it does there, with its modules ("pe", "elf", "math", "hash"…),
// tags, string modifiers and expressions.
//
// A file yara rejects as a whole is not lost as a whole: the rule its error points at is
// taken out (blanked, so that the lines keep their numbers) and the rest compiled again,
// until yara accepts what is left; each rule taken out counts as skipped, and the first
// error is kept as yara's own line ("name.yar(3): error: …", or
// 'error: rule "x" in name.yar(3): …' for an error inside a rule), the way the yara
// program reports the file.
class YaraRules
{
public:
    // A byte range of the text handed to yara, and whether it is a rule (else an
    // "import" or "include" line).
    struct Span
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        bool rule = true;
    };

    struct Compiled
    {
        std::shared_ptr<const YaraRules> rules; // none when nothing of the text compiled
        qint64 skipped = 0;                     // spans taken out because yara rejected them
        QString firstError;                     // yara's line for the first error, if any
    };

    // Compiles the text's `spans` (everything outside them is blanked first); `path`
    // names the file in yara's lines and is where "include" looks. Blocking.
    static Compiled compile(const QString &path, const QByteArray &text, const QList<Span> &spans);
    // yara's line for the first error in the text as written; empty when yara accepts it.
    static QString firstError(const QString &path, const QByteArray &text);

    ~YaraRules();
    YaraRules(const YaraRules &) = delete;
    YaraRules &operator=(const YaraRules &) = delete;

    // The rules reported on a match (private ones serve other rules and are never reported).
    qint64 count() const { return m_count; }

    struct Match
    {
        QString name;
        QString description; // the "description" meta text, else the rule's name
    };
    // The rules that match the bytes, in file order. Safe from any thread; a scan that
    // takes longer than the time limit gives the matches found until then.
    QList<Match> evaluate(QByteArrayView bytes) const;

    // The longest one file's evaluation may take.
    static constexpr int timeoutSeconds = 10;

private:
    explicit YaraRules(YR_RULES *rules);
    YR_RULES *m_rules = nullptr;
    qint64 m_count = 0;
};
