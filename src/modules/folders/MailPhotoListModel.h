#pragma once

#include "modules/folders/MailPhotoScan.h"
#include "ui/RecordListModel.h"

// The Mail & Photos rows for the screen, in the view model's order.
class MailPhotoListModel : public RecordListModel<MailPhotoItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Mail & Photos view model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PathRole,
        NameRole,
        SizeBytesRole,
        NoteRole,
        KindRole, // "cache" or "attachments"
        LastRole, // the last row draws no divider under it
    };

    using RecordListModel::RecordListModel;
    QHash<int, QByteArray> roleNames() const override;

    // A location's note in the program's language; a note the table does not know is
    // shown as it is.
    static QString noteText(const QString &note);

protected:
    QVariant value(const MailPhotoItem &item, int row, int role) const override;
};
