#pragma once

#include "modules/optimization/ExtensionScanner.h"
#include "ui/RecordListModel.h"

// The Extensions rows for the screen, in the view model's order.
class ExtensionsListModel : public RecordListModel<ExtensionItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Extensions view model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PathRole,
        NameRole,
        SizeBytesRole,
        KindRole,
        DescriptionKeyRole, // the text key of what the kind is, "" for an unknown kind
        KindTitleKeyRole,   // the text key of the kind's name, "" for an unknown kind
        LastRole,           // the last row draws no divider under it
    };

    using RecordListModel::RecordListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant value(const ExtensionItem &item, int row, int role) const override;
};
