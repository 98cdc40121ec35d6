/*
 * Serves the found files to the screen through two layers: a flat list that adds tick and moving
 * state to each record, and a proxy that filters and orders it. The proxy does not read the roles
 * for this; it calls the two functions given to setRules on the records themselves. State changes
 * are announced row by row and with their one role, so a tick does not reorder the list.
 */
#include "modules/diskspace/largefiles/LargeFilesListModel.h"

QHash<int, QByteArray> LargeFilesListModel::roleNames() const
{
    // OrderRole is left out: it serves the proxy and has no name in QML.
    return {{IdRole, "fileId"},         {PathRole, "path"},         {NameRole, "name"},
            {SizeBytesRole, "sizeBytes"}, {ModifiedRole, "modified"}, {SelectedRole, "selected"},
            {MovingRole, "moving"}};
}

QVariant LargeFilesListModel::value(const FoundFile &file, int row, int role) const
{
    switch (role) {
    case IdRole: return file.id.toString(QUuid::WithoutBraces);
    case PathRole: return file.path;
    case Qt::DisplayRole:
    case NameRole: return file.name;
    case SizeBytesRole: return file.sizeBytes;
    case ModifiedRole: return file.modified && file.modified->isValid() ? QVariant(*file.modified) : QVariant();
    // Ticks go by id but moves by path, so two rows with the same path both show as moving.
    case SelectedRole: return m_selection.contains(file.id);
    case MovingRole: return m_moving.contains(file.path);
    case OrderRole: return row;
    default: return {};
    }
}

void LargeFilesListModel::changed(const std::function<bool(const FoundFile &)> &affected, int role)
{
    const QList<FoundFile> &rows = items();
    for (int row = 0; row < rows.size(); ++row) {
        if (!affected(rows.at(row)))
            continue;
        const QModelIndex at = index(row);
        emit dataChanged(at, at, {role});
    }
}

void LargeFilesListModel::setSelection(const QSet<QUuid> &selection)
{
    if (selection == m_selection)
        return;
    // The old set is kept to find the rows that differ. The new one must be in place before the
    // signals, because a view answers them by reading value() again.
    const QSet<QUuid> before = m_selection;
    m_selection = selection;
    changed([&](const FoundFile &f) { return before.contains(f.id) != m_selection.contains(f.id); }, SelectedRole);
}

void LargeFilesListModel::setMoving(const QSet<QString> &paths)
{
    if (paths == m_moving)
        return;
    const QSet<QString> before = m_moving;
    m_moving = paths;
    changed([&](const FoundFile &f) { return before.contains(f.path) != m_moving.contains(f.path); }, MovingRole);
}

LargeFilesSortedModel::LargeFilesSortedModel(LargeFilesListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    // Ticks and moves change other roles: they never move or hide a row.
    setSortRole(LargeFilesListModel::OrderRole);
    setFilterRole(LargeFilesListModel::OrderRole);
    setDynamicSortFilter(true);
    setSourceModel(source);
    sort(0, Qt::AscendingOrder);
    // The proxy base has no count signal, so whatever can change the number of rows is passed on.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(this, signal, this, &LargeFilesSortedModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &LargeFilesSortedModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &LargeFilesSortedModel::countChanged);
}

void LargeFilesSortedModel::setRules(Accepts accepts, Before before)
{
    m_accepts = std::move(accepts);
    m_before = std::move(before);
    // Filters and sorts afresh, so both rules must be stored before it.
    invalidate();
    emit countChanged();
}

bool LargeFilesSortedModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (sourceParent.isValid() || sourceRow < 0 || sourceRow >= m_source->items().size())
        return false;
    // Without a filter function each row passes.
    return !m_accepts || m_accepts(record(sourceRow));
}

bool LargeFilesSortedModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const FoundFile &a = record(left.row());
    const FoundFile &b = record(right.row());
    // Asking both ways finds ties, which then fall back to the source row. Without an order
    // function the source order stands.
    if (m_before) {
        if (m_before(a, b))
            return true;
        if (m_before(b, a))
            return false;
    }
    // Equal rows keep the results' order.
    return left.row() < right.row();
}
