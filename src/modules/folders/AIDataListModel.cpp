/*
 * Answers a view's request for one field of a location and gives the roles the names QML delegates
 * use. The short path and the note are worked out at each request, so the items keep their raw
 * text.
 */
#include "modules/folders/AIDataListModel.h"

#include "modules/folders/AIDataViewModel.h"

QVariant AIDataListModel::value(const AIDataItem &item, int, int role) const
{
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case PathRole: return item.path;
    case ShortPathRole: return AIDataViewModel::abbreviatedPath(item.path);
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case NoteRole: return AIDataViewModel::noteText(item.note);
    case SizeBytesRole: return item.sizeBytes;
    default: return {};
    }
}

QHash<int, QByteArray> AIDataListModel::roleNames() const
{
    return {{IdRole, "itemId"}, {PathRole, "path"}, {ShortPathRole, "shortPath"},
            {NameRole, "name"},  {NoteRole, "note"}, {SizeBytesRole, "sizeBytes"}};
}
