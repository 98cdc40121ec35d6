#pragma once

#include "platform/Service.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

// What names an application in the desktop's records of use.
struct AppUsageKey
{
    QString path;      // the bundle, desktop file or installation folder that stands for it
    QString desktopID; // "org.gnome.Calculator" for "org.gnome.Calculator.desktop"; empty for a bundle
    QString program;   // the program its desktop entry runs, as "Exec" names it; empty when none
};

// When an application was last opened. Called from worker threads: implementations
// must be safe to call concurrently.
class AppUsageSource
{
public:
    virtual ~AppUsageSource() = default;
    // Reads the records again; the lookups until the next call answer from what was read.
    // Called once per inventory, before its records are built. Blocking.
    virtual void reload() {}
    virtual std::optional<QDateTime> lastUsedDate(const AppUsageKey &app) = 0;

    static AppUsageSource &shared() { return Service<AppUsageSource>::get(); }
};
BRINMOOR_DECLARE_SERVICE(AppUsageSource)

class NoAppUsageSource : public AppUsageSource
{
public:
    std::optional<QDateTime> lastUsedDate(const AppUsageKey &) override { return std::nullopt; }
};

// The desktop's own records, read from the data folder ($XDG_DATA_HOME, else
// ~/.local/share):
//  - GNOME Shell's "gnome-shell/application_state": the last time each desktop ID was
//    seen running;
//  - KDE's activity database "kactivitymanagerd/resources/database" (SQLite): the last
//    update of each initiating agent's resource scores;
//  - the recent-files list "recently-used.xbel": the applications that opened a file,
//    matched by the program their "exec" runs (and by their name as a desktop ID).
// The newest date wins. A file that is too large, damaged or not a regular file adds no
// dates; the database is opened read-only as immutable, so it takes no lock the desktop
// could wait for (what is still in its write-ahead log is not seen).
namespace UsageRecords {

struct Records
{
    QHash<QString, QDateTime> byDesktopID; // lower case
    QHash<QString, QDateTime> byProgram;   // the program's file name
};

constexpr qint64 maximumShellStateBytes = 4 * 1024 * 1024;
constexpr qint64 maximumRecentBytes = 16 * 1024 * 1024;
constexpr qint64 maximumDatabaseBytes = 64 * 1024 * 1024;

// GNOME Shell's state: desktop ID (without ".desktop") -> last seen. Nothing when the
// text is not well-formed.
std::optional<QHash<QString, QDateTime>> parseShellState(const QByteArray &xml);
// KDE's database at `path`: initiating agent -> newest last update. Nothing when the
// file is missing, too large, not a regular file or not a readable database.
std::optional<QHash<QString, QDateTime>> readActivityDatabase(const QString &path);

struct RecentApplication
{
    QString name;
    QString program; // the first word of "exec", unquoted
    QDateTime modified;
};
// The applications of a recent-files list. Nothing when the text is not well-formed.
std::optional<QList<RecentApplication>> parseRecentlyUsed(const QByteArray &xml);

// The three files below `dataHome`, joined.
Records read(const QString &dataHome);
// The newest date the records hold for an application.
std::optional<QDateTime> lookup(const Records &records, const AppUsageKey &app);
// "firefox" for "/usr/bin/firefox"; empty for a program that only starts another one
// (env, a shell, flatpak), which names no application of its own.
QString programName(const QString &program);

} // namespace UsageRecords

class DesktopAppUsageSource : public AppUsageSource
{
public:
    void reload() override;
    std::optional<QDateTime> lastUsedDate(const AppUsageKey &app) override;

private:
    QMutex m_mutex;
    std::shared_ptr<const UsageRecords::Records> m_records;
};
