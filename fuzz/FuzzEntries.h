#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The program's readers of outside input, each behind one entry that takes the bytes of
// one file (or, for readers of several files, of several files joined by
// FuzzScratch::separator). The fuzz programs call one entry each; the ordinary suite
// feeds every file of the corpus (fuzz/corpus/<entry>/) to the same entry.
//
// An entry checks what must hold whatever the input (a record written back reads back,
// an archive writes nothing outside its folder…) and reports a broken rule through
// violated(): the fuzz programs stop there, the suite's replay records it as a failure.
namespace FuzzEntries {

struct Entry
{
    const char *name;
    void (*run)(const QByteArray &data);
};

const QList<Entry> &all();
const Entry *find(const QString &name);

// What happens when an entry finds a rule broken; by default the message goes to
// stderr and the process aborts (the fuzzer's crash).
using ViolationHandler = void (*)(const char *entry, const QString &what);
void setViolationHandler(ViolationHandler handler);
void violated(const char *entry, const QString &what);

// The entries of one group of readers, as listed by all().
QList<Entry> textReaders();
QList<Entry> protectionReaders();
QList<Entry> storedFiles();
QList<Entry> updateReaders();

} // namespace FuzzEntries
