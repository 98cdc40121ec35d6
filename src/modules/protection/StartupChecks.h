#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Collects the startup items of one run: a reason a program's place gives at once, the
// rest waiting for one reading of the package lists at the end of the run.
class StartupChecks
{
public:
    // The files of the item whose programs' places give a reason, the first one each.
    QList<QPair<QString, QString>> check(const QString &itemPath);

    // The waiting items whose programs no installed package owns.
    QStringList unowned() const;

private:
    QList<QPair<QString, QString>> m_pending; // item, program
};
