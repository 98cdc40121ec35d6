#include "modules/smartscan/SmartScanCleanRun.h"

#include "engine/RemovalService.h"
#include "engine/ShredProgress.h"
#include "engine/Shredder.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

// The free space past which the volume is said to lag behind what was removed.
constexpr qint64 delayMarginBytes = 200'000'000;

// Nothing lies at `path` any more (nor at a folder on its way). A link counts as there.
bool pathIsGone(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

} // namespace

SmartScanCleanRun::Removal SmartScanCleanRun::remove(const ScanItem &item, CleanMode mode, const QString &label,
                                                     const std::shared_ptr<ShredProgress> &progress)
{
    // The removal road, item by item: the plan judges the item as it lies now (protected,
    // gone), what already lies in a Trash is deleted for good with its record there, and
    // the shred reports its progress. The scan measured the item: the plan does not.
    RemovalPlan::Options options;
    options.measure = false;
    if (mode == CleanMode::shred)
        options.mode = RemovalPlan::Mode::shred;
    else if (mode == CleanMode::permanent || item.category == ScanCategory::trash)
        options.mode = RemovalPlan::Mode::deleteForGood;
    RemovalService::Actors actors;
    actors.shred = [&progress](const QString &path) {
        const ShredResult shredded = secureShred(path, progress.get());
        return shredded.ok() ? LocalizedText() : shredded.error->description();
    };
    const RemovalService::Result result =
        RemovalService::carryOut(RemovalPlan::make(QList<RemovalPlan::Item>{{item.path, item.name}}, options), label, actors);
    if (result.removed() > 0)
        return Removal::removed;
    // An item inside a folder removed before it went with that folder.
    return pathIsGone(item.path) ? Removal::gone : Removal::failed;
}

void SmartScanCleanRun::account(const ScanItem &item, Removal result)
{
    if (result == Removal::removed) {
        freed += item.sizeBytes;
        removed += 1;
        if (item.category == ScanCategory::trash && countedInTrash.contains(QDir::cleanPath(item.path))) {
            countedBytes += item.sizeBytes;
            countedItems += 1;
        }
        removedIds.insert(item.id);
        // What lay in the Trash already was deleted, not moved.
        if (mode == CleanMode::trash && item.category == ScanCategory::trash) {
            purgedBytes += item.sizeBytes;
            purgedCount += 1;
        }
    } else if (result == Removal::gone) {
        // Its bytes were counted with the folder that held it.
        goneIds.insert(item.id);
    } else {
        failed += 1;
    }
}

QList<LocalizedText> SmartScanCleanRun::summarySentences(qint64 freed, int removed, int failed,
                                                         std::optional<qint64> freeBefore, std::optional<qint64> freeAfter)
{
    QList<LocalizedText> sentences;
    sentences.append(LocalizedText(QStringLiteral("smart.summary.removed"), {LocalizedText::bytesArgument(freed), removed}));
    // Without both readings of the volume nothing can be said about the free space.
    const bool known = freeBefore && freeAfter;
    const qint64 gain = known ? *freeAfter - *freeBefore : 0;
    if (known)
        sentences.append(LocalizedText(QStringLiteral("smart.summary.free"),
                                       {LocalizedText::bytesArgument(std::max<qint64>(gain, 0))}));
    if (failed >= 1)
        sentences.append(LocalizedText(QStringLiteral("smart.summary.skipped"), {failed}));
    if (known && std::max<qint64>(gain, 0) + delayMarginBytes < freed)
        sentences.append(LocalizedText(QStringLiteral("smart.summary.delay")));
    return sentences;
}

QString SmartScanCleanRun::summaryNote(qint64 freed, int removed, int failed, std::optional<qint64> freeBefore,
                                       std::optional<qint64> freeAfter)
{
    QStringList texts;
    for (const LocalizedText &sentence : summarySentences(freed, removed, failed, freeBefore, freeAfter))
        texts.append(sentence.text());
    return texts.join(QLatin1Char(' '));
}
