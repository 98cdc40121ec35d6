#pragma once

// Sets a property's field of a painted item: when the value really changes, the item
// tells its `changed()` listeners and schedules a repaint; an equal value does nothing.
template <class Item, class T>
void assignAndRepaint(Item *item, T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT item->changed();
    item->update();
}
