#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The fifteen screens of the main window: the home dashboard and fourteen modules.
// The order of the cases is the catalogue's order everywhere.
enum class Module {
    home,
    folderCleaner,
    smartScan,
    applications,
    darudOrod,
    largeFiles,
    shredder,
    duplicates,
    aiData,
    aiScanner,
    privacy,
    extensions,
    optimization,
    mailPhoto,
    assistant,
};

namespace Modules {

// The stable identifier ("Smart Scan", "Large & Old Files", "Zelvie" …).
QString rawValue(Module module);
// Exact, case-sensitive match of a raw value; anything else is no module.
std::optional<Module> fromRawValue(const QString &raw);
const QList<Module> &allCases();

// The display title in the current language; the assistant's is always "Zelvie".
QString title(Module module);
QString titleKey(Module module);
// The symbol name of the module.
QString icon(Module module);
// The module's accent colour for a light or a dark appearance.
QColor tint(Module module, bool dark);
// The shared brand accent.
QColor brandAccent();

struct SidebarGroup
{
    QString titleKey;
    QList<Module> modules;
};
// The sidebar's five groups in order; home and aiData are in none.
const QList<SidebarGroup> &sidebarGroups();
// The grouped modules in order, cut to the first nine (the Ctrl+1…Ctrl+9 list).
const QList<Module> &sidebarModules();

} // namespace Modules

inline size_t qHash(Module module, size_t seed = 0) { return qHash(Modules::rawValue(module), seed); }
