/*
 * Turns scan findings into plain text for an assistant and reads category names back out of its
 * reply. The summary text goes into the user message, and the system prompt asks for a closing
 * line in a fixed form. The two answer readers share one test for that line, so what is hidden
 * from the shown text and what is parsed follow the same rule. The functions keep no state between
 * calls.
 */
#include "modules/smartscan/SmartScanAssistantText.h"

#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <QStringList>

#include <algorithm>

namespace {

// A line that, trimmed and lower-cased, begins with "delete:". A line that begins
// with markup ("**DELETE:**") is not one.
bool isDeleteLine(const QString &line)
{
    return line.trimmed().toLower().startsWith(QLatin1String("delete:"));
}

} // namespace

namespace SmartScanAssistantText {

QString scanSummary(const QList<ScanItem> &items, const QList<CategoryGroup> &groups,
                    const QList<qint64> &groupTotals)
{
    if (items.isEmpty())
        return localized(QStringLiteral("smart.noScan"));
    QStringList lines;
    // The index pairs each group with its total, so groupTotals needs at least as many entries as
    // groups.
    for (int g = 0; g < groups.size(); ++g) {
        const CategoryGroup &group = groups[g];
        // One item not marked safe turns the whole group into "keep, user data".
        const bool safe = std::all_of(group.items.cbegin(), group.items.cend(),
                                      [](const ScanItem &i) { return i.isSafeToDelete; });
        lines.append(QStringLiteral("%1: %2 %3, %4 — %5")
                         .arg(group.category.name())
                         .arg(group.items.size())
                         .arg(group.items.size() == 1 ? QStringLiteral("item") : QStringLiteral("items"))
                         .arg(byteCountText(groupTotals[g]),
                              safe ? QStringLiteral("safe to clean") : QStringLiteral("keep, user data")));
    }
    return lines.join(QLatin1Char('\n'));
}

QString systemPrompt()
{
    // The 'DELETE:' marker asked for here and in userMessage must stay in step with isDeleteLine,
    // or the answer's list is neither found nor stripped.
    return QStringLiteral(
        "You analyze disk-cleanup scan results and recommend what is safe to delete. For each category you "
        "recommend, briefly explain WHY it's safe \u2014 for example: caches and logs are rebuilt automatically and "
        "never contain logins, cookies, or documents; old installers (.deb, .AppImage, disk images) are safe because the app is already installed; "
        "browser caches are safe but clearing cookies or history logs you out. Never recommend deleting Device Backups "
        "or AI & App Data, and when in doubt recommend keeping. End your answer with a line that starts with "
        "'DELETE:' followed by a comma-separated list of the EXACT category names to delete (use only the category "
        "names from the data).");
}

QString userMessage(const QString &scanSummary)
{
    return QStringLiteral("Here are my scan results:\n\n") + scanSummary
        + QStringLiteral("\n\nRecommend what's safe to remove, and end with a 'DELETE:' line listing the categories to delete.");
}

QString categoryExplanationText()
{
    QStringList lines;
    for (const ScanCategory &category : ScanCategory::allCases())
        lines.append(category.name() + QStringLiteral(": ") + category.description());
    return lines.join(QLatin1Char('\n'));
}

QString stripDeleteLines(const QString &answer)
{
    QStringList kept;
    // Drops every matching line, while deleteLineNames reads only the first.
    for (const QString &line : answer.split(QLatin1Char('\n')))
        if (!isDeleteLine(line))
            kept.append(line);
    return kept.join(QLatin1Char('\n')).trimmed();
}

QSet<QString> deleteLineNames(const QString &answer)
{
    const QStringList lines = answer.split(QLatin1Char('\n'));
    const auto found = std::find_if(lines.cbegin(), lines.cend(), isDeleteLine);
    if (found == lines.cend())
        return {};
    QString rest = *found;
    // The test ran on a lower-cased copy, so the line still has its own case here. For example,
    // "DELETE: Caches, **Logs**," becomes " Caches, Logs," after both removals and gives "caches"
    // and "logs".
    rest.remove(QStringLiteral("delete:"), Qt::CaseInsensitive);
    rest.remove(QLatin1Char('*'));
    QSet<QString> named;
    for (const QString &part : rest.split(QLatin1Char(','))) {
        const QString name = part.trimmed().toLower();
        // A trailing or doubled comma leaves an empty part, which must not become a name.
        if (!name.isEmpty())
            named.insert(name);
    }
    return named;
}

} // namespace SmartScanAssistantText
