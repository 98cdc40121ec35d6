#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QUuid>

// What QML sees of every flat list of found things: its rows and their number.
class RecordListModelBase : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

Q_SIGNALS:
    void countChanged();
};

// A screen's list of records, each with a unique `id`, in the order the scan gave them.
// A subclass says only which roles a record shows (roleNames() and value()).
template <class Record>
class RecordListModel : public RecordListModelBase
{
public:
    using RecordListModelBase::RecordListModelBase;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return value(m_items.at(index.row()), index.row(), role);
    }

    const QList<Record> &items() const { return m_items; }

    void setItems(const QList<Record> &items)
    {
        beginResetModel();
        m_items = items;
        endResetModel();
        emit countChanged();
    }

    // The record with this id (its text form), or null.
    const Record *find(const QString &id) const
    {
        const QUuid uuid = QUuid::fromString(id);
        for (const Record &record : m_items)
            if (record.id == uuid)
                return &record;
        return nullptr;
    }

    // Drops every row with this id; false when there was none.
    bool removeId(const QUuid &id)
    {
        bool removed = false;
        for (int row = int(m_items.size()) - 1; row >= 0; --row) {
            if (m_items.at(row).id != id)
                continue;
            beginRemoveRows({}, row, row);
            m_items.removeAt(row);
            endRemoveRows();
            removed = true;
        }
        if (!removed)
            return false;
        // The new last row may draw differently (no divider under it).
        if (!m_items.isEmpty()) {
            const QModelIndex last = index(int(m_items.size()) - 1);
            emit dataChanged(last, last);
        }
        emit countChanged();
        return true;
    }

protected:
    bool isLast(int row) const { return row == m_items.size() - 1; }
    virtual QVariant value(const Record &record, int row, int role) const = 0;

private:
    QList<Record> m_items;
};
