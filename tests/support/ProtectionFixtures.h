#pragma once

#include "modules/protection/MalwareScanner.h"
#include "modules/protection/PrivacyViewModel.h"
#include "settings/AppSettings.h"

#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include <atomic>

// What the Protection tests build their view models from: records, a gate that holds a
// worker until the test opens it, services answering from lists, scripted malware scans.
namespace ProtectionFixtures {

inline MalwareFinding finding(const QString &name, const QString &path = {})
{
    MalwareFinding f = MalwareFinding::launchItem(path.isEmpty() ? QStringLiteral("/nowhere/") + name : path,
                                                  QStringLiteral("runs from /tmp"));
    f.name = name;
    return f;
}

inline PrivacyItem trace(const QString &name, qint64 size, const QString &path = {})
{
    return {QUuid::createUuid(), path.isEmpty() ? QStringLiteral("/nowhere/") + name : path, name, size,
            QStringLiteral("Safe — no logout"), {}};
}

inline PermissionEntry permission(const QString &app, const QString &bundleID, const QString &rawService, bool allowed)
{
    return {QUuid::createUuid(), app, bundleID, AppPermissions::permissionServiceName(rawService), rawService, allowed, {}, {}};
}

inline QuarantineItem quarantined(const QString &name)
{
    QuarantineItem item;
    item.id = QUuid::createUuid();
    item.name = name;
    item.originalPath = QStringLiteral("/home/someone/Downloads/") + name;
    item.family = QStringLiteral("Adware");
    item.date = QDateTime(QDate(2026, 12, 1), QTime(9, 30));
    return item;
}

inline QStringList names(const QList<MalwareFinding> &findings)
{
    QStringList out;
    for (const MalwareFinding &f : findings)
        out << f.name;
    return out;
}

inline QStringList names(const QList<PrivacyItem> &items)
{
    QStringList out;
    for (const PrivacyItem &i : items)
        out << i.name;
    return out;
}

inline QString idOf(const MalwareFinding &f) { return f.id.toString(QUuid::WithoutBraces); }

// A blocking step that waits until the test opens it; every step still waiting is
// opened when the gate goes, so no worker outlives its test.
struct Gate
{
    QSemaphore semaphore;
    std::atomic_bool closed = false;
    void pass()
    {
        if (closed)
            semaphore.acquire();
    }
    void open(int n = 1) { semaphore.release(n); }
    ~Gate() { semaphore.release(100); }
};

// Services that answer from the test's lists and count their calls.
struct Fakes
{
    QList<PrivacyItem> traces;
    QList<MalwareFinding> quick;
    QList<PermissionEntry> permissions;
    QList<QuarantineItem> manifest;
    std::atomic_int traceScans = 0;
    std::atomic_int quickChecks = 0;
    std::atomic_int manifestReads = 0;
    QStringList moved;
    QStringList refused;
    QList<QUuid> restored, deleted;
    QMutex mutex;

    PrivacyViewModel::Services services()
    {
        PrivacyViewModel::Services s;
        s.scanTraces = [this](bool) {
            ++traceScans;
            QMutexLocker lock(&mutex);
            return traces;
        };
        s.quickCheck = [this] {
            ++quickChecks;
            QMutexLocker lock(&mutex);
            return quick;
        };
        s.readPermissions = [this] {
            QMutexLocker lock(&mutex);
            return permissions;
        };
        s.ruleSources = [] {
            RuleSources sources;
            sources.rules = 7;
            return sources;
        };
        s.moveFindingToTrash = [this](const QString &path) {
            if (refused.contains(path))
                return false;
            moved << path;
            return true;
        };
        s.moveTraceToTrash = [this](const QStringList &paths) {
            for (const QString &path : paths) {
                if (refused.contains(path))
                    return false;
            }
            moved << paths;
            return true;
        };
        s.loadQuarantine = [this] {
            ++manifestReads;
            QMutexLocker lock(&mutex);
            return manifest;
        };
        s.restoreQuarantined = [this](const QuarantineItem &item) {
            QMutexLocker lock(&mutex);
            restored << item.id;
            manifest.removeIf([&](const QuarantineItem &i) { return i.id == item.id; });
            return true;
        };
        s.deleteQuarantined = [this](const QuarantineItem &item) {
            QMutexLocker lock(&mutex);
            deleted << item.id;
            return false; // the manifest stays as it was: the reload shows it
        };
        return s;
    }
};

// Runs one malware scan per call, each waiting at its own gate; reports progress first.
struct ScriptedMalwareScans
{
    struct Run
    {
        Gate gate;
        MalwareScanReport report;
        std::shared_ptr<MalwareScanCancellation> token;
        MalwareScanner::Progress progress;
    };
    QList<std::shared_ptr<Run>> runs;
    QMutex mutex;
    std::atomic_int started = 0;

    // A scan still waiting (cancelled, or never let through) ends with the test.
    ~ScriptedMalwareScans()
    {
        for (const auto &run : std::as_const(runs))
            run->gate.open(100);
    }

    std::shared_ptr<Run> add(const QList<MalwareFinding> &findings, qint64 files)
    {
        auto run = std::make_shared<Run>();
        run->gate.closed = true;
        run->report.findings = findings;
        run->report.filesExamined = files;
        run->report.duration = 1.24;
        runs << run;
        return run;
    }

    void install(PrivacyViewModel::Services &services)
    {
        services.malwareScan = [this](MalwareScanScope scope, const MalwareScanner::Progress &progress,
                                      const std::shared_ptr<MalwareScanCancellation> &token) {
            std::shared_ptr<Run> run;
            int number = 0;
            {
                QMutexLocker lock(&mutex);
                number = started + 1;
                run = runs.at(started);
                run->token = token;
                run->progress = progress;
                ++started; // counted once the run is ready to be looked at
            }
            progress(3, QStringLiteral("/scan/") + QString::number(number));
            run->gate.pass();
            MalwareScanReport report = run->report;
            report.scope = scope;
            report.cancelled = token->isCancelled();
            return report;
        };
    }
};

// The rows of a screen test: one per state, language and appearance, tagged
// "<state>-<language>-<light|dark>", with the columns state, dark and language.
inline void addLookRows(std::initializer_list<const char *> states)
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("language");
    for (const char *state : states)
        for (const char *language : {"en", "de"})
            for (bool dark : {false, true})
                QTest::addRow("%s-%s-%s", state, language, dark ? "dark" : "light")
                    << QString::fromLatin1(state) << dark << QString::fromLatin1(language);
}

// Puts the current row's language and appearance in place; true for English.
inline bool applyLook()
{
    QFETCH(bool, dark);
    QFETCH(QString, language);
    AppSettings::shared().setLanguage(language);
    AppSettings::shared().setThemeRaw(dark ? "Dark" : "Light");
    return language == QLatin1String("en");
}

inline QObject *child(QObject *root, const char *name)
{
    return root->findChild<QObject *>(QString::fromLatin1(name));
}

} // namespace ProtectionFixtures
