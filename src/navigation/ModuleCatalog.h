#pragma once

#include "navigation/Module.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

// The module catalogue as the screens see it; modules are named by raw value.
class ModuleCatalog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList allModules READ allModules CONSTANT)
    Q_PROPERTY(QStringList sidebarModules READ sidebarModules CONSTANT)
    // [{titleKey, modules: [raw…]}] in order
    Q_PROPERTY(QVariantList sidebarGroups READ sidebarGroups CONSTANT)
    Q_PROPERTY(QColor brandAccent READ brandAccent CONSTANT)

public:
    static ModuleCatalog *create(QQmlEngine *, QJSEngine *);

    QStringList allModules() const;
    QStringList sidebarModules() const;
    QVariantList sidebarGroups() const;
    QColor brandAccent() const { return Modules::brandAccent(); }

    Q_INVOKABLE bool isModule(const QString &raw) const { return Modules::fromRawValue(raw).has_value(); }
    // Unknown raw values give empty texts and the brand accent.
    Q_INVOKABLE QString title(const QString &raw) const;
    Q_INVOKABLE QString icon(const QString &raw) const;
    Q_INVOKABLE QColor tint(const QString &raw, bool dark = true) const;

private:
    ModuleCatalog() = default;
};
