#pragma once

#include "modules/folders/MailPhotoScan.h"

#include <QAbstractListModel>
#include <QQmlEngine>

// The Mail & Photos rows for the screen, in the view model's order.
class MailPhotoListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Mail & Photos view model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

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

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MailPhotoItem> &items() const { return m_items; }
    void setItems(const QList<MailPhotoItem> &items);
    // Drops the rows with this id; false when there was none.
    bool removeId(const QUuid &id);

Q_SIGNALS:
    void countChanged();

private:
    QList<MailPhotoItem> m_items;
};
