#pragma once

#include "engine/ScanExclusionList.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// The user's folders that scans leave alone, kept under "app.scanExclusions" in the
// user defaults (read once when the store is created, written whole after every change).
// Reading and matching the list is ScanExclusionList's, for code that does not stand on QML.
class ScanExclusions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList paths READ paths WRITE setPaths NOTIFY pathsChanged)

public:
    static inline const QString defaultsKey = QString(ScanExclusionList::defaultsKey);

    static ScanExclusions &shared();
    static ScanExclusions *create(QQmlEngine *, QJSEngine *);
    static void resetShared();

    QStringList paths() const { return m_paths; }
    // Every assignment is saved.
    void setPaths(const QStringList &paths);

    Q_INVOKABLE void save();
    // Removes every entry equal to the path (exact text).
    Q_INVOKABLE void remove(const QString &path);
    // Appends the standardized path of each folder that is not listed yet, then saves.
    Q_INVOKABLE void add(const QStringList &folders);

    // Whether a path lies at or below one of the exclusions (one final "/" of an
    // exclusion is ignored; an empty exclusion excludes nothing). Case-sensitive and
    // textual. Pure; callable from any thread.
    static bool isExcluded(const QString &path, const QStringList &exclusions)
    {
        return ScanExclusionList::isExcluded(path, exclusions);
    }
    // The list as stored in the user defaults now (what a walk reads at its start).
    static QStringList storedList() { return ScanExclusionList::stored(); }

Q_SIGNALS:
    void pathsChanged();

private:
    ScanExclusions();
    QStringList m_paths;
};
