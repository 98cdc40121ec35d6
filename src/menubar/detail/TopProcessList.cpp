/*
 * Lists the busiest processes and asks one to quit after the user confirms. New processes, a new
 * sort order and a language change all lead to rebuild(), which picks the shown rows and holds a
 * handle for each process that may be quit. A quit needs its pid in both m_shown and m_handles,
 * which rebuild() replaces together. From the button it runs through requestQuit(), confirmQuit()
 * and quitProcess(); m_pendingPid carries the choice between them, with 0 meaning none.
 */
#include "menubar/detail/TopProcessList.h"

#include "monitor/SystemMonitor.h"
#include "platform/ProcessControl.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"
#include "settings/NumberText.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

TopProcessList::Services TopProcessList::Services::production()
{
    Services s;
    s.refreshDetails = [] { SystemMonitor::shared().refreshDetails(); };
    s.postDelayed = [](int ms, std::function<void()> work) {
        // The timer belongs to the application object, so the work still runs when the list is
        // destroyed within the delay. For that reason the work must not refer to the list.
        QTimer::singleShot(ms, QCoreApplication::instance(), std::move(work));
    };
    return s;
}

TopProcessList::TopProcessList(QObject *parent)
    : TopProcessList(Services::production(), parent)
{
}

TopProcessList::TopProcessList(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_rows({"pid", "name", "usage", "canQuit", "quitHelp"})
{
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key.isEmpty() || key == QLatin1String("app.language")) {
            // The rows store localized help text and must be made again. The confirmation texts
            // are computed when read and need only a signal, and only if the question is still
            // open after rebuild().
            rebuild();
            if (confirming())
                Q_EMIT confirmingChanged();
        }
    });
}

TopProcessList::~TopProcessList() = default;

QList<TopProcess> TopProcessList::shown(const QList<TopProcess> &published, const QString &sort)
{
    QList<TopProcess> list = published;
    const bool byMemory = sort == QLatin1String("memory");
    std::stable_sort(list.begin(), list.end(), [byMemory](const TopProcess &a, const TopProcess &b) {
        return byMemory ? a.memPercent > b.memPercent : a.cpuPercent > b.cpuPercent;
    });
    // Cut only after sorting, so a heavy process published in place 40 still gets among the ten.
    if (list.size() > shownLimit)
        list.resize(shownLimit);
    return list;
}

QString TopProcessList::usageText(const TopProcess &process, const QString &sort, qint64 memoryTotal)
{
    if (sort != QLatin1String("memory"))
        return decimalText(process.cpuPercent, 1) + QLatin1Char('%');
    // A gigabyte is 10^9 bytes here. Of 16,000,000,000 bytes, 5% is 0.8 and shows as GB, while
    // 0.5% is 0.08 and shows as 80 MB.
    const double gigabytes = process.memPercent / 100.0 * double(memoryTotal) / 1'000'000'000.0;
    if (gigabytes >= 0.1)
        return decimalText(gigabytes, 1) + QStringLiteral(" GB");
    // Tiny shares are lifted: 0.0003 GB would be 0.3 MB and reads 1 MB. A memory total of 0 gives
    // 1 MB as well.
    return decimalText(std::max(1.0, gigabytes * 1000.0), 0) + QStringLiteral(" MB");
}

QString TopProcessList::displayName(const QString &name)
{
    // The process table gives command names, which are no paths ("kworker/3:1" is a
    // name); only a name given as a full path is cut to its last part.
    if (!name.startsWith(QLatin1Char('/')))
        return name;
    QString path = name;
    // Trailing slashes would leave an empty last part: "/opt/app/" becomes "/opt/app" and then
    // "app". One character is kept, so "//" ends as "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || path.size() == 1)
        return path;
    return path.mid(slash + 1);
}

bool TopProcessList::canQuit(const TopProcess &process, qint32 ownPid)
{
    // rebuild() reads pid and startTicks without another check once this is true, so both tests
    // must stay. The start time is needed because the system reuses pids, and pid 1 is the init
    // process.
    return process.pid && *process.pid >= 2 && *process.pid != ownPid && process.startTicks
           && !process.kernelThread && !process.name.contains(QLatin1String("kernel_task"));
}

void TopProcessList::setProcesses(const QList<TopProcess> &published, qint64 memoryTotal)
{
    m_published = published;
    m_memoryTotal = memoryTotal;
    rebuild();
}

