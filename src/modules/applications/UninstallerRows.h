#pragma once

#include "modules/applications/UninstallerViewModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the rows and panels of the Applications screen show, as maps of named values:
// an application, a leftover, an installer, an update, and the updates' messages.
namespace UninstallerRows {

using Removal = UninstallerViewModel::Removal;

// An application's row and panel, removed as `removal` says and come from `source`
// (UninstallerViewModel::sourceOf()).
QVariantMap app(const InstalledApp &app, Removal removal, const QString &source);
// Where an application removed as `removal` came from; `distributed` says whether a
// packaged one came with the distribution.
QString source(const InstalledApp &app, Removal removal, bool distributed);

QVariantMap leftover(const LeftoverItem &item);
QVariantList leftovers(const QList<LeftoverItem> &items);
QVariantList installers(const QList<InstallerItem> &items);
QVariantList updates(const QList<AppUpdate> &updates);
QVariantMap updateMessages(const QHash<QString, QString> &messages);

} // namespace UninstallerRows
