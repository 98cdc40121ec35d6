#include "modules/protection/YaraRules.h"

#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <yara.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// An included rule file far larger than any real one is not read.
constexpr qint64 maximumIncludeBytes = 64 * 1024 * 1024;

bool initialized()
{
    // Once per process; the library stays until the process ends.
    static const bool ok = yr_initialize() == ERROR_SUCCESS;
    return ok;
}

struct CompilerMessages
{
    QString path;
    QString firstError;
    int firstErrorLine = 0;
};

// The line the yara program prints for a compiler error.
void compilerMessage(int level, const char *fileName, int line, const YR_RULE *rule, const char *message, void *data)
{
    auto *messages = static_cast<CompilerMessages *>(data);
    if (level != YARA_ERROR_LEVEL_ERROR || !messages->firstError.isEmpty())
        return;
    const QString file = fileName ? QFile::decodeName(fileName) : messages->path;
    const QString text = QString::fromUtf8(message ? message : "");
    messages->firstErrorLine = line;
    if (rule)
        messages->firstError = QStringLiteral("error: rule \"%1\" in %2(%3): %4")
                                   .arg(QString::fromUtf8(rule->identifier), file, QString::number(line), text);
    else
        messages->firstError = QStringLiteral("%1(%2): error: %3").arg(file, QString::number(line), text);
}

// "include" reads the named file beside the including one (a relative name) or where an
// absolute name says, as a regular file not reached through a link, within the size cap.
const char *includeFile(const char *name, const char *callingFile, const char *, void *data)
{
    const QString including = callingFile ? QFile::decodeName(callingFile) : *static_cast<const QString *>(data);
    const QString wanted = QFile::decodeName(name);
    const QString path = QDir::isAbsolutePath(wanted) ? wanted : QFileInfo(including).dir().filePath(wanted);
    const PrivateFile::ReadResult file = PrivateFile::read(path, maximumIncludeBytes);
    if (!file.ok() || file.data.contains('\0'))
        return nullptr;
    char *copy = static_cast<char *>(std::malloc(size_t(file.data.size()) + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, file.data.constData(), size_t(file.data.size()));
    copy[file.data.size()] = '\0';
    return copy;
}

void freeInclude(const char *text, void *) { std::free(const_cast<char *>(text)); }

struct Attempt
{
    YR_RULES *rules = nullptr;
    QString error;
    int errorLine = 0;
};

Attempt compileText(const QString &path, const QByteArray &text)
{
    Attempt attempt;
    YR_COMPILER *compiler = nullptr;
    if (!initialized() || yr_compiler_create(&compiler) != ERROR_SUCCESS) {
        attempt.error = QStringLiteral("%1(0): error: the rule engine could not be started").arg(path);
        return attempt;
    }
    CompilerMessages messages{path, {}, 0};
    QString includingPath = path;
    yr_compiler_set_callback(compiler, &compilerMessage, &messages);
    yr_compiler_set_include_callback(compiler, &includeFile, &freeInclude, &includingPath);
    // The text goes in as a string: a NUL byte would end it early, so it is taken as a
    // blank (it can stand nowhere valid in a rule file).
    QByteArray terminated = text;
    terminated.replace('\0', ' ');
    const int errors = yr_compiler_add_string(compiler, terminated.constData(), nullptr);
    if (errors == 0 && yr_compiler_get_rules(compiler, &attempt.rules) != ERROR_SUCCESS)
        attempt.rules = nullptr;
    if (!attempt.rules) {
        attempt.error = messages.firstError.isEmpty()
                            ? QStringLiteral("%1(0): error: the rules could not be compiled").arg(path)
                            : messages.firstError;
        attempt.errorLine = messages.firstErrorLine;
    }
    yr_compiler_destroy(compiler);
    return attempt;
}

// The text with everything outside the spans made blanks; line breaks stay, so that
// every kept byte keeps its line.
QByteArray blankedOutside(const QByteArray &text, const QList<YaraRules::Span> &spans)
{
    QByteArray out(text.size(), ' ');
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            out[i] = '\n';
    }
    for (const YaraRules::Span &span : spans) {
        const qsizetype begin = std::clamp<qsizetype>(span.begin, 0, text.size());
        const qsizetype end = std::clamp<qsizetype>(span.end, begin, text.size());
        std::copy(text.cbegin() + begin, text.cbegin() + end, out.begin() + begin);
    }
    return out;
}