void TopProcessList::setSort(const QString &sort)
{
    // Other values are dropped without a signal, which keeps m_sort at one of the two names.
    if (sort != QLatin1String("cpu") && sort != QLatin1String("memory"))
        return;
    if (m_sort == sort)
        return;
    m_sort = sort;
    Q_EMIT sortChanged();
    rebuild();
}

void TopProcessList::rebuild()
{
    m_shown = shown(m_published, m_sort);
    ProcessControl &control = ProcessControl::shared();
    const qint32 own = control.ownPid();
    // Hold each quittable process as it is listed; a hold on a process no longer
    // listed is let go.
    QHash<qint32, std::shared_ptr<ProcessHandle>> handles;
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const TopProcess &p = m_shown.at(i);
        std::shared_ptr<ProcessHandle> handle;
        if (canQuit(p, own)) {
            handle = m_handles.value(*p.pid);
            // A held handle is kept while the start time matches. If pid 4100 was held with start
            // 900 and is now listed with start 5200, it names a new process and needs its own
            // hold.
            if (!handle || handle->startTicks() != *p.startTicks)
                handle = control.hold(*p.pid, *p.startTicks);
            // When the hold fails, the process stays listed but its row has canQuit false.
            if (handle)
                handles.insert(*p.pid, handle);
        }
        const QString name = displayName(p.name);
        // A process without a pid is keyed by its position, such as "row3", which cannot clash
        // with a numeric key.
        rows.append({{QStringLiteral("key"), p.pid ? QString::number(*p.pid) : QStringLiteral("row%1").arg(i)},
                     {QStringLiteral("pid"), p.pid ? *p.pid : 0},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("usage"), usageText(p, m_sort, m_memoryTotal)},
                     {QStringLiteral("canQuit"), handle != nullptr},
                     {QStringLiteral("quitHelp"), localized(QStringLiteral("md.quit.help"), {name})}});
    }
    m_handles = handles;
    m_rows.setRows(rows);
    if (m_pendingPid != 0 && !m_handles.contains(m_pendingPid))
        cancelQuit(); // the process left the list: nothing to confirm any more
}

// The pointer leads into m_shown and is valid only until the next rebuild(). A row without a pid
// matches no number, not even 0.
const TopProcess *TopProcessList::shownRow(qint32 pid) const
{
    for (const TopProcess &p : m_shown) {
        if (p.pid == pid)
            return &p;
    }
    return nullptr;
}

QString TopProcessList::confirmTitle() const
{
    return confirming() ? localized(QStringLiteral("md.quit.confirm.title"), {m_pendingName}) : QString();
}

QString TopProcessList::confirmMessage() const
{
    return confirming() ? localized(QStringLiteral("md.quit.confirm.message")) : QString();
}

void TopProcessList::requestQuit(int pid)
{
    const TopProcess *row = shownRow(pid);
    // Rows without a held process are ignored. A request made while another is open takes its
    // place.
    if (!row || !m_handles.contains(pid))
        return;
    m_pendingPid = pid;
    // The name is copied because rebuild() may replace the row while the question is open.
    m_pendingName = displayName(row->name);
    Q_EMIT confirmingChanged();
}

void TopProcessList::confirmQuit()
{
    // Saved before cancelQuit() clears it. The question closes first, so a second confirmQuit()
    // finds 0 and does nothing.
    const qint32 pid = m_pendingPid;
    cancelQuit();
    if (pid != 0)
        quitProcess(pid);
}

void TopProcessList::cancelQuit()
{
    if (m_pendingPid == 0)
        return;
    m_pendingPid = 0;
    m_pendingName.clear();
    Q_EMIT confirmingChanged();
}

bool TopProcessList::quitProcess(qint32 pid)
{
    const TopProcess *row = shownRow(pid);
    const std::shared_ptr<ProcessHandle> handle = m_handles.value(pid);
    // Checked here again because this method can be called without requestQuit().
    if (!row || !handle || !canQuit(*row, ProcessControl::shared().ownPid()))
        return false;
    const bool sent = ProcessControl::shared().terminate(*handle);
    // The row stays until the refreshed list replaces it.
    if (m_services.postDelayed && m_services.refreshDetails)
        m_services.postDelayed(refreshDelayMs, m_services.refreshDetails);
    return sent;
}
