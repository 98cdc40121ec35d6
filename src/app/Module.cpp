/*
 * Maps modules to their raw strings and back through one constant table. Both lookups scan it row
 * by row and the full list is copied from it, so a single row makes a module known to them, and
 * row order becomes list order.
 */
#include "app/Module.h"

#include <iterator>

namespace {

struct Entry
{
    Module module;
    const char *raw;
};

constexpr Entry kModules[] = {
    {Module::home, "Home"},
    {Module::folderCleaner, "Clean Folders"},
    {Module::smartScan, "Smart Scan"},
    {Module::applications, "Applications"},
    {Module::darudOrod, "Darud Orod"},
    {Module::largeFiles, "Large & Old Files"},
    {Module::shredder, "Shredder"},
    {Module::duplicates, "Duplicates"},
    {Module::aiData, "AI Data"},
    {Module::aiScanner, "AI Scanner"},
    {Module::privacy, "Protection"},
    {Module::extensions, "Extensions"},
    {Module::optimization, "Optimization"},
    {Module::mailPhoto, "Mail & Photos"},
    {Module::assistant, "Zelvie"},
};

} // namespace

QString moduleRawValue(Module module)
{
    for (const Entry &e : kModules) {
        if (e.module == module)
            return QString::fromUtf8(e.raw);
    }
    return {};
}

std::optional<Module> moduleFromRawValue(const QString &raw)
{
    // The table is read as Latin-1 here but as UTF-8 in moduleRawValue, so raw strings must stay
    // plain ASCII for the round trip to hold.
    for (const Entry &e : kModules) {
        if (raw == QLatin1String(e.raw))
            return e.module;
    }
    return std::nullopt;
}

const QList<Module> &allModules()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const QList<Module> all = [] {
        QList<Module> list;
        for (const Entry &e : kModules)
            list.append(e.module);
        return list;
    }();
    return all;
}
