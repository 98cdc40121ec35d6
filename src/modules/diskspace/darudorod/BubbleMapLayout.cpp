/*
 * Turns QML entry items into disk entries, has them placed, and wraps the resulting circles as
 * maps for QML. The items are kept by id meanwhile, so a circle hands back the item it came from;
 * entries sharing an id would all get the last one.
 */
#include "modules/diskspace/darudorod/BubbleMapLayout.h"

#include "modules/diskspace/darudorod/BubbleMapView.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "platform/UserDefaults.h"
#include "settings/DemoMode.h"

#include <QHash>

QVariantList BubbleMapLayout::layout(const QVariantList &entries, double centerRadius, double width,
                                     double height) const
{
    QList<DiskEntry> list;
    QHash<QString, QVariantMap> items;
    list.reserve(entries.size());
    for (const QVariant &v : entries) {
        const QVariantMap item = v.toMap();
        const DiskEntry e = DarudOrodViewModel::entryFromItem(item);
        items.insert(e.id, item);
        list.append(e);
    }
    const bool demo = DemoMode::isOn();
    QVariantList out;
    for (const BubbleMapView::Bubble &b : BubbleMapView::layout(list, centerRadius, QSizeF(width, height))) {
        // The list is still empty while the first map is built, so only that circle can be
        // highlighted.
        out.append(QVariantMap{
            {"id", b.id},
            {"x", b.position.x()},
            {"y", b.position.y()},
            {"radius", b.radius},
            {"highlight", demo && out.isEmpty()},
            {"entry", items.value(b.id)},
        });
    }
    return out;
}
