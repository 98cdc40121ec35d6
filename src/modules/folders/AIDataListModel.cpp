#include "modules/folders/AIDataListModel.h"

#include "modules/folders/AIDataViewModel.h"

int AIDataListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant AIDataListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const AIDataItem &item = m_items.at(index.row());
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case PathRole: return item.path;
    case ShortPathRole: return AIDataViewModel::abbreviatedPath(item.path);
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case NoteRole: return item.note;
    case SizeBytesRole: return item.sizeBytes;
    default: return {};
    }
}

QHash<int, QByteArray> AIDataListModel::roleNames() const
{
    return {{IdRole, "itemId"}, {PathRole, "path"}, {ShortPathRole, "shortPath"},
            {NameRole, "name"},  {NoteRole, "note"}, {SizeBytesRole, "sizeBytes"}};
}

void AIDataListModel::setItems(const QList<AIDataItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
    emit countChanged();
}

bool AIDataListModel::removeId(const QUuid &id)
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
    if (removed)
        emit countChanged();
    return removed;
}
