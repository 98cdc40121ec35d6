#pragma once

#include "modules/protection/QuarantineStore.h"
#include "ui/RecordListModel.h"

// The quarantined items as the manifest lists them.
class QuarantineListModel : public RecordListModel<QuarantineItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Protection view model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        DetailRole, // family · date and time · size
        LastRole,
    };

    using RecordListModel::RecordListModel;
    QHash<int, QByteArray> roleNames() const override;

    // "<family> · <abbreviated date>, <short time> · <size>" ("0 KB" for nothing).
    static QString detailLine(const QuarantineItem &item);

protected:
    QVariant value(const QuarantineItem &item, int row, int role) const override;
};
