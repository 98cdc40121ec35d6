#include "engine/ProgressTracker.h"

#include "engine/HistoryLog.h"
#include "engine/TrashUndo.h"
#include "engine/VolumeInfo.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

ProgressTracker *sharedTracker = nullptr;

// Stored byte counts are floating-point numbers; one that is not a finite number
// within the 64-bit range, or is negative, reads as 0.
// A stored count: a finite, whole, non-negative number within the 64-bit range. 2^63 is
// what a saturated count becomes as a floating-point number: it reads back as the
// largest count.
std::optional<qint64> wholeCount(double v)
{
    constexpr double twoTo63 = 9.2233720368547758e18;
    if (!std::isfinite(v) || v < 0 || v > twoTo63 || v != std::floor(v))
        return std::nullopt;
    return v == twoTo63 ? std::numeric_limits<qint64>::max() : qint64(v);
}

qint64 storedWhole(const UserDefaults &d, const QString &key)
{
    const std::optional<double> v = d.doubleValue(key);
    return v ? wholeCount(std::floor(*v)).value_or(0) : 0;
}

qint64 storedCount(const UserDefaults &d, const QString &key)
{
    return std::max<qint64>(0, d.integerValue(key).value_or(0));
}

// Totals never wrap: they stop at the largest count.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}

qint64 homeFreeBytes()
{
    const std::optional<VolumeInfo> home = VolumeInfo::read(Folders::home());
    return home ? home->freeBytes : 0;
}

} // namespace

ProgressTracker &ProgressTracker::shared()
{
    if (!sharedTracker)
        sharedTracker = new ProgressTracker();
    return *sharedTracker;
}

ProgressTracker *ProgressTracker::create(QQmlEngine *, QJSEngine *)
{
    ProgressTracker *t = &shared();
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

void ProgressTracker::resetShared()
{
    delete sharedTracker;
    sharedTracker = nullptr;
}

QString ProgressTracker::dayKey(const QDateTime &when)
{
    return QLocale::c().toString(when.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}

QString ProgressTracker::monthKey(const QDateTime &when)
{
    return QLocale::c().toString(when.toLocalTime().date(), QStringLiteral("yyyy-MM"));
}

ProgressTracker::ProgressTracker()
    : m_defaults(UserDefaults::standard())
{
    reloadStored();

    m_baselineFree = storedWhole(m_defaults, QStringLiteral("stats.baselineFree"));
    if (m_baselineFree < 1) {
        m_baselineFree = homeFreeBytes();
        m_defaults.setDouble(QStringLiteral("stats.baselineFree"), double(m_baselineFree));
    }

    m_shownMonth = monthKey(Clock::now());
    m_shownMonthFreed = monthSum(m_shownMonth);

    // Statistics lost but history kept: take the totals back from the log.
    if (m_totalFreed == 0 && m_sessions == 0) {
        const auto [freed, items] = HistoryLog::cleanupTotals();
        if (freed > 0) {
            m_totalFreed = freed;
            m_itemsRemoved = items;
            m_sessions = 1;
        }
    }

    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, [this] {
        updateMonth();
        armMidnightTimer();
    });
    armMidnightTimer();
}

void ProgressTracker::reloadStored()
{
    // A total that is not stored keeps its value here (taken back from the history).
    const UserDefaults &d = m_defaults;
    if (d.contains(QStringLiteral("stats.totalFreed")))
        m_totalFreed = storedWhole(d, QStringLiteral("stats.totalFreed"));
    if (d.contains(QStringLiteral("stats.ramFreed")))
        m_ramFreed = storedWhole(d, QStringLiteral("stats.ramFreed"));
    if (d.contains(QStringLiteral("stats.items")))
        m_itemsRemoved = storedCount(d, QStringLiteral("stats.items"));
    if (d.contains(QStringLiteral("stats.sessions")))
        m_sessions = storedCount(d, QStringLiteral("stats.sessions"));
    if (const std::optional<QDateTime> last = d.dateValue(QStringLiteral("stats.lastCleanup")))
        m_lastCleanup = *last;
    if (const auto data = d.dataValue(QStringLiteral("stats.dailyFreed"))) {
        const QJsonDocument doc = QJsonDocument::fromJson(*data);
        QMap<QString, qint64> days;
        bool whole = doc.isObject();
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); whole && it != object.end(); ++it) {
            const std::optional<qint64> v =
                it.value().isDouble() ? wholeCount(it.value().toDouble()) : std::optional<qint64>();
            if (!v)
                whole = false;
            else
                days.insert(it.key(), *v);
        }
        if (whole)
            m_dailyFreed = days;
    }

}

void ProgressTracker::armMidnightTimer()
{
    const QDateTime now = Clock::now().toLocalTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    const qint64 ms = std::clamp<qint64>(now.msecsTo(midnight) + 1000, 1000, 25LL * 3600 * 1000);
    m_midnight.start(int(ms));
}

qint64 ProgressTracker::monthSum(const QString &month) const
{
    qint64 sum = 0;
    for (auto it = m_dailyFreed.begin(); it != m_dailyFreed.end(); ++it)
        if (it.key().startsWith(month))
            sum = saturatingAdd(sum, it.value());
    return sum;
}

qint64 ProgressTracker::monthFreed() const { return monthSum(monthKey(Clock::now())); }

void ProgressTracker::updateMonth()
{
    const QString month = monthKey(Clock::now());
    const qint64 sum = monthSum(month);
    const bool changed = month != m_shownMonth || sum != m_shownMonthFreed;
    m_shownMonth = month;
    m_shownMonthFreed = sum;
    if (changed)
        Q_EMIT monthFreedChanged();
}

