/*
 * Serves an ExtensionItem's fields by role, with the description and title keys worked out from
 * the kind when they are read and the last-row flag taken from the row number, not from the item.
 */
#include "modules/optimization/ExtensionsListModel.h"

QVariant ExtensionsListModel::value(const ExtensionItem &item, int row, int role) const
{
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case PathRole: return item.path;
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case SizeBytesRole: return item.sizeBytes;
    case KindRole: return item.kind;
    case DescriptionKeyRole: return extensionKindDescriptionKey(item.kind);
    case KindTitleKeyRole: return extensionKindTitleKey(item.kind);
    case LastRole: return isLast(row);
    default: return {};
    }
}

QHash<int, QByteArray> ExtensionsListModel::roleNames() const
{
    // Qt::DisplayRole has no name here, so QML reads that same text as "name".
    return {{IdRole, "itemId"}, {PathRole, "path"}, {NameRole, "name"}, {SizeBytesRole, "sizeBytes"},
            {KindRole, "kind"}, {DescriptionKeyRole, "descriptionKey"},
            {KindTitleKeyRole, "kindTitleKey"}, {LastRole, "last"}};
}
