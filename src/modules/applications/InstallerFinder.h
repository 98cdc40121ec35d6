#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One disk image or installer package found in Downloads.
struct InstallerItem
{
    QUuid id; // new for every item of every scan
    QString path;
    QString name; // last path component, with extension
    qint64 sizeBytes = 0; // logical size; 0 for a folder
};
Q_DECLARE_METATYPE(InstallerItem)

// Finds the installers left in the user's Downloads folder. Blocking and stateless;
// nothing here removes anything.
namespace InstallerFinder {

// Whether a file name ends in one of the installer extensions, letter case ignored.
bool isInstallerName(const QString &name);

// The home folder's "Downloads" (a link there is followed to the folder it names).
QString downloadsFolder();

// Every installer below Downloads, at any depth and inside bundles too, hidden entries
// (and all below a hidden folder) left out; largest first, equal sizes in walk order.
QList<InstallerItem> findInstallers();

} // namespace InstallerFinder
