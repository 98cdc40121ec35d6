#pragma once

#include "engine/AIData.h"
#include "ui/RecordListModel.h"

// The AI data locations for a screen, in the view model's order.
class AIDataListModel : public RecordListModel<AIDataItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the AI data view model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PathRole,
        ShortPathRole, // the path with the home folder written as "~"
        NameRole,
        NoteRole,
        SizeBytesRole,
    };

    using RecordListModel::RecordListModel;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant value(const AIDataItem &item, int row, int role) const override;
};
