#pragma once

#include <QString>

// Whether a browser is running with a profile right now, read from the lock it keeps
// while it runs: the Firefox family's "lock" link in the profile folder and the
// Chromium family's "SingletonLock" link in its user-data folder. Both links name the
// host and the process ("myhost:+1234", "myhost-1234"); a lock of another host or of a
// process that is gone (a browser that crashed) holds nothing.
namespace BrowserProfileLock {

enum class Family { none, firefox, chromium };

// The family whose lock holds `path`: the lock is looked for in the folder of `path`
// and in every folder above it, up to (not above) `stopAt`.
Family holder(const QString &path, const QString &stopAt);

// Tests: whether the process of a lock's text runs on this host.
bool lockIsLive(const QString &target, Family family);

} // namespace BrowserProfileLock
