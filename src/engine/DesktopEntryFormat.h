#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The text format of desktop entries ("*.desktop": menu entries, autostart entries):
// the lines of one group and the command line of "Exec"; and the command of a systemd
// unit ("*.service"), written in the same key-file form. Only reading; nothing here
// touches a file or runs what an entry names.
namespace DesktopEntryFormat {

// Calls `visit` with each key line of the group "[<group>]" (the first one of that
// name), trimmed; comments and blank lines are skipped.
void forEachGroupLine(const QByteArray &text, const QString &group, const std::function<void(const QString &)> &visit);

// The keys of the "[Desktop Entry]" group, unlocalized keys only, the first of a
// repeated key counts; values trimmed and still escaped as the file writes them.
QHash<QString, QString> parseGroup(const QByteArray &text);

// The keys of parseGroup with each value's string escapes decoded (see unescapeString).
// An "Exec" value decoded this way is no longer fit for execArguments.
QHash<QString, QString> parseGroupUnescaped(const QByteArray &text);

// A string value with its escapes decoded: \s \n \t \r \\ (any other backslash stays).
QString unescapeString(const QString &value);
// An element of a list value (the value split at each ";" without a backslash before
// it) with its escapes decoded: those of a string and "\;" for ";".
QString unescapeListElement(const QString &element);

// The words of an "Exec" value as the file writes it: escapes decoded, then split at
// blanks outside double quotes, where \" \` \$ \\ stand for the character itself. A
// quote left open gives none. Field codes ("%f", "%U"…) stay as they are; "%%" is "%".
std::optional<QStringList> execArguments(const QString &execValue);

// The program of an "Exec" value: its first word, past "env" and its assignments; none
// when there is no such word.
std::optional<QString> execProgram(const QString &execValue);
// The same, with the arguments that follow the program.
std::optional<QStringList> execCommand(const QString &execValue);

// The words of a unit's first "ExecStart" in its [Service] group: a line ending in a
// backslash goes on in the next (comment lines in between left out, the end of the file
// ends it), an empty assignment drops the commands before it; the
// "@-:+!|" prefixes are dropped, words are split at blanks outside single or double
// quotes, a backslash takes the next character as it is, "%h" is the home folder and
// "%%" a percent sign. None when the unit starts no command.
std::optional<QStringList> unitCommand(const QByteArray &unitText);
// The program of that command: its first word.
std::optional<QString> unitProgram(const QByteArray &unitText);

// The values of `key` in a unit's [Service] groups, in the order the file gives them,
// lines continued as unitCommand reads them; an empty assignment gives an empty value.
QStringList unitValues(const QByteArray &unitText, const QString &key);
// The words of one command value of a unit, read as unitCommand reads its command; none
// when it names no program.
std::optional<QStringList> unitCommandWords(const QString &value);

// One command of a unit and the text it came from (an index into the texts given).
struct UnitCommand
{
    QStringList words;
    qsizetype source = 0;
};
// Every command of `key` a unit runs, reading its texts in turn (the unit's own, then its
// drop-ins in the order they apply): each assignment adds one, an empty assignment drops
// those before it, whichever text they came from; a value naming no program is left out.
QList<UnitCommand> unitCommands(const QList<QByteArray> &texts, const QString &key);

// The value of a localized key ("Name[de_DE]", "Name[de]") for a locale such as
// "de_DE.UTF-8": the language with the locale's country first, then the bare language,
// then the language with any other country; empty when the entry has none.
QString localizedValue(const QByteArray &text, const QString &key, const QString &locale);

// The locale the program names things in: its chosen language, with the system's
// country when the system speaks that language ("de_DE"), else the language alone.
QString programLocale();

// The entry's name in the program's language, else its plain "Name"; empty when none.
QString localizedName(const QByteArray &text);

} // namespace DesktopEntryFormat
