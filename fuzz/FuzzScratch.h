#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The files an entry hands to a reader that reads files: one scratch folder for the
// process, emptied before every input.
namespace FuzzScratch {

// Between the files of an input that stands for several files.
constexpr char separator = '\x1e';

// The parts of an input joined by the separator; at most `maximum` (the last part takes
// the rest, separators and all).
QList<QByteArray> split(const QByteArray &data, int maximum);

// The process's scratch folder (made on first use; in memory where /dev/shm is there).
QString folder();
// Empties the scratch folder and returns it.
QString fresh();
// Writes `bytes` to `relative` below the scratch folder, making the folders on the way;
// returns the file's path.
QString write(const QString &relative, const QByteArray &bytes);
// Writes `bytes` to an absolute path (a file of the program in the sandboxed home),
// making the folders on the way; returns the path.
QString writeAt(const QString &path, const QByteArray &bytes);
// Makes a folder below the scratch folder; returns its path.
QString makeFolder(const QString &relative);

// For the fuzz programs: HOME and the XDG folders point into the scratch folder, before
// any of the program's stores exists.
void pointHomeHere();

} // namespace FuzzScratch
