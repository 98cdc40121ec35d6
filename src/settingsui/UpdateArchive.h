#pragma once

#include <QString>

// Unpacks an update archive (ZIP) with libarchive under strict rules: no absolute
// paths, no "..", nothing written through a symbolic link, no link that points out of
// the tree, no hard links, devices or FIFOs, no owners and no setuid, setgid or sticky
// bits, and caps on the number of entries and the unpacked bytes. Any refusal fails the
// whole unpacking.
namespace UpdateArchive {

struct Caps
{
    qint64 maximumEntries = 100000;
    qint64 maximumUnpackedBytes = 2LL * 1024 * 1024 * 1024;
};

// Reads the archive from the open descriptor `fd` (from its start) into the existing,
// empty folder `destination`. True when every entry was unpacked.
bool unpack(int fd, const QString &destination, const Caps &caps);

// Whether a symbolic link at `entryPath` (relative to the archive's top) pointing to
// `target` stays inside the tree: a relative target whose ".." parts all lead and never
// climb above the top.
bool isContainedLink(const QString &entryPath, const QString &target);

} // namespace UpdateArchive
