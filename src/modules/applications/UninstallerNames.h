#pragma once

#include "modules/applications/UninstallerViewModel.h"

#include <QString>
#include <QStringList>

// The names of the Applications screen's options and states: the case names QML reads
// and writes, and the raw values its tab bar and menus show, each list in case order.
namespace UninstallerNames {

extern const QStringList modeRaw;
extern const QStringList modeNames;
extern const QStringList filterRaw;
extern const QStringList filterNames;
extern const QStringList sortRaw;
extern const QStringList sortNames;
extern const QStringList leftoverSortRaw;
extern const QStringList leftoverSortNames;
extern const QStringList leftoverFilterRaw;
extern const QStringList leftoverFilterNames;

// The index of a name among the case names (or raw values); -1 for anything else.
int caseIndex(const QString &name, const QStringList &names, const QStringList &raw);

QString stateName(UninstallerViewModel::State state);
QString removalName(UninstallerViewModel::Removal removal);

} // namespace UninstallerNames
