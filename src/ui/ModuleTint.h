#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

class QQuickItem;

// The module's accent colour, handed down the item tree: the module host writes
// `ModuleTint.color: module.tint` on the screen, and every control inside reads
// `ModuleTint.color`. An item that nobody tinted (nor any of its ancestors) reads the
// brand accent. Writing it on an inner item changes that item's subtree only.
class ModuleTintAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
    Q_PROPERTY(bool isSet READ isSet NOTIFY colorChanged)

public:
    explicit ModuleTintAttached(QObject *parent);

    QColor color() const;
    void setColor(const QColor &color);
    void resetColor();
    bool isSet() const { return m_set; }

Q_SIGNALS:
    void colorChanged();

private:
    void inheritedChanged();
    static void notifySubtree(QQuickItem *item);

    QPointer<QQuickItem> m_item;
    QColor m_color;
    bool m_set = false;
};

class ModuleTint : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ModuleTint is an attached property")
    QML_ATTACHED(ModuleTintAttached)

public:
    static ModuleTintAttached *qmlAttachedProperties(QObject *object) { return new ModuleTintAttached(object); }
    // The tint that applies to an object: the nearest tinted item on its way up, else
    // the brand accent.
    static QColor effectiveTint(QObject *object);
};
