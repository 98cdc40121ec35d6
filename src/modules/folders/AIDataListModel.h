#pragma once

#include "engine/AIData.h"

#include <QAbstractListModel>
#include <QQmlEngine>

// The AI data locations for a screen, in the view model's order.
class AIDataListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the AI data view model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PathRole,
        ShortPathRole, // the path with the home folder written as "~"
        NameRole,
        NoteRole,
        SizeBytesRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<AIDataItem> &items() const { return m_items; }
    void setItems(const QList<AIDataItem> &items);
    bool removeId(const QUuid &id);

Q_SIGNALS:
    void countChanged();

private:
    QList<AIDataItem> m_items;
};
