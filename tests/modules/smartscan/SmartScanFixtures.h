#pragma once

#include "engine/ScanModels.h"
#include "modules/smartscan/SmartScanViewModel.h"

#include <QFuture>
#include <QPromise>
#include <memory>

// An item of a category at a path, as a scan would list it.
inline ScanItem scanItem(const QString &path, ScanCategory category, qint64 size)
{
    ScanItem item;
    item.id = path;
    item.path = path;
    item.name = path.section(QLatin1Char('/'), -1);
    item.category = category;
    item.sizeBytes = size;
    item.isSafeToDelete = !category.hasWarning();
    return item;
}

// Services whose scan answers with fixed items and whose volume reads give fixed values
// (one per read, in order; the last one repeats).
struct ScriptedSmartScan
{
    QList<ScanItem> found;
    QList<std::optional<qint64>> freeReads{std::optional<qint64>(1'000'000'000)};
    int reads = 0;
    // Runs at the first volume read, which comes after a clean has fixed its targets.
    std::function<void()> onFirstRead;

    SmartScanViewModel::Services services()
    {
        SmartScanViewModel::Services s;
        s.scan = [this] { return QtFuture::makeReadyFuture(found); };
        s.homeFree = [this] {
            if (reads == 0 && onFirstRead)
                onFirstRead();
            const auto value = freeReads.value(std::min<qsizetype>(reads, freeReads.size() - 1));
            ++reads;
            return QtFuture::makeReadyFuture(value);
        };
        return s;
    }
};
