#pragma once

#include "engine/DuplicateRecords.h"

#include <QList>
#include <QString>

// What the assistant is told of the exact duplicates: the summary of the first groups,
// and for the attribution panel the groups with their members' paths and its prompt.
namespace DuplicateAssistantText {

// The first groups, one line each: how many copies, of what size, and the first name.
QString summary(const QList<DuplicateGroup> &groups);

// Which program made each group: the first groups with every member's path, paths
// below the home folder written "~/…".
QString attributionContext(const QList<DuplicateGroup> &groups);

// A path as it may leave the machine: "~/…" below the home folder.
QString homeRelative(const QString &path);

QString attributionSystemPrompt();

} // namespace DuplicateAssistantText