void blank(QByteArray &text, const YaraRules::Span &span)
{
    for (qsizetype i = std::max<qsizetype>(span.begin, 0); i < std::min<qsizetype>(span.end, text.size()); ++i) {
        if (text[i] != '\n')
            text[i] = ' ';
    }
}

struct ScanState
{
    QList<YaraRules::Match> matches;
};

int scanMessage(YR_SCAN_CONTEXT *, int message, void *data, void *user)
{
    if (message != CALLBACK_MSG_RULE_MATCHING)
        return CALLBACK_CONTINUE;
    const auto *rule = static_cast<const YR_RULE *>(data);
    if (RULE_IS_PRIVATE(rule))
        return CALLBACK_CONTINUE;
    YaraRules::Match match;
    match.name = QString::fromUtf8(rule->identifier);
    const YR_META *meta = nullptr;
    yr_rule_metas_foreach(rule, meta)
    {
        if (meta->type == META_TYPE_STRING && std::strcmp(meta->identifier, "description") == 0) {
            match.description = QString::fromUtf8(meta->string);
            break;
        }
    }
    if (match.description.isEmpty())
        match.description = match.name;
    static_cast<ScanState *>(user)->matches.append(match);
    return CALLBACK_CONTINUE;
}

} // namespace

YaraRules::Compiled YaraRules::compile(const QString &path, const QByteArray &text, const QList<Span> &spans)
{
    Compiled result;
    QByteArray working = blankedOutside(text, spans);
    // The line each span begins and ends on.
    QList<qsizetype> lineStarts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\n')
            lineStarts.append(i + 1);
    }
    auto lineOf = [&](qsizetype offset) {
        return qsizetype(std::upper_bound(lineStarts.cbegin(), lineStarts.cend(), offset) - lineStarts.cbegin());
    };
    QList<Span> live = spans;
    while (!live.isEmpty()) {
        const Attempt attempt = compileText(path, working);
        if (attempt.rules) {
            auto rules = std::shared_ptr<YaraRules>(new YaraRules(attempt.rules));
            if (rules->count() > 0)
                result.rules = std::move(rules);
            return result;
        }
        if (result.firstError.isEmpty())
            result.firstError = attempt.error;
        // The span the error lies in; an error found only at the token after a span
        // (an unexpected end of the text, say) is that span's.
        qsizetype culprit = -1;
        for (qsizetype i = 0; i < live.size(); ++i) {
            const Span &span = live.at(i);
            if (lineOf(span.begin) <= attempt.errorLine && attempt.errorLine <= lineOf(std::max(span.begin, span.end - 1)))
                culprit = i;
        }
        if (culprit < 0) {
            for (qsizetype i = 0; i < live.size(); ++i) {
                if (lineOf(live.at(i).begin) <= attempt.errorLine)
                    culprit = i;
            }
        }
        if (culprit < 0)
            culprit = live.size() - 1;
        blank(working, live.at(culprit));
        if (live.at(culprit).rule)
            ++result.skipped;
        live.removeAt(culprit);
    }
    return result;
}

QString YaraRules::firstError(const QString &path, const QByteArray &text)
{
    const Attempt attempt = compileText(path, text);
    if (attempt.rules)
        yr_rules_destroy(attempt.rules);
    return attempt.error;
}

YaraRules::YaraRules(YR_RULES *rules)
    : m_rules(rules)
{
    const YR_RULE *rule = nullptr;
    yr_rules_foreach(m_rules, rule)
    {
        if (!RULE_IS_PRIVATE(rule))
            ++m_count;
    }
}

YaraRules::~YaraRules()
{
    if (m_rules)
        yr_rules_destroy(m_rules);
}

QList<YaraRules::Match> YaraRules::evaluate(QByteArrayView bytes) const
{
    ScanState state;
    yr_rules_scan_mem(m_rules, reinterpret_cast<const uint8_t *>(bytes.data()), size_t(bytes.size()),
                      SCAN_FLAGS_REPORT_RULES_MATCHING, &scanMessage, &state, timeoutSeconds);
    return state.matches;
}
