#include "modules/optimization/ExtensionsListModel.h"

int ExtensionsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ExtensionsListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ExtensionItem &item = m_items.at(index.row());
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case PathRole: return item.path;
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case SizeBytesRole: return item.sizeBytes;
    case KindRole: return item.kind;
    case DescriptionKeyRole: return extensionKindDescriptionKey(item.kind);
    case LastRole: return index.row() == m_items.size() - 1;
    default: return {};
    }
}

QHash<int, QByteArray> ExtensionsListModel::roleNames() const
{
    return {{IdRole, "itemId"}, {PathRole, "path"},  {NameRole, "name"}, {SizeBytesRole, "sizeBytes"},
            {KindRole, "kind"}, {DescriptionKeyRole, "descriptionKey"}, {LastRole, "last"}};
}

void ExtensionsListModel::setItems(const QList<ExtensionItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
    emit countChanged();
}

bool ExtensionsListModel::removeId(const QUuid &id)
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
    // The new last row loses its divider.
    if (!m_items.isEmpty()) {
        const QModelIndex last = index(int(m_items.size()) - 1);
        emit dataChanged(last, last, {LastRole});
    }
    emit countChanged();
    return true;
}
