/*
 * Keeps a list of value maps and presents it to Qt views, one role number per value name. Reads go
 * from role number to name to the map's entry. setRows() turns the stored rows into the given ones
 * by removing, inserting and updating single rows, so delegates survive. It resets the model only
 * when the kept rows have changed order or a stored key is not unique.
 */
#include "menubar/KeyedRowModel.h"

#include <QSet>

KeyedRowModel::KeyedRowModel(const QList<QByteArray> &roles, QObject *parent)
    : QAbstractListModel(parent)
{
    // "key" takes the first number after Qt::UserRole and the given names follow in list order, so
    // the numbers depend on that order.
    int role = Qt::UserRole + 1;
    m_roleNames.insert(role++, QByteArrayLiteral("key"));
    for (const QByteArray &name : roles)
        m_roleNames.insert(role++, name);
}

int KeyedRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyedRowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto name = m_roleNames.constFind(role);
    if (name == m_roleNames.constEnd())
        return {};
    return m_rows.at(index.row()).value(QString::fromLatin1(*name));
}

QHash<int, QByteArray> KeyedRowModel::roleNames() const
{
    return m_roleNames;
}

QString KeyedRowModel::keyOf(const QVariantMap &row)
{
    return row.value(QStringLiteral("key")).toString();
}

int KeyedRowModel::roleOf(const QByteArray &name) const
{
    // A search by value through the hash; -1 marks a name without a role.
    return m_roleNames.key(name, -1);
}

QVariant KeyedRowModel::value(const QString &key, const QByteArray &role) const
{
    for (const QVariantMap &row : m_rows) {
        if (keyOf(row) == key)
            return row.value(QString::fromLatin1(role));
    }
    return {};
}

void KeyedRowModel::setRows(const QList<QVariantMap> &rows)
{
    const qsizetype before = m_rows.size();
    QSet<QString> wanted;
    for (const QVariantMap &row : rows)
        wanted.insert(keyOf(row));

    // 1. Rows whose key is gone.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        // Going from the last row to the first keeps the indexes still to be visited valid after a
        // removal.
        if (!wanted.contains(keyOf(m_rows.at(i)))) {
            beginRemoveRows(QModelIndex(), int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }

    // 2. The rows kept must already be in the new order; otherwise start afresh.
    QSet<QString> kept;
    for (const QVariantMap &row : std::as_const(m_rows))
        kept.insert(keyOf(row));
    QStringList keptInNewOrder;
    for (const QVariantMap &row : rows) {
        if (kept.contains(keyOf(row)))
            keptInNewOrder.append(keyOf(row));
    }
    QStringList keptNow;
    for (const QVariantMap &row : std::as_const(m_rows))
        keptNow.append(keyOf(row));
    // The set holds a repeated key once, so a smaller set than list means duplicates, which cannot
    // be matched by key.
    if (keptNow != keptInNewOrder || kept.size() != m_rows.size()) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    } else {
        // 3. Insert the new rows in place and update the others.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QVariantMap &row = rows.at(i);
            // The kept rows are in order here, so a differing key means a new row. From a, c to a,
            // b, c: at 1 b meets c and is inserted, then c is compared at 2.
            if (i >= m_rows.size() || keyOf(m_rows.at(i)) != keyOf(row)) {
                beginInsertRows(QModelIndex(), int(i), int(i));
                m_rows.insert(i, row);
                endInsertRows();
                continue;
            }
            QList<int> changed;
            for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
                if (m_rows.at(i).value(it.key()) != it.value()) {
                    const int role = roleOf(it.key().toLatin1());
                    if (role >= 0)
                        changed.append(role);
                }
            }
            if (!changed.isEmpty()) {
                m_rows[i] = row;
                const QModelIndex at = index(int(i));
                Q_EMIT dataChanged(at, at, changed);
            }
        }
    }
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}
