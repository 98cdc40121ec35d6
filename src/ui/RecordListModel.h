#pragma once

#include "platform/ThreadHandOff.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFuture>
#include <QList>
#include <QPointer>
#include <QPromise>
#include <QQmlEngine>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>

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

// A screen's list of records, each with a unique `id`, in the order the scan gave them,
// with the two things every such screen does with it: fill it from a scan that runs on a
// worker, and drop a row once its file or folder went to the Trash. A subclass says only
// which roles a record shows (roleNames() and value()).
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

    // Adds a record at the end.
    void append(const Record &record)
    {
        const int row = int(m_items.size());
        beginInsertRows({}, row, row);
        m_items.append(record);
        endInsertRows();
        // The row that was last may draw differently now (a divider under it).
        if (row > 0) {
            const QModelIndex previous = index(row - 1);
            emit dataChanged(previous, previous);
        }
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

    // Runs the blocking `scanner` on a worker and, back on this model's thread, puts its
    // result in and calls `published`. Only the newest scan's result is put in; `adjust`,
    // when given, edits it first on this thread (to leave out what went since the start).
    QFuture<void> scanInto(std::function<QList<Record>()> scanner, std::function<void()> published,
                           std::function<void(QList<Record> &)> adjust = {})
    {
        const quint64 token = ++m_scanToken;
        QPointer<RecordListModelBase> self(this);
        // Finished once the result is in (or dropped), as a continuation on this thread would be.
        auto done = std::make_shared<QPromise<void>>();
        QFuture<void> finished = done->future();
        done->start();
        ThreadHandOff::start(*QThreadPool::globalInstance(), [this, self, token, scanner, published, adjust, done] {
            QList<Record> found = scanner ? scanner() : QList<Record>();
            ThreadHandOff::post(QCoreApplication::instance(), [this, self, token, published, adjust, done,
                                                               found = std::move(found)]() mutable {
                // A newer scan has started since: its result is the one to show.
                if (self && token == m_scanToken) {
                    if (adjust)
                        adjust(found);
                    setItems(found);
                    if (published)
                        published();
                }
                done->finish();
            });
        });
        return finished;
    }

    // Hands the record's path to `move` (a move to the Trash) and drops its row when the
    // move succeeded, or when the path is gone anyway; a failed move keeps the row.
    // Returns whether the move succeeded.
    bool removeAfterMove(const QString &id, const std::function<bool(const QString &path)> &move)
    {
        const Record *record = find(id);
        if (!record)
            return false;
        const QString path = record->path;
        const QUuid uuid = record->id;
        const bool moved = move && move(path);
        if (!moved && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
            return false;
        removeId(uuid);
        return moved;
    }

protected:
    bool isLast(int row) const { return row == m_items.size() - 1; }
    virtual QVariant value(const Record &record, int row, int role) const = 0;

private:
    QList<Record> m_items;
    quint64 m_scanToken = 0;
};
