#pragma once

#include "engine/ScanModels.h"
#include "ui/RecordListModel.h"

#include <QSet>
#include <QSortFilterProxyModel>
#include <functional>

// The Large & Old Files results in the scanner's order (largest first), with each row's
// tick and whether its move to the Trash is under way.
class LargeFilesListModel : public RecordListModel<FoundFile>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Large & Old Files view model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PathRole,
        NameRole,
        SizeBytesRole,
        ModifiedRole,   // the date, or nothing for an undated file
        SelectedRole,   // ticked
        MovingRole,     // its move to the Trash runs
        OrderRole,      // never changes: what the sorted list orders and filters by
    };

    using RecordListModel::RecordListModel;
    QHash<int, QByteArray> roleNames() const override;

    const QSet<QUuid> &selection() const { return m_selection; }
    // Replaces the ticks; the rows whose tick changed say so.
    void setSelection(const QSet<QUuid> &selection);
    // The paths whose move runs.
    void setMoving(const QSet<QString> &paths);

protected:
    QVariant value(const FoundFile &file, int row, int role) const override;

private:
    void changed(const std::function<bool(const FoundFile &)> &affected, int role);

    QSet<QUuid> m_selection;
    QSet<QString> m_moving;
};

// The rows the screen shows: the results that pass a filter, in an order, both given by
// the view model. Equal rows keep the results' order.
class LargeFilesSortedModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Large & Old Files view model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using Accepts = std::function<bool(const FoundFile &)>;
    using Before = std::function<bool(const FoundFile &, const FoundFile &)>;

    LargeFilesSortedModel(LargeFilesListModel *source, QObject *parent = nullptr);

    int count() const { return rowCount(); }
    // New rules; the rows follow at once.
    void setRules(Accepts accepts, Before before);

Q_SIGNALS:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    const FoundFile &record(int sourceRow) const { return m_source->items().at(sourceRow); }

    LargeFilesListModel *m_source;
    Accepts m_accepts;
    Before m_before;
};
