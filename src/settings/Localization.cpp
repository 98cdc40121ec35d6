/*
 * Looks up interface texts by key and fills in their arguments. The tables are built once, on
 * first use, from the tab-separated files in the program's resources. The language is worked out
 * anew at each call, so a change of "app.language" takes effect at the next lookup. A lookup goes
 * from the current language to English and then to the key itself. If arguments are given, the
 * text found passes through formatPrintf(), which knows a small part of printf's notation and a
 * singular/plural form.
 */
#include "settings/Localization.h"

#include "platform/DesktopServices.h"
#include "platform/UserDefaults.h"
#include "platform/VariantKinds.h"
#include "settings/NumberText.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <mutex>
#include <optional>

namespace TextTable {

// The order is also the column order of the files: column 1 is English, column 2 German, and so
// on. A new language must go at the end, or the existing columns shift to the wrong language.
const QStringList &languages()
{
    static const QStringList codes{QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                   QStringLiteral("es"), QStringLiteral("it"), QStringLiteral("pt")};
    return codes;
}

namespace {

// What one load yields: the texts by language and key, and the messages about rows or files that
// were not taken as they stand.
struct Built
{
    QHash<QString, Language> table;
    QStringList problems;
};

// Cells cannot hold a real tab or line break, since those separate cells and rows, so they are
// written as \t and \n. A backslash before any other character yields that character, and a single
// one at the end of the cell stays.
QString unescape(const QString &cell)
{
    if (!cell.contains('\\'))
        return cell;
    QString out;
    out.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        if (c == '\\' && i + 1 < cell.size()) {
            const QChar n = cell.at(++i);
            if (n == 'n')
                out += '\n';
            else if (n == 't')
                out += '\t';
            else
                out += n;
        } else {
            out += c;
        }
    }
    return out;
}

// call_once lets several threads ask at the same time: one builds while the others wait, and
// afterwards the data is only read.
const Built &built()
{
    static Built data;
    static std::once_flag once;
    std::call_once(once, [] {
        // Gives each language an entry, even an empty one, so that table() has an "en" entry if no
        // file can be read.
        for (const QString &code : languages())
            data.table.insert(code, Language());
        data.table[QStringLiteral("en")].reserve(1300);
        data.table[QStringLiteral("de")].reserve(1300);
        QStringList files;
        QDirIterator it(QStringLiteral(":/brinmoor"), {QStringLiteral("*.tsv")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
        // The first entry of a key wins, so a fixed order of files makes the result independent of
        // the order the iterator delivers.
        files.sort();
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                data.problems.append(QStringLiteral("%1: cannot be read").arg(path));
                continue;
            }
            parseInto(file.readAll(), path, data.table, data.problems);
        }
    });
    return data;
}

} // namespace

// Adds the rows of one file to the tables. It can be called repeatedly with the same tables; a
// text already present is kept and the repeat is reported.
void parseInto(const QByteArray &tsv, const QString &sourceName, QHash<QString, Language> &into,
               QStringList &problems)
{
    const QStringList lines = QString::fromUtf8(tsv).split('\n');
    int lineNumber = 0;
    for (QString line : lines) {
        // Counted before any line is skipped, so the number in a message is the line's place in
        // the file.
        ++lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(QLatin1String("key\t")))
            continue;
        const QStringList cells = line.split('\t');
        if (cells.size() < 2 || cells.first().isEmpty()) {
            problems.append(QStringLiteral("%1:%2: a row needs a key and an English text").arg(sourceName).arg(lineNumber));
            continue;
        }
        const QString key = cells.first();
        // Cells beyond the last known language are ignored, and a short row leaves the remaining
        // languages without the text.
        for (int column = 1; column < cells.size() && column <= languages().size(); ++column) {
            // An empty cell means not translated. For a row with key, "OK", an empty cell and
            // "D'accord", English and French are filled, and German later falls back to "OK".
            if (cells.at(column).isEmpty())
                continue;
            Language &language = into[languages().at(column - 1)];
            if (language.contains(key)) {
                problems.append(QStringLiteral("%1:%2: \"%3\" is entered twice for %4")
                                    .arg(sourceName).arg(lineNumber).arg(key, languages().at(column - 1)));
                continue;
            }
            language.insert(key, unescape(cells.at(column)));
        }
    }
}

