/*
 * Joins the four groups of reader entries into one table, built on first use and searched by exact
 * name, and passes each broken rule to a single process-wide handler that prints and aborts until
 * another is set.
 */
#include "FuzzEntries.h"

#include <cstdio>
#include <cstdlib>

namespace FuzzEntries {

namespace {

void abortOnViolation(const char *entry, const QString &what)
{
    std::fprintf(stderr, "fuzz entry %s: %s\n", entry, qPrintable(what));
    std::abort();
}

ViolationHandler handler = abortOnViolation;

} // namespace

const QList<Entry> &all()
{
    static const QList<Entry> entries = [] {
        QList<Entry> list;
        list += textReaders();
        list += protectionReaders();
        list += storedFiles();
        list += updateReaders();
        return list;
    }();
    return entries;
}

const Entry *find(const QString &name)
{
    for (const Entry &entry : all()) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

void setViolationHandler(ViolationHandler h)
{
    // Null brings the aborting default back, so violated() can call through the pointer without a
    // check.
    handler = h ? h : abortOnViolation;
}

void violated(const char *entry, const QString &what)
{
    handler(entry, what);
}

} // namespace FuzzEntries
