#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QQuickWindow>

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
// The first item below a root (the root included) with this object name, visible or not.
inline QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// The item of this name below an object: its object children first, then the item tree
// (a repeater's rows are items without an object parent); a window is searched from its
// content item.
inline QQuickItem *namedChild(QObject *root, const char *name)
{
    const QString wanted = QString::fromLatin1(name);
    if (auto *found = root->findChild<QQuickItem *>(wanted))
        return found;
    if (auto *window = qobject_cast<QQuickWindow *>(root))
        return findNamed(window->contentItem(), wanted);
    return findNamed(qobject_cast<QQuickItem *>(root), wanted);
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