const QHash<QString, Language> &table() { return built().table; }
const QStringList &problems() { return built().problems; }

} // namespace TextTable

QString currentLanguage()
{
    const auto stored = UserDefaults::standard().stringValue(QStringLiteral("app.language"));
    // An explicit choice is returned unchecked, even if no texts exist for it.
    if (stored && *stored != QLatin1String("system"))
        return *stored;
    const QStringList preferred = DesktopServices::shared().preferredLanguages();
    const QString first = preferred.isEmpty() ? QStringLiteral("en") : preferred.first();
    // Keeps only the language part: "de-AT" becomes "de".
    const QString code = first.left(2);
    // Each known language has an entry, so the second test is needed to pass over one without
    // texts. Only the first preferred language is considered.
    if (TextTable::table().contains(code) && !TextTable::table().value(code).isEmpty())
        return code;
    return QStringLiteral("en");
}

// The region is fixed per language, so "pt-BR" as the system's language still gives Portuguese
// number forms of Portugal. A language not listed uses en_US, in line with the English fallback
// for texts.
QLocale localizationLocale()
{
    static const QHash<QString, QString> locales{
        {QStringLiteral("de"), QStringLiteral("de_DE")}, {QStringLiteral("fr"), QStringLiteral("fr_FR")},
        {QStringLiteral("es"), QStringLiteral("es_ES")}, {QStringLiteral("it"), QStringLiteral("it_IT")},
        {QStringLiteral("pt"), QStringLiteral("pt_PT")}};
    return QLocale(locales.value(currentLanguage(), QStringLiteral("en_US")));
}

QString localized(const QString &key, const QVariantList &args)
{
    const auto &table = TextTable::table();
    const QString language = currentLanguage();
    QString text;
    const auto lang = table.constFind(language);
    if (lang != table.constEnd() && lang->contains(key)) {
        text = lang->value(key);
    } else {
        // On a const hash this operator returns a copy by value, which the reference keeps alive;
        // the iterator below points into it.
        const TextTable::Language &english = table[QStringLiteral("en")];
        const auto en = english.constFind(key);
        if (en == english.constEnd())
            return key; // shown as it is, also when arguments are given
        text = *en;
    }
    // Without arguments the text is not parsed at all, so a "%%" in it stays two signs.
    if (args.isEmpty())
        return text;
    return formatPrintf(text, args);
}

namespace {

// Fetches a whole number for %d, %i and %u. A real number is cut towards zero, so 2.9 gives 2 and
// -2.9 gives -2. On false, *out is untouched.
bool isWholeNumber(const QVariant &v, qint64 *out)
{
    if (isWholeNumberKind(v)) {
        *out = v.toLongLong();
        return true;
    }
    if (!isRealNumberKind(v))
        return false;
    const double d = v.toDouble();
    // Converting a real outside the qint64 range is undefined in C++; 9.0e18 lies just below its
    // limit of about 9.22e18.
    if (!std::isfinite(d) || std::abs(d) > 9.0e18)
        return false;
    *out = qint64(d); // printf's %d of a real would be garbage; cut towards zero instead
    return true;
}

bool isNumber(const QVariant &v, double *out)
{
    if (!isWholeNumberKind(v) && !isRealNumberKind(v))
        return false;
    *out = v.toDouble();
    return true;
}

// Infinity and not-a-number are spelled out as printf does, before the decimal formatting that is
// meant for finite values.
QString realText(double value, int decimals, bool plusSign)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : (plusSign ? QStringLiteral("+inf") : QStringLiteral("inf"));
    return plusSign ? signedDecimalText(value, decimals) : decimalText(value, decimals);
}

} // namespace

