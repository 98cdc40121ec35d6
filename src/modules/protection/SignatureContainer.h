#pragma once

#include "modules/protection/SignatureDatabase.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>

// The signature updater's containers (".cvd", ".cld"): a 512-byte header, then a tar
// archive, usually gzip'd, whose digest databases are read line by line.
namespace SignatureDatabase {

struct LineCounts;

// A container: its header, then the digest databases among the archive's members.
bool streamContainer(int fd, bool published, const Lookup &lookup, QHash<int, QString> &matches,
                     QSet<int> &harmless, LineCounts &counts, const std::atomic<bool> *cancelled);

} // namespace SignatureDatabase
