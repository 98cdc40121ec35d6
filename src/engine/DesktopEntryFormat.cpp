/*
 * Reads desktop entries and systemd unit files from raw bytes and splits their command values into
 * argument lists without a shell. Desktop entries go through forEachGroupLine(), which feeds
 * parseGroup() and localizedValue(); an Exec value then passes from execArguments() to
 * execCommand() and execProgram(). Unit files go through unitValues(), whose results
 * unitCommandWords() splits for unitCommand() and unitCommands(). execArguments() undoes string
 * escapes itself, so it needs the raw value from parseGroup(), not the one from
 * parseGroupUnescaped(), or escapes would be undone twice. Commands that cannot be used come back
 * as an absent value.
 */
#include "engine/DesktopEntryFormat.h"

#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"

#include <QLocale>

namespace DesktopEntryFormat {

// The group name is passed without brackets and must equal the whole header. Trimming each line
// also removes the carriage return of files with Windows line ends.
void forEachGroupLine(const QByteArray &text, const QString &group, const std::function<void(const QString &)> &visit)
{
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inGroup = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Reading ends at the next header, so a second group of the same name further down is
            // ignored.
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
        // Skips lines without "=" and lines with nothing before it. Splitting at the first "="
        // keeps later ones in the value: "Exec=env A=1 app" gives "env A=1 app".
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

QHash<QString, QString> parseGroupUnescaped(const QByteArray &text)
{
    QHash<QString, QString> keys = parseGroup(text);
    for (QString &value : keys)
        value = unescapeString(value);
    return keys;
}

namespace {

QString unescape(const QString &value, bool listElement)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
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
        case ';':
            // In a list ";" separates elements, so "\;" stands for a plain semicolon there; in a
            // single string both characters stay.
            if (listElement) {
                out += QLatin1Char(';');
                break;
            }
            [[fallthrough]];
        default:
            // No escape of the value's kind: the backslash stays (in "Exec" it belongs to
            // the command line's quoting).
            out += c;
            out += next;
            break;
        }
        // Steps over the escaped character as well. Without this, two backslashes followed by "s"
        // would turn into a backslash and a blank instead of a backslash and "s".
        ++i;
    }
    return out;
}

} // namespace

QString unescapeString(const QString &value) { return unescape(value, false); }

QString unescapeListElement(const QString &element) { return unescape(element, true); }

std::optional<QStringList> execArguments(const QString &execValue)
{
    // Two layers are undone in turn: string escapes here, then quoting in the loop. A value
    // written as "\\$HOME" with its quotes becomes "\$HOME" here and the word $HOME below.
    const QString text = unescapeString(execValue);
    QStringList words;
    QString word;
    // Kept apart from word.isEmpty() so that an empty pair of quotes still yields an empty
    // argument.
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
            // "100%%" becomes "100%". Other field codes such as %U stay in the words for the
            // caller to handle.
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
    // A quote that is never closed makes the whole value unusable, rather than giving a guess at
    // its words.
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
        // Skips the variables set for env: "env LANG=C /opt/a=b/app" drops LANG=C but stops at the
        // path, which contains "=" too and is told apart by its leading slash.
        while (i < words->size() && words->at(i).contains(QLatin1Char('=')) && !words->at(i).startsWith(QLatin1Char('/')))
            ++i;
    }
    // Guarantees a non-empty first word, so execProgram() can call first() without a test. "env
    // A=1" alone ends here.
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

namespace {

// Whether a unit file's line goes on in the next: it ends in a backslash that no
// backslash before it escapes.
bool continuesLine(const QString &line)
{
    // The flag flips along a run of backslashes and falls back to false at any other character, so
    // an odd number at the end continues the line and an even number does not.
    bool escaped = false;
    for (const QChar c : line)
        escaped = !escaped && c == QLatin1Char('\\');
    return escaped;
}

} // namespace

// Returns the values in file order from every [Service] section, unlike forEachGroupLine(), which
// stops after one group. Empty values are kept because the callers treat them as a reset.
QStringList unitValues(const QByteArray &text, const QString &key)
{
    bool inService = false;
    QStringList values;
    auto take = [&](const QString &joined) {
        const QString line = joined.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            return;
        if (line.startsWith(QLatin1Char('['))) {
            inService = line == QLatin1String("[Service]");
            return;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inService || eq < 0 || line.left(eq).trimmed() != key)
            return;
        values.append(line.mid(eq + 1).trimmed());
    };
    QString pending;
    bool continued = false;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        // Comment lines inside a continued line are left out of it.
        if (continued && (line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))))
            continue;
        // A backslash at the end joins the next line, in place of a blank.
        if (continuesLine(line)) {
            // "ExecStart=/bin/a \" followed by "--x" is joined with two blanks in between, which
            // the word splitting treats as a single gap.
            pending += line.chopped(1) + QLatin1Char(' ');
            continued = true;
            continue;
        }
        take(pending + line);
        pending.clear();
        continued = false;
    }
    if (continued)
        take(pending); // the file ends inside a continued line
    return values;
}

