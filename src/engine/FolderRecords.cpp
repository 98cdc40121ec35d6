/*
 * Flattens a granted folder into a string-keyed map, with its URL as a local path and the bookmark
 * left out.
 */
#include "engine/FolderRecords.h"

QVariantMap GrantedFolder::toMap() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("path"), path()},
            {QStringLiteral("name"), name},
            {QStringLiteral("isBuiltInDownloads"), isBuiltInDownloads},
            {QStringLiteral("isExternal"), isExternal}};
}
