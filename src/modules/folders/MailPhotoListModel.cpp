/*
 * Turns one Mail & Photos item into the values a view asks for by role. Notes stay in English in
 * the items and are translated only when a row is read.
 */
#include "modules/folders/MailPhotoListModel.h"

#include "settings/Localization.h"

#include <QHash>

QString MailPhotoListModel::noteText(const QString &note)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("Safe \u2014 rebuilds automatically"), QStringLiteral("mail.note.rebuilds")},
        {QStringLiteral("Stored by Mail \u2014 removing these can break old emails"), QStringLiteral("mail.note.stored")},
        {QStringLiteral("Attachments saved from Mail"), QStringLiteral("mail.note.saved")},
    };
    const auto it = keys.constFind(note);
    return it == keys.constEnd() ? note : localized(*it);
}

QVariant MailPhotoListModel::value(const MailPhotoItem &item, int row, int role) const
{
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case PathRole: return item.path;
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case SizeBytesRole: return item.sizeBytes;
    case NoteRole: return noteText(item.note);
    case KindRole: return item.kind == MailPhotoItem::Kind::cache ? QStringLiteral("cache") : QStringLiteral("attachments");
    // Depends on the row's position, not on the item.
    case LastRole: return isLast(row);
    default: return {};
    }
}

QHash<int, QByteArray> MailPhotoListModel::roleNames() const
{
    return {{IdRole, "itemId"}, {PathRole, "path"},  {NameRole, "name"}, {SizeBytesRole, "sizeBytes"},
            {NoteRole, "note"}, {KindRole, "kind"}, {LastRole, "last"}};
}
