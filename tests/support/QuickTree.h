#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>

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
