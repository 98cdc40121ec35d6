#pragma once

#include "modules/protection/SignatureReading.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The remembered counts: what passes counted in each database, kept in countCacheFile()
// so that a database unchanged since is not read again only to be counted.
namespace SignatureDatabase {

// Per database read by a pass: its count to remember, or none to forget the old one.
using Remember = QHash<QString, std::optional<Counted>>;

// Puts what a pass read into the file: the databases not among `databases` leave it,
// each database read gets its new count or loses its old one. Written only when that
// changes it, or when what stood there was no sound table.
void rememberCounts(const QStringList &databases, const Remember &read);

// What one database's reading leaves for rememberCounts().
void note(Remember &read, const QString &path, const Reading &reading);

} // namespace SignatureDatabase
