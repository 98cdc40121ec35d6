#pragma once

#include <QList>
#include <QString>
#include <optional>

// The fifteen screens of the main window: the home dashboard and fourteen modules,
// in their one fixed order. A module is known by its raw value everywhere (requests,
// text keys), so a raw value never changes without its text key.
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

// "Home", "Clean Folders", ... "Zelvie".
QString moduleRawValue(Module module);
// The module whose raw value is exactly `raw` (case-sensitive); nothing otherwise.
std::optional<Module> moduleFromRawValue(const QString &raw);
// All fifteen modules in declaration order.
const QList<Module> &allModules();
