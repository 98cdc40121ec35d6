/*
 * Holds the short list of recent paths shown during a scan and connects it to the throttled feed.
 * A static initializer registers addToShared as the feed's sink, so a passed report runs through
 * shared() into add(), which updates the list and signals QML. Clock, throttle and reporting calls
 * just forward to the feed.
 */
#include "engine/ScanActivity.h"

#include "platform/Folders.h"

namespace {

// Created and deleted without a lock, so shared() and resetShared() belong on one thread.
ScanActivity *sharedInstance = nullptr;

void addToShared(const QString &path) { ScanActivity::shared().add(path); }

// The store receives what walks report from the start, whether or not a screen has
// asked for it yet (it is created on the first report that passes).
[[maybe_unused]] const bool receivesReports = (ScanActivityFeed::setSink(&addToShared), true);

} // namespace

ScanActivity &ScanActivity::shared()
{
    if (!sharedInstance)
        sharedInstance = new ScanActivity();
    return *sharedInstance;
}

ScanActivity *ScanActivity::create(QQmlEngine *, QJSEngine *)
{
    ScanActivity *activity = &shared();
    // Without this the QML engine could delete the object while sharedInstance still points to it.
    QQmlEngine::setObjectOwnership(activity, QQmlEngine::CppOwnership);
    return activity;
}

// References taken earlier dangle after this. The sink stays installed, so the next passed report
// builds a new store.
void ScanActivity::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
    ScanActivityFeed::resetThrottle();
}

void ScanActivity::setMonotonicSource(MonotonicSource source) { ScanActivityFeed::setMonotonicSource(source); }

qint64 ScanActivity::monotonicNow() { return ScanActivityFeed::monotonicNow(); }

bool ScanActivity::admit() { return ScanActivityFeed::admit(); }

void ScanActivity::publish(const QString &path) { ScanActivityFeed::publish(path); }

void ScanActivity::report(const QString &path) { ScanActivityFeed::report(path); }

void ScanActivity::add(const QString &path)
{
    const QString home = Folders::home();
    QString shown = path;
    // The character after the prefix must be a slash: with home "/home/u", "/home/u/x" becomes
    // "~/x" but "/home/user/x" stays whole. A home of "/" is not shortened.
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home)
        && (path.size() == home.size() || path.at(home.size()) == QLatin1Char('/')))
        shown = QLatin1Char('~') + path.mid(home.size());
    m_recent.append(shown);
    while (m_recent.size() > 3)
        m_recent.removeFirst();
    Q_EMIT recentChanged();
}
