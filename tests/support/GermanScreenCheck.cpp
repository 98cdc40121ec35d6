#include "GermanScreenCheck.h"

#include "QuickTree.h"

#include "platform/Folders.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

namespace GermanScreenCheck {

namespace {

// The visible items that show a text.
QList<QQuickItem *> visibleTextItems(QQuickItem *root)
{
    QList<QQuickItem *> all, out;
    visualTree(root, all);
    for (QQuickItem *item : std::as_const(all)) {
        if (!item->isVisible() || item->opacity() <= 0.0)
            continue;
        const QVariant text = item->property("text");
        if (text.metaType().id() == QMetaType::QString && !text.toString().isEmpty())
            out << item;
    }
    return out;
}

// English texts of the table that have a different German text; a German text that
// happens to read like one of them is left out.
const QHash<QString, QString> &englishWithGerman()
{
    static const QHash<QString, QString> out = [] {
        const auto &table = TextTable::table();
        const TextTable::Language en = table.value(QStringLiteral("en"));
        const TextTable::Language de = table.value(QStringLiteral("de"));
        QSet<QString> german;
        for (auto it = de.begin(); it != de.end(); ++it)
            german.insert(it.value());
        QHash<QString, QString> english;
        for (auto it = en.begin(); it != en.end(); ++it) {
            const QString text = it.value();
            if (text.trimmed().isEmpty() || german.contains(text) || de.value(it.key()) == text)
                continue;
            english.insert(text, it.key());
        }
        return english;
    }();
    return out;
}

// A German text of the table as a pattern: its placeholders match anything, a
// "{one|many}" group either word. Null for a text that is little but placeholders.
std::optional<QRegularExpression> patternOf(const QString &text)
{
    static const QRegularExpression token(QStringLiteral("%(?:@|%|[+]?(?:\\.\\d+)?f|l{0,2}d)|\\{([^{}|]*)\\|([^{}|]*)\\}"));
    QString pattern = QStringLiteral("^");
    qsizetype at = 0;
    qsizetype literal = 0;
    for (const QRegularExpressionMatch &m : token.globalMatch(text)) {
        const QString before = text.mid(at, m.capturedStart() - at);
        literal += before.size();
        pattern += QRegularExpression::escape(before);
        if (m.captured().startsWith(QLatin1Char('{')))
            pattern += QStringLiteral("(?:%1|%2)").arg(QRegularExpression::escape(m.captured(1)),
                                                       QRegularExpression::escape(m.captured(2)));
        else if (m.captured() == QLatin1String("%%"))
            pattern += QLatin1Char('%');
        else
            pattern += QStringLiteral(".*?");
        at = m.capturedEnd();
    }
    const QString rest = text.mid(at);
    literal += rest.size();
    pattern += QRegularExpression::escape(rest) + QLatin1Char('$');
    if (literal < 4)
        return std::nullopt;
    return QRegularExpression(pattern, QRegularExpression::DotMatchesEverythingOption);
}

// Whether a text is one of the German table, as stored or filled.
bool isGermanTableText(const QString &shown)
{
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> out;
        const TextTable::Language de = TextTable::table().value(QStringLiteral("de"));
        for (auto it = de.begin(); it != de.end(); ++it)
            if (const auto p = patternOf(it.value()))
                out << *p;
        return out;
    }();
    for (const QRegularExpression &p : patterns)
        if (p.match(shown).hasMatch())
            return true;
    return false;
}

// The German names of the desktop entries in the home's own applications and autostart
// folders ("Name[de]="): an application's name read in the chosen language is a label
// of the screen like a text of the table, not a file name.
QSet<QString> germanEntryNames()
{
    QSet<QString> names;
    const QStringList folders{
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications"),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart")};
    for (const QString &folder : folders) {
        for (const QFileInfo &entry : QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files)) {
            QFile file(entry.filePath());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : file.readAll().split('\n'))
                if (line.startsWith("Name[de]="))
                    names.insert(QString::fromUtf8(line.mid(9)).trimmed());
        }
    }
    return names;
}

} // namespace

QStringList englishTexts(QQuickItem *root, const QString &where)
{
    const QHash<QString, QString> &english = englishWithGerman();
    // The names of the folders in the home folder ("Desktop", "Documents") are the user's
    // own names, shown as they are.
    QStringList ownNames = QDir(Folders::home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (auto place : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                       QStandardPaths::DownloadLocation, QStandardPaths::PicturesLocation})
        ownNames << QFileInfo(QStandardPaths::writableLocation(place)).fileName();
    QStringList found;
    for (QQuickItem *item : visibleTextItems(root)) {
        const QString text = item->property("text").toString();
        const auto key = english.constFind(text);
        if (key != english.constEnd() && !ownNames.contains(text))
            found << QStringLiteral("%1: \"%2\" (English, %3)").arg(where, text, *key);
    }
    found.removeDuplicates();
    return found;
}

QStringList englishNumbers(QQuickItem *root, const QString &where)
{
    // A fraction with a point before a unit (a version such as 4.2.1 or an address has
    // more points and is left alone), a figure of two decimals alone (a load average; a
    // version alone, "4.4", has one), a count of bytes, an English month or clock.
    static const QRegularExpression english(
        QStringLiteral("(?<![\\d.])\\d+\\.\\d+(?![.\\d])\\s?(?:bytes?|KB|MB|GB|TB|PB|B/s|KB/s|MB/s|GB/s|%|W|J|s|°C|°|GHz|rpm)(?!\\w)"
                       "|^\\d+\\.\\d{2}$"
                       "|\\b\\d+ bytes?\\b"
                       "|\\b(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{1,2}, \\d{4}"
                       "|\\b\\d{1,2}:\\d{2}(?::\\d{2})?\\s?[AP]M\\b"));
    QStringList found;
    for (QQuickItem *item : visibleTextItems(root)) {
        const QString text = item->property("text").toString();
        const QRegularExpressionMatch m = english.match(text);
        if (m.hasMatch())
            found << QStringLiteral("%1: \"%2\" (English form \"%3\")").arg(where, text, m.captured());
    }
    found.removeDuplicates();
    return found;
}

QStringList elidedLabels(QQuickItem *root, const QString &where)
{
    // A date relative to now is the program's text too ("vor 2 Monaten", "in 3 Tagen").
    static const QRegularExpression relativeDate(QStringLiteral("^(?:vor|in) \\d+ \\S+$|^(?:gestern|morgen|jetzt)$"));
    const QSet<QString> entryNames = germanEntryNames();
    QStringList found;
    for (QQuickItem *item : visibleTextItems(root)) {
        if (!item->property("truncated").toBool())
            continue;
        const QString text = item->property("text").toString();
        if (isGermanTableText(text) || relativeDate.match(text).hasMatch() || entryNames.contains(text))
            found << QStringLiteral("%1: \"%2\" (cut short at %3 wide)").arg(where, text).arg(item->width());
    }
    found.removeDuplicates();
    return found;
}

QStringList findings(QQuickItem *root, const QString &where)
{
    return englishTexts(root, where) + englishNumbers(root, where) + elidedLabels(root, where);
}

} // namespace GermanScreenCheck
