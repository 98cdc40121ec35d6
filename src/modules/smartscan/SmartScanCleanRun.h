#pragma once

#include "engine/ScanModels.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settings/LocalizedText.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class ShredProgress;

// One clean of the Smart Scan screen: the selected items it goes through one after
// another, what each removal came to, and the figures its summary and the statistics
// are made of. Lives on the main thread; each removal runs on a worker thread.
struct SmartScanCleanRun
{
    using CleanMode = SmartScanViewModel::CleanMode;

    // What became of one item.
    enum class Removal { removed, failed, gone };

    CleanMode mode = CleanMode::trash;
    QList<ScanItem> targets;
    std::optional<qint64> freeBefore;
    qint64 freed = 0;
    int removed = 0;
    int failed = 0;
    qint64 purgedBytes = 0;
    int purgedCount = 0;
    int index = 0;
    QSet<QString> removedIds;
    QSet<QString> goneIds; // failed, and the path no longer exists
    // Trash items whose bytes the statistics counted when a clean moved them there, and
    // what of this run's figures they make: it is not counted again.
    QSet<QString> countedInTrash;
    qint64 countedBytes = 0;
    int countedItems = 0;
    QString label;
    std::shared_ptr<ShredProgress> progress;

    // Removes one item as the mode says, judging it again as it lies now. Worker thread.
    static Removal remove(const ScanItem &item, CleanMode mode, const QString &label,
                          const std::shared_ptr<ShredProgress> &progress);
    // Adds what became of `item` to the run's figures.
    void account(const ScanItem &item, Removal result);

    // The sentences of the summary note of a finished clean, kept as keys and figures so
    // the note reads in the language of the moment it is shown. `freeBefore`/`freeAfter`
    // are absent when the home volume could not be read.
    static QList<LocalizedText> summarySentences(qint64 freed, int removed, int failed, std::optional<qint64> freeBefore,
                                                 std::optional<qint64> freeAfter);
    // The note itself, in the current language.
    static QString summaryNote(qint64 freed, int removed, int failed, std::optional<qint64> freeBefore,
                               std::optional<qint64> freeAfter);
};
