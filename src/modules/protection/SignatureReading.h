#pragma once

#include "modules/protection/SignatureDatabase.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <sys/stat.h>

#include <atomic>

// One database read through a lookup, and what it counted.
namespace SignatureDatabase {

// A database's identity: one whose identity changed is counted again.
using Identity = DatabaseIdentity;

Identity identityOf(const struct stat &st);

// What one database gave a pass.
struct Counted
{
    Identity identity;
    qint64 lines = 0;
    qint64 harmless = 0;
    bool unreadable = false;
    friend bool operator==(const Counted &, const Counted &) = default;
};

struct Reading
{
    bool opened = false; // a regular file, opened and read
    bool cancelled = false;
    bool keep = false;   // read whole, unchanged while it was read and settled before
    Counted counted;
};

Reading readDatabase(const QString &path, const Lookup &lookup, QHash<int, QString> &matches, QSet<int> &harmless,
                     const std::atomic<bool> *cancelled);

void tally(Status &status, const QString &path, bool opened, const Counted &counted);

} // namespace SignatureDatabase
