/*
 * Turns the module functions into lists, maps and strings that QML can read, with each module
 * passed across as its raw value. A call from QML first turns its string back into a module, and a
 * string that names none ends in a fallback rather than an error.
 */
#include "navigation/ModuleCatalog.h"

namespace {
QStringList rawValues(const QList<Module> &modules)
{
    QStringList raws;
    for (Module m : modules)
        raws.append(Modules::rawValue(m));
    return raws;
}
} // namespace

ModuleCatalog *ModuleCatalog::create(QQmlEngine *, QJSEngine *)
{
    static ModuleCatalog *instance = new ModuleCatalog();
    // Without this the QML engine could take ownership of the returned object and delete the
    // static instance that later calls hand out again.
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

QStringList ModuleCatalog::allModules() const { return rawValues(Modules::allCases()); }
QStringList ModuleCatalog::sidebarModules() const { return rawValues(Modules::sidebarModules()); }

QVariantList ModuleCatalog::sidebarGroups() const
{
    QVariantList groups;
    for (const Modules::SidebarGroup &g : Modules::sidebarGroups())
        groups.append(QVariantMap{{QStringLiteral("titleKey"), g.titleKey}, {QStringLiteral("modules"), rawValues(g.modules)}});
    return groups;
}

QString ModuleCatalog::title(const QString &raw) const
{
    const auto m = Modules::fromRawValue(raw);
    return m ? Modules::title(*m) : QString();
}

QString ModuleCatalog::icon(const QString &raw) const
{
    const auto m = Modules::fromRawValue(raw);
    return m ? Modules::icon(*m) : QString();
}

QColor ModuleCatalog::tint(const QString &raw, bool dark) const
{
    const auto m = Modules::fromRawValue(raw);
    return m ? Modules::tint(*m, dark) : Modules::brandAccent();
}
