/*
 * Keeps the editable exclusion list in memory and mirrors it to the user defaults. remove() and
 * add() build a changed copy and pass it to setPaths(), which stores, saves and then signals. Code
 * that calls storedList() sees the saved copy, not m_paths, so a change must be saved to reach it.
 */
#include "engine/ScanExclusions.h"

#include "platform/Folders.h"
#include "platform/UserDefaults.h"

#include <QDir>

namespace {
ScanExclusions *sharedInstance = nullptr;
}

ScanExclusions &ScanExclusions::shared()
{
    if (!sharedInstance)
        sharedInstance = new ScanExclusions();
    return *sharedInstance;
}

ScanExclusions *ScanExclusions::create(QQmlEngine *, QJSEngine *)
{
    ScanExclusions *store = &shared();
    QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
    return store;
}

void ScanExclusions::resetShared()
{
    // The next shared() call builds a store that reads the defaults afresh.
    delete sharedInstance;
    sharedInstance = nullptr;
}

ScanExclusions::ScanExclusions()
    : m_paths(storedList())
{
}

void ScanExclusions::setPaths(const QStringList &paths)
{
    // Compared before the assignment overwrites the old list. An equal list is still saved but
    // sends no signal, and saving comes first so that listeners find the new list in the defaults.
    const bool changed = paths != m_paths;
    m_paths = paths;
    save();
    if (changed)
        Q_EMIT pathsChanged();
}

void ScanExclusions::save() { UserDefaults::standard().setValue(defaultsKey, m_paths); }

void ScanExclusions::remove(const QString &path)
{
    QStringList next = m_paths;
    next.removeAll(path);
    setPaths(next);
}

void ScanExclusions::add(const QStringList &folders)
{
    QStringList next = m_paths;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        // "~/Work/" becomes home plus "/Work", while "~name" is not expanded. Cleaning precedes
        // the duplicate check, so two spellings of one folder in the same call add one entry.
        QString p = folder;
        if (p == QLatin1String("~") || p.startsWith(QLatin1String("~/")))
            p = Folders::home() + p.mid(1);
        p = QDir::cleanPath(p);
        if (!next.contains(p))
            next.append(p);
    }
    setPaths(next);
}
