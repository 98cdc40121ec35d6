// Selection and grouping of the Smart Scan view model with many findings.
//
//   build/bench/bench_smartscan_selection [--items N] [--runs R]
//
// Builds N (default 50,000) items spread over the eleven categories, scans them into a
// view model (which groups them and fills its list model), then times, as the median
// of R runs (default 9): select all, a category toggle on, the same toggle off, a
// regroup (the language switching between English and German), and opening and closing
// the largest category's rows in the list model.
#include "engine/ScanModels.h"
#include "modules/smartscan/SmartScanListModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settings/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double timeMs(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Settings and defaults go to a throwaway home.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    QCoreApplication app(argc, argv);
    int count = 50000;
    int runs = 9;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--items")
            count = args[i + 1].toInt();
        if (args[i] == "--runs")
            runs = args[i + 1].toInt();
    }

    QList<ScanItem> items;
    items.reserve(count);
    const auto &categories = ScanCategory::allCases();
    for (int i = 0; i < count; ++i) {
        ScanItem item;
        const ScanCategory c = categories.at(i % categories.size());
        item.path = QStringLiteral("/home/user/.cache/%1/item-%2.bin").arg(c.rawValue()).arg(i);
        item.id = item.path;
        item.name = item.path.section('/', -1);
        item.category = c;
        item.sizeBytes = 4096 + qint64(i % 977) * 8192;
        item.isSafeToDelete = !c.hasWarning();
        items.append(item);
    }
    std::sort(items.begin(), items.end(), [](const ScanItem &a, const ScanItem &b) { return a.sizeBytes > b.sizeBytes; });

    SmartScanViewModel::Services services;
    services.scan = [&items] { return QtFuture::makeReadyFuture(items); };
    services.homeFree = [] { return QtFuture::makeReadyFuture(std::optional<qint64>()); };
    SmartScanViewModel vm(services);
    const double scanMs = timeMs([&] {
        vm.scan();
        while (vm.state() != SmartScanViewModel::State::ready)
            QCoreApplication::processEvents();
    });

    std::vector<double> selectAll, toggleOn, toggleOff, regroup, expand, collapse;
    for (int r = 0; r < runs; ++r) {
        vm.deselectAll();
        selectAll.push_back(timeMs([&] { vm.selectAll(); }));
        vm.deselectAll();
        toggleOn.push_back(timeMs([&] { vm.toggle(ScanCategory(ScanCategory::userCache)); }));
        toggleOff.push_back(timeMs([&] { vm.toggle(ScanCategory(ScanCategory::userCache)); }));
        regroup.push_back(timeMs([&] { AppSettings::shared().setLanguage(r % 2 ? "en" : "de"); }));
        expand.push_back(timeMs([&] { vm.list()->toggleExpanded("userCache"); }));
        collapse.push_back(timeMs([&] { vm.list()->toggleExpanded("userCache"); }));
    }
    std::printf("items: %d, groups: %d, runs: %d (median ms)\n", count, vm.groupCount(), runs);
    std::printf("scan into the view model: %8.2f ms\n", scanMs);
    std::printf("select all:               %8.2f ms\n", medianMs(selectAll));
    std::printf("category toggle on:       %8.2f ms\n", medianMs(toggleOn));
    std::printf("category toggle off:      %8.2f ms\n", medianMs(toggleOff));
    std::printf("regroup (language):       %8.2f ms\n", medianMs(regroup));
    std::printf("open a category's rows:   %8.2f ms\n", medianMs(expand));
    std::printf("close a category's rows:  %8.2f ms\n", medianMs(collapse));
    return 0;
}
