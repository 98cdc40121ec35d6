/*
 * Turns groups of exact duplicates into plain text for the assistant. Both builders walk the
 * groups in the order given, stop at a limit set by the view model, and return empty text for an
 * empty list. The summary gives a line per group, the attribution context a block with the
 * members' paths, which the fixed system prompt tells the assistant how to judge.
 */
#include "modules/diskspace/duplicates/DuplicateAssistantText.h"

#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "platform/Folders.h"
#include "settings/ByteCount.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace {

// Zero is spelled out here instead of being left to the shared formatter.
QString sizeText(qint64 bytes)
{
    return bytes == 0 ? QStringLiteral("0 KB") : byteCountText(bytes);
}

} // namespace

namespace DuplicateAssistantText {

QString summary(const QList<DuplicateGroup> &groups)
{
    QStringList lines;
    for (qsizetype i = 0; i < std::min<qsizetype>(groups.size(), DuplicateFinderViewModel::summaryGroups); ++i) {
        const DuplicateGroup &g = groups[i];
        // A group without files has no first name to take, and first() on an empty list is not
        // allowed.
        const QString name = g.files.isEmpty() ? QStringLiteral("unknown") : g.files.first().name;
        lines << QString::number(g.files.size()) + QStringLiteral(" copies (") + sizeText(g.sizeBytes)
                     + QStringLiteral(" each) \u2014 ") + name;
    }
    return lines.join(QLatin1Char('\n'));
}

QString homeRelative(const QString &path) { return Folders::homeRelative(path); }

QString attributionContext(const QList<DuplicateGroup> &groups)
{
    QStringList blocks;
    for (qsizetype i = 0; i < std::min<qsizetype>(groups.size(), DuplicateFinderViewModel::attributionGroups); ++i) {
        const DuplicateGroup &g = groups[i];
        const QString name = g.files.isEmpty() ? QStringLiteral("unknown") : g.files.first().name;
        QStringList paths;
        // Only the number of groups is limited, not the paths within one, so a group of many
        // copies makes a long block.
        for (const auto &f : g.files)
            paths << homeRelative(f.path);
        blocks << QString::number(g.files.size()) + QStringLiteral(" copies of \"") + name + QStringLiteral("\" (")
                      + sizeText(g.sizeBytes) + QStringLiteral(" each):\n    ") + paths.join(QStringLiteral("\n    "));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString attributionSystemPrompt()
{
    return QStringLiteral(
        "You identify which application or project most likely created each group of duplicate files on "
        "the computer, based on file names, extensions, and directory paths. For each group, name the most "
        "likely source app or project and explain why in one sentence, then say whether the extra copies are "
        "safe to remove or should be kept. Be conservative: never suggest deleting a file's only remaining "
        "copy, personal documents, or system files.");
}

} // namespace DuplicateAssistantText
