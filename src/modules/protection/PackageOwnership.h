#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Which of the programs that startup items run an installed package owns, from dpkg's
// file lists below the malware checks' system root (MalwareScanner::packageOwned()).
namespace PackageOwnership {

constexpr qint64 maximumPackageListBytes = 64 * 1024 * 1024;

// The other spelling of a program path on a system whose /bin, /sbin and /lib are links
// into /usr; "" for a path outside them.
QString mergedUsrAlias(const QString &path);

std::optional<QSet<QString>> packageOwned(const QSet<QString> &programs);

} // namespace PackageOwnership
