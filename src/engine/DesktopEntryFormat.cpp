#include "engine/DesktopEntryFormat.h"

#include "platform/UserDefaults.h"
#include "settings/Localization.h"

#include <QLocale>

namespace DesktopEntryFormat {

void forEachGroupLine(const QByteArray &text, const QString &group, const std::function<void(const QString &)> &visit)
{
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (inGroup)
                break;
            inGroup = line == header;
            continue;
        }
        if (inGroup)
            visit(line);
    }
}

QHash<QString, QString> parseGroup(const QByteArray &text)
{
    QHash<QString, QString> keys;
    forEachGroupLine(text, QStringLiteral("Desktop Entry"), [&keys](const QString &line) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return;
        const QString key = line.left(eq).trimmed();
        // Localized values ("Name[de]") are not read.
        if (key.contains(QLatin1Char('[')) || keys.contains(key))
            return;
        keys.insert(key, line.mid(eq + 1).trimmed());
    });
    return keys;
}

QString unescapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(i + 1);
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default:
            // Not a string escape: the backslash belongs to the command line's quoting.
            out += c;
            out += next;
            break;
        }
        ++i;
    }
    return out;
}

std::optional<QStringList> execArguments(const QString &execValue)
{
    const QString text = unescapeString(execValue);
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size()
                       && QStringLiteral("\"`$\\").contains(text.at(i + 1))) {
                word += text.at(++i);
            } else {
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
            word += c;
            ++i;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

std::optional<QStringList> execCommand(const QString &execValue)
{
    const std::optional<QStringList> words = execArguments(execValue);
    if (!words)
        return std::nullopt;
    qsizetype i = 0;
    if (i < words->size() && (words->at(i) == QLatin1String("env") || words->at(i) == QLatin1String("/usr/bin/env"))) {
        ++i;
        while (i < words->size() && words->at(i).contains(QLatin1Char('=')) && !words->at(i).startsWith(QLatin1Char('/')))
            ++i;
    }
    if (i >= words->size() || words->at(i).isEmpty())
        return std::nullopt;
    return words->mid(i);
}

std::optional<QString> execProgram(const QString &execValue)
{
    const std::optional<QStringList> command = execCommand(execValue);
    if (!command)
        return std::nullopt;
    return command->first();
}

QString localizedValue(const QByteArray &text, const QString &key, const QString &locale)
{
    // "de_DE.UTF-8@euro" -> language "de", country "DE", modifier dropped.
    QString wanted = locale.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QString language = wanted.section(QLatin1Char('_'), 0, 0).toLower();
    const QString country = wanted.section(QLatin1Char('_'), 1, 1);
    if (language.isEmpty())
        return {};
    const QString prefix = key + QLatin1Char('[');
    QString exact, bare, other;
    DesktopEntryFormat::forEachGroupLine(text, QStringLiteral("Desktop Entry"), [&](const QString &line) {
        if (!line.startsWith(prefix))
            return;
        const qsizetype close = line.indexOf(QLatin1Char(']'), prefix.size());
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (close < 0 || eq < close)
            return;
        if (!line.mid(close + 1, eq - close - 1).trimmed().isEmpty())
            return;
        const QString tag = line.mid(prefix.size(), close - prefix.size()).section(QLatin1Char('.'), 0, 0);
        const QString value = line.mid(eq + 1).trimmed();
        const QString tagLanguage = tag.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('@'), 0, 0);
        if (value.isEmpty() || tagLanguage.compare(language, Qt::CaseInsensitive) != 0)
            return;
        const QString tagCountry = tag.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('_'), 1, 1);
        if (tag.contains(QLatin1Char('@')))
            return; // a variant ("sr@latin") stands for a script, not for the language as a whole
        if (tagCountry.isEmpty()) {
            if (bare.isEmpty())
                bare = value;
        } else if (!country.isEmpty() && tagCountry.compare(country, Qt::CaseInsensitive) == 0) {
            if (exact.isEmpty())
                exact = value;
        } else if (other.isEmpty()) {
            other = value;
        }
    });
    return !exact.isEmpty() ? exact : !bare.isEmpty() ? bare : other;
}

QString programLocale()
{
    // Read on worker threads: the stored choice (thread-safe), else the system locale's
    // language where the program speaks it, as the program's texts choose.
    const QLocale system = QLocale::system();
    QString language = UserDefaults::standard().stringValue(QStringLiteral("app.language")).value_or(QString());
    if (language.isEmpty() || language == QLatin1String("system")) {
        const QStringList ui = system.uiLanguages();
        language = ui.isEmpty() ? QString() : ui.first().left(2);
        if (!TextTable::languages().contains(language))
            language = QStringLiteral("en");
    }
    const QString systemName = system.name(); // "de_DE"
    if (systemName.section(QLatin1Char('_'), 0, 0) == language)
        return systemName;
    return language;
}

QString localizedName(const QByteArray &text)
{
    if (const QString local = localizedValue(text, QStringLiteral("Name"), programLocale()); !local.isEmpty())
        return local;
    return parseGroup(text).value(QStringLiteral("Name"));
}

} // namespace DesktopEntryFormat
