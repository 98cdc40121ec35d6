/*
 * A tint is looked up when it is read, by walking up the parent items, so nothing inherited is
 * stored. A change therefore has to be announced: setting, resetting or reparenting emits on the
 * item and then walks its subtree.
 */
#include "ui/ModuleTint.h"

#include "ui/Theme.h"

#include <QQuickItem>

namespace {
ModuleTintAttached *attachedOf(QObject *object, bool create)
{
    // With `create` false an item that never used the attached property yields null, so the walks
    // create no objects.
    return qobject_cast<ModuleTintAttached *>(qmlAttachedPropertiesObject<ModuleTint>(object, create));
}
} // namespace

ModuleTintAttached::ModuleTintAttached(QObject *parent) : QObject(parent), m_item(qobject_cast<QQuickItem *>(parent))
{
    if (m_item)
        connect(m_item, &QQuickItem::parentChanged, this, &ModuleTintAttached::inheritedChanged);
}

QColor ModuleTintAttached::color() const
{
    if (m_set)
        return m_color;
    return ModuleTint::effectiveTint(m_item ? m_item->parentItem() : nullptr);
}

void ModuleTintAttached::setColor(const QColor &color)
{
    // Without the `m_set` test, a first explicit colour equal to the stored one would be ignored
    // and the item would go on inheriting.
    if (m_set && color == m_color)
        return;
    m_color = color;
    m_set = true;
    Q_EMIT colorChanged();
    if (m_item)
        notifySubtree(m_item);
}

void ModuleTintAttached::resetColor()
{
    if (!m_set)
        return;
    m_set = false;
    Q_EMIT colorChanged();
    if (m_item)
        notifySubtree(m_item);
}

void ModuleTintAttached::inheritedChanged()
{
    if (!m_set)
        Q_EMIT colorChanged();
    if (m_item)
        notifySubtree(m_item);
}

// Tells the readers below an item that what they inherit may have changed. A subtree
// under an item that sets its own tint is not affected.
void ModuleTintAttached::notifySubtree(QQuickItem *item)
{
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        ModuleTintAttached *a = attachedOf(child, false);
        if (a && a->m_set)
            continue;
        if (a)
            Q_EMIT a->colorChanged();
        // Goes on below items without an attached object too, since a reader may sit deeper.
        notifySubtree(child);
    }
}

QColor ModuleTint::effectiveTint(QObject *object)
{
    auto *item = qobject_cast<QQuickItem *>(object);
    for (; item; item = item->parentItem()) {
        ModuleTintAttached *a = attachedOf(item, false);
        if (a && a->isSet())
            return a->color();
    }
    return Theme::brandAccent();
}
