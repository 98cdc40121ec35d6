#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariantList>

// The built-in text table and its lookup. Texts are kept as data: every subsystem
// has a table file "<subsystem>/texts/<name>.tsv" (key, then en, de, fr, es, it, pt)
// built into the program; all of them together are the table.

// The text for a dotted key in the current language, else English, else the key
// itself. With arguments, printf-style placeholders (%@ %d %% %.Nf %+.Nf) are filled,
// real numbers with the decimal separator of the current language and no digit
// grouping; without arguments the text is returned exactly as stored.
// A "{one|many}" group after a whole-number placeholder picks its first word when that
// number is 1 and its second otherwise ("%d {item|items}").
QString localized(const QString &key, const QVariantList &args = {});

// The language in use: "app.language" when set to anything but "system", else the
// first preferred language of the desktop cut to two letters when the table has it,
// else "en". Read afresh at every call.
QString currentLanguage();

// The locale for date and number formatters, chosen from the current language.
QLocale localizationLocale();

// Fills printf-style placeholders from the arguments in order, real numbers in the
// current language (decimalText()). A placeholder without
// an argument of the right kind stays as written; nothing here can crash on bad input.
QString formatPrintf(const QString &format, const QVariantList &args);

namespace TextTable {

using Language = QHash<QString, QString>;
// The languages of the table in their order: en, de, fr, es, it, pt.
const QStringList &languages();
// The whole table, built once from the embedded table files.
const QHash<QString, Language> &table();
// Problems found while reading the table files (a key entered twice, a malformed
// row); empty when the data is sound.
const QStringList &problems();
// Parses one table file; used by the build of the table and by tests.
void parseInto(const QByteArray &tsv, const QString &sourceName, QHash<QString, Language> &into,
               QStringList &problems);

} // namespace TextTable
