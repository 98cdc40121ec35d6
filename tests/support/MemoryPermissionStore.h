/*
 * Answers permission queries from a list that tests fill, and records each deletion asked for.
 */
#pragma once

#include "platform/PermissionStore.h"

#include <QList>
#include <QStringList>

// The portals' permission store, kept in memory: empty unless a test fills it.
class MemoryPermissionStore : public PermissionStore
{
public:
    struct Stored
    {
        QString table;
        PermissionStore::Row row;
    };
    std::optional<QList<Row>> rows(const QString &table, const QStringList &ids) override
    {
        QList<Row> out;
        // Rows come back in stored order, not in the order of ids; no match gives an empty list,
        // not nullopt.
        for (const Stored &s : stored)
            if (s.table == table && ids.contains(s.row.id))
                out.append(s.row);
        return out;
    }
    std::optional<QString> deletePermission(const QString &table, const QString &id, const QString &app) override
    {
        // Recorded as table/id/app even when no stored row matches.
        deleted.append(table + '/' + id + '/' + app);
        stored.removeIf([&](const Stored &s) { return s.table == table && s.row.id == id && s.row.app == app; });
        return std::nullopt;
    }
    QList<Stored> stored;
    QStringList deleted;
};
