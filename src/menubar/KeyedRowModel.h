#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariantMap>

// A list model of rows given as maps of named values, one row per key (the "key"
// value). setRows() changes the model in place: rows that went are removed, new ones
// inserted where they belong and the others updated with dataChanged for the values
// that changed, so a view's delegates live on from one update to the next.
class KeyedRowModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountValue NOTIFY countChanged)

public:
    // `roles`: the names of the values a row has besides "key".
    explicit KeyedRowModel(const QList<QByteArray> &roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<QVariantMap> &rows);
    const QList<QVariantMap> &rows() const { return m_rows; }
    // A value of a row by key; invalid for an unknown key or name.
    QVariant value(const QString &key, const QByteArray &role) const;
    int rowCountValue() const { return int(m_rows.size()); }

Q_SIGNALS:
    void countChanged();

private:
    static QString keyOf(const QVariantMap &row);
    int roleOf(const QByteArray &name) const;

    QHash<int, QByteArray> m_roleNames;
    QList<QVariantMap> m_rows;
};
