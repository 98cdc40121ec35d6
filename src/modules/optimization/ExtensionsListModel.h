#pragma once

#include "modules/optimization/ExtensionScanner.h"

#include <QAbstractListModel>
#include <QQmlEngine>

// The Extensions rows for the screen, in the view model's order.
class ExtensionsListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Extensions view model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PathRole,
        NameRole,
        SizeBytesRole,
        KindRole,
        DescriptionKeyRole, // the text key of what the kind is, "" for an unknown kind
        LastRole, // the last row draws no divider under it
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ExtensionItem> &items() const { return m_items; }
    void setItems(const QList<ExtensionItem> &items);
    // Drops the rows with this id; false when there was none.
    bool removeId(const QUuid &id);

Q_SIGNALS:
    void countChanged();

private:
    QList<ExtensionItem> m_items;
};
