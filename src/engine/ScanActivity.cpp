#include "engine/ScanActivity.h"

#include "platform/Folders.h"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>
#include <ctime>
#include <limits>

namespace {

ScanActivity *sharedInstance = nullptr;

qint64 systemMonotonic()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Set by tests before any walk runs; read without synchronisation so that a dropped
// report costs one clock read and one atomic load only.
ScanActivity::MonotonicSource monotonicSource = &systemMonotonic;

// The time of the last report let through; far in the past at start, so the first passes.
constexpr qint64 never = std::numeric_limits<qint64>::min() / 2;
std::atomic<qint64> lastPassed{never};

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
    QQmlEngine::setObjectOwnership(activity, QQmlEngine::CppOwnership);
    return activity;
}

void ScanActivity::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
    lastPassed.store(never, std::memory_order_relaxed);
}

void ScanActivity::setMonotonicSource(MonotonicSource source)
{
    monotonicSource = source ? source : &systemMonotonic;
}

qint64 ScanActivity::monotonicNow() { return monotonicSource(); }

bool ScanActivity::admit()
{
    const qint64 now = monotonicNow();
    qint64 last = lastPassed.load(std::memory_order_relaxed);
    if (now - last <= throttleNanoseconds)
        return false;
    // Several walkers may get here at once: only the one that moves the time wins.
    return lastPassed.compare_exchange_strong(last, now, std::memory_order_relaxed);
}

void ScanActivity::publish(const QString &path)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [path] { ScanActivity::shared().add(path); }, Qt::QueuedConnection);
}

void ScanActivity::report(const QString &path)
{
    if (admit())
        publish(path);
}

void ScanActivity::add(const QString &path)
{
    const QString home = Folders::home();
    QString shown = path;
    if (!home.isEmpty() && home != QLatin1String("/") && path.startsWith(home)
        && (path.size() == home.size() || path.at(home.size()) == QLatin1Char('/')))
        shown = QLatin1Char('~') + path.mid(home.size());
    m_recent.append(shown);
    while (m_recent.size() > 3)
        m_recent.removeFirst();
    Q_EMIT recentChanged();
}
