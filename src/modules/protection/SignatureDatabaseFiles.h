#pragma once

#include <QString>

#include <sys/types.h>

#include <atomic>
#include <optional>

// The malware databases as files: which names are databases and of what kind, and how
// their bytes are read (opened without following a link, in chunks, until a check is
// cancelled).
namespace SignatureDatabase {

constexpr qsizetype chunkBytes = 256 * 1024;

enum class LineKind { signature, harmless };

// A database's kind by its file name: lines of signatures (".hdb", ".hsb") or of
// harmless files (".fp", ".sfp"), or a container (".cvd", ".cld").
std::optional<LineKind> kindOfName(const QString &name);
bool isContainer(const QString &name);
bool isDatabaseName(const QString &name);

int openForReading(const QString &path);

// Reads up to `size` bytes, going on after an interruption; -1 on an error.
ssize_t readSome(int fd, char *into, size_t size);

// Whether the check was cancelled.
bool stopped(const std::atomic<bool> *cancelled);

} // namespace SignatureDatabase
