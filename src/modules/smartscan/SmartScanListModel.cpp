/*
 * Presents the view model's groups as flat rows and opens or closes a group in place. A row holds
 * only a pair of indexes into the groups, and data() looks the values up in the view model at each
 * call, so the rows must be rebuilt whenever the groups are replaced. Which groups are open is
 * remembered by the category's raw value, which survives a new group order.
 */
#include "modules/smartscan/SmartScanListModel.h"

#include "modules/smartscan/SmartScanViewModel.h"

SmartScanListModel::SmartScanListModel(SmartScanViewModel *vm)
    : m_vm(vm)
{
}

int SmartScanListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> SmartScanListModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {CategoryRole, "category"},
        {CategoryNameRole, "categoryName"},
        {IconRole, "icon"},
        {WarningRole, "warning"},
        {ItemCountRole, "itemCount"},
        {SelectedCountRole, "selectedCount"},
        {AllSelectedRole, "allSelected"},
        {TotalBytesRole, "totalBytes"},
        {FractionRole, "fraction"},
        {ExpandedRole, "expanded"},
        {AiSelectedRole, "aiSelected"},
        {ItemIdRole, "itemId"},
        {NameRole, "name"},
        {PathRole, "path"},
        {SizeBytesRole, "sizeBytes"},
        {SafeRole, "safe"},
        {SelectedRole, "selected"},
        {LastInGroupRole, "lastInGroup"},
    };
}

QVariant SmartScanListModel::data(const QModelIndex &index, int role) const
{
    // The second check below covers rows whose indexes no longer fit the view model's groups; they
    // read as empty instead of running past the end.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row row = m_rows.at(index.row());
    if (row.group >= m_vm->groups().size() || row.item >= m_vm->groups().at(row.group).items.size())
        return {};
    const CategoryGroup &group = m_vm->groups().at(row.group);
    const ScanCategory category = group.category;
    switch (role) {
    case KindRole: return row.item < 0 ? QStringLiteral("section") : QStringLiteral("item");
    case CategoryRole: return category.rawValue();
    case CategoryNameRole: return category.name();
    case IconRole: return category.icon();
    case WarningRole: return category.warning().value_or(QString());
    case ItemCountRole: return int(group.items.size());
    case SelectedCountRole: return m_vm->groupSelectedCount(row.group);
    case AllSelectedRole:
        // The empty check keeps a group without items from counting as fully selected, as 0 == 0
        // would.
        return !group.items.isEmpty() && m_vm->groupSelectedCount(row.group) == group.items.size();
    case TotalBytesRole: return double(m_vm->groupTotal(row.group));
    case FractionRole:
        // Relative to the largest group, not to the sum: 25 bytes beside a largest group of 100
        // give 0.25. The lower bound of 1 avoids a division by zero when all groups are empty in
        // size.
        return double(m_vm->groupTotal(row.group)) / double(std::max<qint64>(m_vm->maxGroupBytes(), 1));
    case ExpandedRole: return m_expanded.contains(category.rawValue());
    case AiSelectedRole: return m_vm->aiSelectedCategories().contains(category.name());
    case LastInGroupRole: return row.item == group.items.size() - 1;
    default: break;
    }
    // The remaining roles belong to an item; a header has index -1 and must not reach the lookup
    // below.
    if (row.item < 0)
        return {};
    const ScanItem &item = group.items.at(row.item);
    switch (role) {
    case ItemIdRole: return item.id;
    case NameRole: return item.name;
    case PathRole: return item.path;
    case SizeBytesRole: return double(item.sizeBytes);
    case SafeRole: return item.isSafeToDelete;
    case SelectedRole: return m_vm->selectedItemIDs().contains(item.id);
    default: return {};
    }
}

void SmartScanListModel::rebuild()
{
    // The view model has already stored its new groups at this point. With groups of 3 and 2 items
    // and only the first open, the rows become (0,-1), (0,0), (0,1), (0,2), (1,-1).
    beginResetModel();
    m_rows.clear();
    QSet<QString> stillThere;
    const QList<CategoryGroup> &groups = m_vm->groups();
    for (int g = 0; g < groups.size(); ++g) {
        const QString raw = groups[g].category.rawValue();
        m_rows.append(Row{g, -1});
        if (m_expanded.contains(raw)) {
            stillThere.insert(raw);
            for (int i = 0; i < groups[g].items.size(); ++i)
                m_rows.append(Row{g, i});
        }
    }
    // Categories that are gone are forgotten, so one that comes back with later findings starts
    // closed.
    m_expanded = stillThere;
    endResetModel();
    Q_EMIT countChanged();
}

void SmartScanListModel::selectionChanged()
{
    // Without rows there is no valid first or last index to announce.
    if (m_rows.isEmpty())
        return;
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1),
                       {SelectedCountRole, AllSelectedRole, SelectedRole, AiSelectedRole});
}

int SmartScanListModel::headerRow(int group) const
{
    // Searched each time, since a header's row shifts with every open group above it.
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].group == group && m_rows[r].item < 0)
            return r;
    return -1;
}

void SmartScanListModel::toggleExpanded(const QString &category)
{
    const QList<CategoryGroup> &groups = m_vm->groups();
    int g = 0;
    while (g < groups.size() && groups[g].category.rawValue() != category)
        ++g;
    if (g == groups.size())
        return;
    const int header = headerRow(g);
    const int count = int(groups[g].items.size());
    // remove() both tests and closes: it returns true only if the category was open. The row range
    // is inclusive, so a header at row 4 with 3 items removes rows 5 to 7.
    if (m_expanded.remove(category)) {
        if (count > 0) {
            beginRemoveRows({}, header + 1, header + count);
            m_rows.remove(header + 1, count);
            endRemoveRows();
        }
    } else {
        m_expanded.insert(category);
        if (count > 0) {
            beginInsertRows({}, header + 1, header + count);
            QVector<Row> rows;
            rows.reserve(count);
            for (int i = 0; i < count; ++i)
                rows.append(Row{g, i});
            // Makes room with placeholder rows in one step, then overwrites them, so the rows
            // behind are shifted once and not per item.
            m_rows.insert(header + 1, count, Row{g, 0});
            std::copy(rows.cbegin(), rows.cend(), m_rows.begin() + header + 1);
            endInsertRows();
        }
    }
    Q_EMIT dataChanged(index(header), index(header), {ExpandedRole});
    Q_EMIT countChanged();
}
