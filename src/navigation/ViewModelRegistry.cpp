/*
 * Keeps one table from module to factory function, which registration fills and create() consults
 * to build a new object on each successful call.
 */
#include "navigation/ViewModelRegistry.h"

#include <QHash>

namespace {

QHash<Module, ViewModelRegistry::Factory> &factories()
{
    static QHash<Module, ViewModelRegistry::Factory> table;
    return table;
}

} // namespace

namespace ViewModelRegistry {

void registerFactory(Module module, Factory factory)
{
    factories().insert(module, std::move(factory));
}

bool hasFactory(Module module)
{
    return factories().contains(module);
}

QObject *create(Module module, QObject *parent)
{
    const auto factory = factories().constFind(module);
    // Calling an empty std::function throws, so a module registered with one gets null, like a
    // module with no entry.
    if (factory == factories().constEnd() || !*factory)
        return nullptr;
    return (*factory)(parent);
}

void clear()
{
    factories().clear();
}

} // namespace ViewModelRegistry
