#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>
#include <QTest>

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

// The first item below a root (the root included) with this object name, visible or not.
inline QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// The item of this name exists and is visible.
inline bool shownNamed(QQuickItem *root, const QString &name)
{
    QQuickItem *item = findNamed(root, name);
    return item && item->isVisible();
}

// Clicks an item in the middle, as the pointer would.
inline void clickCentre(QQuickItem *item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}
