#include "modules/folders/MailPhotoListModel.h"

QVariant MailPhotoListModel::value(const MailPhotoItem &item, int row, int role) const
{
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case PathRole: return item.path;
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case SizeBytesRole: return item.sizeBytes;
    case NoteRole: return item.note;
    case KindRole: return item.kind == MailPhotoItem::Kind::cache ? QStringLiteral("cache") : QStringLiteral("attachments");
    case LastRole: return isLast(row);
    default: return {};
    }
}

QHash<int, QByteArray> MailPhotoListModel::roleNames() const
{
    return {{IdRole, "itemId"}, {PathRole, "path"},  {NameRole, "name"}, {SizeBytesRole, "sizeBytes"},
            {NoteRole, "note"}, {KindRole, "kind"}, {LastRole, "last"}};
}
