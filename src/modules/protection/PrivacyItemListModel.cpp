#include "modules/protection/PrivacyItemListModel.h"

bool PrivacyItemListModel::isWarning(const QString &note)
{
    return note.startsWith(QStringLiteral("\u26A0\uFE0F"));
}

QVariant PrivacyItemListModel::value(const PrivacyItem &item, int row, int role) const
{
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case PathRole: return item.path;
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case SizeBytesRole: return item.sizeBytes;
    case NoteRole: return item.note;
    case WarningRole: return isWarning(item.note);
    case LastRole: return isLast(row);
    default: return {};
    }
}

QHash<int, QByteArray> PrivacyItemListModel::roleNames() const
{
    return {{IdRole, "itemId"}, {PathRole, "path"},       {NameRole, "name"}, {SizeBytesRole, "sizeBytes"},
            {NoteRole, "note"}, {WarningRole, "warning"}, {LastRole, "last"}};
}
