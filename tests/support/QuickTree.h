#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>
#include <QStringList>

// Looking into a loaded screen: every item below a root, and the visible ones that carry
// an object name (rows made by a Repeater share one name).
inline void visualTree(QQuickItem *item, QList<QQuickItem *> &out)
{
    out << item;
    for (QQuickItem *child : item->childItems())
        visualTree(child, out);
}

inline QList<QQuickItem *> visibleNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> all, out;
    visualTree(root, all);
    for (QQuickItem *item : std::as_const(all))
        if (item->objectName() == name && item->isVisible())
            out << item;
    return out;
}

// Every item of that name, shown or not (list delegates included).
inline QList<QQuickItem *> allNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> all, out;
    visualTree(root, all);
    for (QQuickItem *item : std::as_const(all))
        if (item->objectName() == name)
            out << item;
    return out;
}

// The "text" of each item.
inline QStringList textsOf(const QList<QQuickItem *> &items)
{
    QStringList texts;
    for (QQuickItem *item : items)
        texts << item->property("text").toString();
    return texts;
}

// The texts shown anywhere below a root (list rows included).
inline QStringList shownTexts(QQuickItem *root)
{
    QList<QQuickItem *> all;
    visualTree(root, all);
    QStringList out;
    for (QQuickItem *item : std::as_const(all))
        if (item->isVisible() && item->metaObject()->indexOfProperty("text") >= 0)
            out << item->property("text").toString();
    return out;
}
