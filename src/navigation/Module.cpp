/*
 * Describes the program's modules from one constant table: raw name, icon name and a tint for
 * light and dark appearance. Lookups by module index the table directly, while lookups by name
 * search it. The raw name also forms the translation key, and the sidebar lists are built
 * separately from a fixed grouping.
 */
#include "navigation/Module.h"

#include "settings/Localization.h"

namespace {

struct Entry
{
    Module module;
    const char *raw;
    const char *icon;
    QRgb light;
    QRgb dark;
};

// Each channel is the fraction times 255, rounded: 0.7 gives 178.5, hence 179.
constexpr QRgb accent = qRgb(0, 179, 255); // sRGB 0, 0.7, 1.0
constexpr QRgb shredderRed = qRgb(255, 56, 56); // sRGB 1.0, 0.22, 0.22
// The standard named hues, for a light and for a dark appearance.
constexpr QRgb mint[2] = {qRgb(0, 199, 190), qRgb(99, 230, 226)};
constexpr QRgb orange[2] = {qRgb(255, 149, 0), qRgb(255, 159, 10)};
constexpr QRgb blue[2] = {qRgb(0, 122, 255), qRgb(10, 132, 255)};
constexpr QRgb teal[2] = {qRgb(48, 176, 199), qRgb(64, 200, 224)};
constexpr QRgb purple[2] = {qRgb(175, 82, 222), qRgb(191, 90, 242)};
constexpr QRgb indigo[2] = {qRgb(88, 86, 214), qRgb(94, 92, 230)};
constexpr QRgb cyan[2] = {qRgb(50, 173, 230), qRgb(100, 210, 255)};
constexpr QRgb green[2] = {qRgb(52, 199, 89), qRgb(48, 209, 88)};

// Row order matters: entry() uses the enumerator's number as the index, so each row must stand at
// the position of its own module, and a new module needs a row at the matching place. Changing a
// raw name also changes what fromRawValue() accepts and the key that titleKey() builds.
const Entry entries[] = {
    {Module::home, "Home", "house.fill", accent, accent},
    {Module::folderCleaner, "Clean Folders", "folder.badge.minus", mint[0], mint[1]},
    {Module::smartScan, "Smart Scan", "scope", accent, accent},
    {Module::applications, "Applications", "app.badge", orange[0], orange[1]},
    {Module::darudOrod, "Darud Orod", "viewfinder.circle", blue[0], blue[1]},
    {Module::largeFiles, "Large & Old Files", "hourglass", teal[0], teal[1]},
    {Module::shredder, "Shredder", "flame.fill", shredderRed, shredderRed},
    {Module::duplicates, "Duplicates", "doc.on.doc", purple[0], purple[1]},
    {Module::aiData, "AI Data", "brain", indigo[0], indigo[1]},
    {Module::aiScanner, "AI Scanner", "sparkles.rectangle.stack", indigo[0], indigo[1]},
    {Module::privacy, "Protection", "lock.shield", blue[0], blue[1]},
    {Module::extensions, "Extensions", "puzzlepiece.extension", mint[0], mint[1]},
    {Module::optimization, "Optimization", "speedometer", orange[0], orange[1]},
    {Module::mailPhoto, "Mail & Photos", "photo.stack", cyan[0], cyan[1]},
    {Module::assistant, "Zelvie", "bubble.left.and.bubble.right", green[0], green[1]},
};

const Entry &entry(Module module) { return entries[int(module)]; }

} // namespace

namespace Modules {

QString rawValue(Module module) { return QString::fromUtf8(entry(module).raw); }

// Compares exactly, including case: "Smart Scan" gives Module::smartScan, "smart scan" gives
// nothing. The result comes from the row's module field, not from its position.
std::optional<Module> fromRawValue(const QString &raw)
{
    for (const Entry &e : entries)
        if (raw == QString::fromUtf8(e.raw))
            return e.module;
    return std::nullopt;
}

const QList<Module> &allCases()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QList<Module> cases = [] {
        QList<Module> list;
        for (const Entry &e : entries)
            list.append(e.module);
        return list;
    }();
    return cases;
}

QString titleKey(Module module) { return QStringLiteral("module.") + rawValue(module); }

QString title(Module module)
{
    // The assistant's name is shown as it stands in every language, so its title key is never
    // looked up here.
    if (module == Module::assistant)
        return rawValue(module);
    return localized(titleKey(module));
}

QString icon(Module module) { return QString::fromLatin1(entry(module).icon); }

QColor tint(Module module, bool dark) { return QColor(dark ? entry(module).dark : entry(module).light); }

QColor brandAccent() { return QColor(accent); }

// The order here is the order sidebarModules() flattens. Module::home and Module::aiData belong to
// no group, so code that must reach every module should use allCases() instead.
const QList<SidebarGroup> &sidebarGroups()
{
    static const QList<SidebarGroup> groups{
        {QStringLiteral("sidebar.group.clean"),
         {Module::folderCleaner, Module::smartScan, Module::darudOrod, Module::largeFiles, Module::duplicates,
          Module::aiScanner}},
        {QStringLiteral("sidebar.group.protect"), {Module::privacy, Module::extensions}},
        {QStringLiteral("sidebar.group.optimize"), {Module::optimization, Module::mailPhoto}},
        {QStringLiteral("sidebar.group.apps"), {Module::applications, Module::shredder}},
        {QStringLiteral("sidebar.group.assistant"), {Module::assistant}},
    };
    return groups;
}

const QList<Module> &sidebarModules()
{
    static const QList<Module> modules = [] {
        QList<Module> list;
        for (const SidebarGroup &group : sidebarGroups())
            list.append(group.modules);
        // Keeps the first nine across group borders: six from the first group, two from the
        // second, then Module::optimization. Moving a module or a group therefore changes which
        // ones are included.
        return list.mid(0, 9);
    }();
    return modules;
}

} // namespace Modules