// Fills the placeholders from left to right, each taking the next argument. What cannot be filled
// stays visible as written instead of failing, and surplus arguments are ignored.
QString formatPrintf(const QString &format, const QVariantList &args)
{
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0; // the next argument to use
    std::optional<qint64> count; // the last whole number filled in, for "{one|many}"
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        // Before the first whole number has been filled in, a brace is ordinary text.
        if (c == '{' && count) {
            // "{item|items}" after a count: the first word for one, the second otherwise.
            const qsizetype close = format.indexOf('}', i + 1);
            const qsizetype bar = format.indexOf('|', i + 1);
            const qsizetype inner = format.indexOf('{', i + 1);
            // Needs a bar before the closing brace and no second opening brace inside; otherwise
            // the brace is copied as text. "%d {item|items}" gives "1 item" for 1 and "0 items"
            // for 0.
            if (close > 0 && bar > i && bar < close && (inner < 0 || inner > close)) {
                // The chosen word is copied as it is, so a placeholder inside the braces is not
                // filled.
                out += (*count == 1 || *count == -1) ? format.mid(i + 1, bar - i - 1) : format.mid(bar + 1, close - bar - 1);
                i = close;
                continue;
            }
        }
        if (c != '%' || i + 1 >= n) {
            out += c;
            continue;
        }
        // Parse: flags [+ - space 0 #], width, .precision, length (l, ll, h, q, z), conversion.
        qsizetype j = i + 1;
        bool plus = false;
        // Of the flags only the plus has an effect. The others and the width are read over without
        // padding: "%05d" with 7 gives "7".
        while (j < n && QStringLiteral("+- 0#").contains(format.at(j))) {
            plus = plus || format.at(j) == '+';
            ++j;
        }
        while (j < n && format.at(j).isDigit())
            ++j;
        int precision = -1;
        if (j < n && format.at(j) == '.') {
            ++j;
            precision = 0;
            while (j < n && format.at(j).isDigit()) {
                // The cap at 20 also keeps a long run of digits from overflowing the int. "%.f"
                // leaves the precision at 0.
                precision = qMin(precision * 10 + format.at(j).digitValue(), 20);
                ++j;
            }
        }
        while (j < n && QStringLiteral("lhqzjt").contains(format.at(j)))
            ++j;
        // The text ends inside a placeholder, so the rest is copied unchanged.
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        const QChar conversion = format.at(j);
        const QString placeholder = format.mid(i, j - i + 1);
        if (conversion == '%' && j == i + 1) {
            out += '%';
            i = j;
            continue;
        }
        const bool known = conversion == '@' || conversion == 's' || conversion == 'd' || conversion == 'i'
                           || conversion == 'u' || conversion == 'f';
        if (!known) {
            // Only the sign is copied and i stays, so the next turns copy the characters after it.
            // As a space counts as a flag, "% d" is a placeholder; a literal per-cent sign before
            // such letters must be written "%%".
            out += c; // not a placeholder: keep the per-cent sign and go on
            continue;
        }
        i = j;
        if (next >= args.size()) {
            out += placeholder;
            continue;
        }
        // The argument is used up even if it does not fit the conversion, so later placeholders
        // keep their own arguments.
        const QVariant arg = args.at(next++);
        if (conversion == '@' || conversion == 's') {
            double number = 0;
            // Text is tested first, so digits given as text pass unchanged. Numbers get the short
            // form, 2.50 as "2.5", with the language's decimal sign.
            if (arg.metaType().id() != QMetaType::QString && isNumber(arg, &number))
                out += QString::number(number).replace(QLatin1Char('.'), decimalSeparator());
            else if (arg.metaType().id() == QMetaType::QString || arg.canConvert<QString>())
                out += arg.toString();
            else
                out += placeholder;
        } else if (conversion == 'f') {
            double number = 0;
            if (isNumber(arg, &number))
                out += realText(number, precision < 0 ? 6 : precision, plus);
            else
                out += placeholder;
        } else {
            qint64 whole = 0;
            // Only these conversions set the count, and the latest one decides later braces. An
            // argument that is no number leaves the earlier count standing.
            if (isWholeNumber(arg, &whole))
                count = whole;
            // Zero also gets the plus, as "+0"; a negative number brings its own sign.
            if (isWholeNumber(arg, &whole))
                out += (plus && whole >= 0 ? QStringLiteral("+") : QString()) + QString::number(whole);
            else
                out += placeholder;
        }
    }
    return out;
}
