#include "settingsui/DemoData.h"

namespace {

OptimizationItem demoItem(const char *name, const char *detail, std::optional<bool> enabled = std::nullopt)
{
    OptimizationItem item;
    item.name = QString::fromUtf8(name);
    item.detail = QString::fromUtf8(detail);
    item.enabled = enabled;
    return item;
}

} // namespace

QList<QList<OptimizationItem>> demoOptimizationItems()
{
    return {
        {
            demoItem("Nimbus Sync Agent", "Runs at login · 14 MB"),
            demoItem("PixelForge Helper", "Runs at login · 6 MB"),
            demoItem("Aurora Update Agent", "Weekly check · 9 MB"),
        },
        {
            demoItem("Photo Indexer", "48% CPU · 1.2 GB"),
            demoItem("Cloud Sync", "22% CPU · 640 MB"),
            demoItem("Backup Daemon", "11% CPU · 210 MB"),
        },
        {
            demoItem("Nimbus Notes", "Opens at login", true),
            demoItem("Orbit Mail", "Opens at login", true),
            demoItem("Aurora Player", "Opens at login", false),
        },
        {
            demoItem("Orbit Updater", "Background item", true),
            demoItem("Mosaic Helper", "Background item", true),
        },
    };
}
