#pragma once

#include "engine/ScanActivityFeed.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// Shows which paths a running scan is passing through. Walks report every item they
// visit, from any thread; a process-wide throttle lets at most one report through every
// 0.08 seconds (all walks together), and the store keeps the last three for the
// scanning screens. A report that is dropped costs one clock read and one atomic load.
// The throttle and the way to the main thread are ScanActivityFeed's (code that does not
// stand on QML reports there); this store receives what passes.
class ScanActivity : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList recent READ recent NOTIFY recentChanged)

public:
    static constexpr qint64 throttleNanoseconds = ScanActivityFeed::throttleNanoseconds;

    static ScanActivity &shared();
    static ScanActivity *create(QQmlEngine *, QJSEngine *);
    // Tests: forget the shared instance and the throttle's last report.
    static void resetShared();

    // Reports the item being visited. Callable from any thread, at any rate.
    static void report(const QString &path);
    // The throttle alone: true when a report may go through now (and takes the slot).
    // Lets a walk build the path text only for the reports that pass.
    static bool admit();
    // Hands a path that passed the throttle to the store on the main thread.
    static void publish(const QString &path);

    // The monotonic clock of the throttle, in nanoseconds. Tests put in their own while
    // no walk is running (it is read without a lock).
    using MonotonicSource = ScanActivityFeed::MonotonicSource;
    static void setMonotonicSource(MonotonicSource source);
    static qint64 monotonicNow();

    // The last reported paths, oldest first, at most three; "~" for the home folder.
    QStringList recent() const { return m_recent; }

    // Adds a path on the main thread (what a passed report does).
    void add(const QString &path);

Q_SIGNALS:
    void recentChanged();

private:
    ScanActivity() = default;
    QStringList m_recent;
};