std::optional<QStringList> unitCommand(const QByteArray &text)
{
    // Ends up as the first command after the last reset: with /a, an empty assignment, /b and /c
    // in that order, the result is /b.
    std::optional<QString> command;
    for (const QString &value : unitValues(text, QStringLiteral("ExecStart"))) {
        if (value.isEmpty())
            command.reset(); // an empty assignment clears the commands before it
        else if (!command)
            command = value;
    }
    if (!command)
        return std::nullopt;
    return unitCommandWords(*command);
}

std::optional<QStringList> unitCommandWords(const QString &command)
{
    qsizetype start = 0;
    // Drops the special characters systemd allows before the program, so "-/usr/bin/app" gives
    // "/usr/bin/app".
    while (start < command.size() && QStringLiteral("@-:+!|").contains(command.at(start)))
        ++start;
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    const QString value = command.mid(start);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            word += value.at(++i);
            inWord = true;
        } else if (!quote.isNull()) {
            // A quote is closed by its own kind alone, which lets an apostrophe stand inside
            // double quotes.
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    // Expanded after splitting, so a home folder with a blank in its path stays within one word.
    // Both characters are consumed at a time, which makes "%%h" the text "%h" and not the home
    // folder; other specifiers stay unchanged.
    for (QString &w : words) {
        QString expanded;
        for (qsizetype i = 0; i < w.size(); ++i) {
            if (w.at(i) == QLatin1Char('%') && i + 1 < w.size()) {
                if (w.at(i + 1) == QLatin1Char('h')) {
                    expanded += Folders::home();
                    ++i;
                    continue;
                }
                if (w.at(i + 1) == QLatin1Char('%')) {
                    expanded += QLatin1Char('%');
                    ++i;
                    continue;
                }
            }
            expanded += w.at(i);
        }
        w = expanded;
    }
    if (words.isEmpty() || words.first().isEmpty())
        return std::nullopt;
    return words;
}

// Treats the texts as one sequence, so their order matters: an empty assignment in the second text
// also clears the commands of the first. Each command records the index of the text it came from,
// and values that yield no usable words are left out.
QList<UnitCommand> unitCommands(const QList<QByteArray> &texts, const QString &key)
{
    QList<UnitCommand> commands;
    for (qsizetype source = 0; source < texts.size(); ++source) {
        for (const QString &value : unitValues(texts.at(source), key)) {
            if (value.isEmpty()) {
                commands.clear(); // an empty assignment drops the commands before it
                continue;
            }
            if (std::optional<QStringList> words = unitCommandWords(value))
                commands.append({std::move(*words), source});
        }
    }
    return commands;
}

std::optional<QString> unitProgram(const QByteArray &unitText)
{
    const std::optional<QStringList> command = unitCommand(unitText);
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
    // Three ranks of match, each keeping the first value it meets. For de_AT, "Name[de_AT]" is
    // exact, "Name[de]" is bare and "Name[de_CH]" is other. If none is found the result is empty;
    // the untranslated key is not considered here.
    QString exact, bare, other;
    DesktopEntryFormat::forEachGroupLine(text, QStringLiteral("Desktop Entry"), [&](const QString &line) {
        if (!line.startsWith(prefix))
            return;
        const qsizetype close = line.indexOf(QLatin1Char(']'), prefix.size());
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Without an "=" eq is -1, which is also below close, so this drops such lines as well.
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
    // Keeps the country when the chosen language is the system's own, so localizedValue() can find
    // an exact match: "de" on a de_DE system gives "de_DE", while "fr" there gives just "fr".
    if (systemName.section(QLatin1Char('_'), 0, 0) == language)
        return systemName;
    return language;
}

QString localizedName(const QByteArray &text)
{
    if (const QString local = localizedValue(text, QStringLiteral("Name"), programLocale()); !local.isEmpty())
        return local;
    // Falls back to the untranslated name, which is empty when the entry has none.
    return parseGroup(text).value(QStringLiteral("Name"));
}

} // namespace DesktopEntryFormat
