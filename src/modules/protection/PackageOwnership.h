#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Which of the programs that startup items run an installed package owns, from dpkg's
// file lists below the malware checks' system root (MalwareScanner::packageOwned()).
namespace PackageOwnership {

std::optional<QSet<QString>> packageOwned(const QSet<QString> &programs);

} // namespace PackageOwnership