QVariantMap ProgressTracker::dailyFreedMap() const
{
    QVariantMap map;
    for (auto it = m_dailyFreed.begin(); it != m_dailyFreed.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void ProgressTracker::record(qint64 freed, qint64 items)
{
    if (freed < 1 && items < 1)
        return;
    const QDateTime now = Clock::now();
    freed = std::max<qint64>(0, freed);
    items = std::max<qint64>(0, items);
    // Added to the totals as stored, which another copy of the program may have raised.
    m_defaults.update([&] {
        reloadStored();
        m_totalFreed = saturatingAdd(m_totalFreed, freed);
        m_itemsRemoved = saturatingAdd(m_itemsRemoved, items);
        m_sessions = saturatingAdd(m_sessions, 1);
        m_lastCleanup = now;
        qint64 &day = m_dailyFreed[dayKey(now)];
        day = saturatingAdd(day, freed);
        save();
    });

    Q_EMIT totalFreedChanged();
    Q_EMIT itemsRemovedChanged();
    Q_EMIT sessionsChanged();
    Q_EMIT lastCleanupChanged();
    Q_EMIT dailyFreedChanged();
    m_shownMonth = monthKey(now);
    m_shownMonthFreed = monthSum(m_shownMonth);
    Q_EMIT monthFreedChanged();
    Q_EMIT diskSpaceChanged();

    HistoryLog::append(QStringLiteral("cleanup"), freed, items);
}

void ProgressTracker::record(qint64 freed, qint64 items, const QString &trashLabel)
{
    record(freed, items);
    if (freed >= 1 || items >= 1)
        TrashUndo::shared().countBatch(trashLabel, freed, items);
}

void ProgressTracker::takeBack(qint64 freed, qint64 items, const QDateTime &counted)
{
    freed = std::max<qint64>(0, freed);
    items = std::max<qint64>(0, items);
    if (freed < 1 && items < 1)
        return;
    m_defaults.update([&] {
        reloadStored();
        m_totalFreed = std::max<qint64>(0, m_totalFreed - std::min(freed, m_totalFreed));
        m_itemsRemoved = std::max<qint64>(0, m_itemsRemoved - std::min(items, m_itemsRemoved));
        // The day the clean was counted gives back what it can; a day never goes below 0.
        const QString key = dayKey(counted.isValid() ? counted : Clock::now());
        if (auto day = m_dailyFreed.find(key); day != m_dailyFreed.end())
            *day -= std::min(freed, *day);
        save();
    });

    Q_EMIT totalFreedChanged();
    Q_EMIT itemsRemovedChanged();
    Q_EMIT dailyFreedChanged();
    m_shownMonth = monthKey(Clock::now());
    m_shownMonthFreed = monthSum(m_shownMonth);
    Q_EMIT monthFreedChanged();
    Q_EMIT diskSpaceChanged();

    HistoryLog::append(QStringLiteral("undo"), freed, items);
}

void ProgressTracker::noteSpaceReturned() { Q_EMIT diskSpaceChanged(); }

void ProgressTracker::save()
{
    m_defaults.setDouble(QStringLiteral("stats.totalFreed"), double(m_totalFreed));
    m_defaults.setInteger(QStringLiteral("stats.items"), m_itemsRemoved);
    m_defaults.setInteger(QStringLiteral("stats.sessions"), m_sessions);
    if (m_lastCleanup.isValid())
        m_defaults.setDate(QStringLiteral("stats.lastCleanup"), m_lastCleanup);
    else
        m_defaults.remove(QStringLiteral("stats.lastCleanup"));
    QJsonObject days;
    for (auto it = m_dailyFreed.begin(); it != m_dailyFreed.end(); ++it)
        days.insert(it.key(), double(it.value()));
    m_defaults.setData(QStringLiteral("stats.dailyFreed"), QJsonDocument(days).toJson(QJsonDocument::Compact));
}

void ProgressTracker::recordRAM(qint64 freed)
{
    if (freed < 1)
        return;
    m_defaults.update([&] {
        if (m_defaults.contains(QStringLiteral("stats.ramFreed")))
            m_ramFreed = storedWhole(m_defaults, QStringLiteral("stats.ramFreed"));
        m_ramFreed = saturatingAdd(m_ramFreed, freed);
        m_defaults.setDouble(QStringLiteral("stats.ramFreed"), double(m_ramFreed));
    });
    Q_EMIT ramFreedChanged();
}

qint64 ProgressTracker::lighterBytes() const { return homeFreeBytes() - m_baselineFree; }

QList<DayBytes> ProgressTracker::dailySeries(int days) const
{
    QList<DayBytes> series;
    const QDateTime now = Clock::now().toLocalTime();
    const QLocale locale = localizationLocale();
    for (int offset = days - 1; offset >= 0; --offset) {
        const QDate date = now.date().addDays(-offset);
        if (!date.isValid())
            continue;
        DayBytes day;
        day.bytes = m_dailyFreed.value(QLocale::c().toString(date, QStringLiteral("yyyy-MM-dd")), 0);
        day.label = locale.dayName(date.dayOfWeek(), QLocale::NarrowFormat);
        series.append(day);
    }
    return series;
}

QVariantList ProgressTracker::dailySeriesList(int days) const
{
    QVariantList list;
    for (const DayBytes &d : dailySeries(days))
        list.append(QVariantMap{{QStringLiteral("label"), d.label}, {QStringLiteral("bytes"), d.bytes}});
    return list;
}
