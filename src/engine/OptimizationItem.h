#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

// One row of the Optimization lists (built by its scanner and by the demo data): a user unit, an autostart entry, a background
// service or a busy process.
class OptimizationItem
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString detail MEMBER detail)
    Q_PROPERTY(QVariant path READ pathValue)
    Q_PROPERTY(QVariant enabled READ enabledValue)
public:
    QUuid id = QUuid::createUuid(); // new for every item built, so a rescan gives new ids
    QString name;
    QString detail;
    std::optional<QString> path;  // the file behind the item, when there is one
    std::optional<bool> enabled;  // the state dot: on, off, or none

    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    QVariant pathValue() const { return path ? QVariant(*path) : QVariant(); }
    QVariant enabledValue() const { return enabled ? QVariant(*enabled) : QVariant(); }
};
Q_DECLARE_METATYPE(OptimizationItem)
