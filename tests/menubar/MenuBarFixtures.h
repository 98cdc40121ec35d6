#pragma once

#include "FakeVolumeSource.h"
#include "QuickTree.h"
#include "SystemFixture.h"

#include "menubar/MenuBarViewModel.h"
#include "platform/FanSource.h"
#include "platform/MachineName.h"
#include "platform/SystemPower.h"
#include "platform/SystemSources.h"

#include <QPromise>
#include <memory>

// A machine with a chosen processor and computer name.
class FixedMachineName : public MachineName
{
public:
    std::optional<QString> processorName() override { return processor; }
    std::optional<QString> computerName() override { return computer; }
    std::optional<QString> processor;
    std::optional<QString> computer;
};

// The monitor, the fans and the power supplies read an empty machine; no volumes.
inline void useEmptyMachine(const SystemFixture &machine)
{
    Service<SystemSources>::set(std::make_unique<LinuxSystemSources>(machine.root()));
    Service<FanSource>::set(std::make_unique<HwmonFanSource>(machine.root()));
    Service<SystemPower>::set(std::make_unique<SysfsSystemPower>(machine.root()));
    Service<VolumeSource>::set(std::make_unique<FakeVolumeSource>());
}

// The first item below a root (the root included) with this object name, shown or
// not; null when there is none.
inline QQuickItem *namedItem(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> all;
    visualTree(root, all);
    for (QQuickItem *item : std::as_const(all))
        if (item->objectName() == name)
            return item;
    return nullptr;
}

// The detail panel at its window's size, for a view model the test holds ("model").
inline const QByteArray monitorDetailSource = R"(
import QtQuick
import Brinmoor
Rectangle {
    id: root
    width: 396
    height: 660
    color: Theme.windowColor
    required property MonitorDetailViewModel model
    MonitorDetailView { anchors.fill: parent; vm: root.model; monitor: root.model.monitor }
}
)";

// The same panel under the name some tests use.
inline const QByteArray &detailSource = monitorDetailSource;

// A volume with the capacities a test names.
inline VolumeInfo volume(const QString &name, qint64 total, qint64 free, qint64 purgeable = 0)
{
    VolumeInfo v;
    v.name = name;
    v.totalBytes = total;
    v.freeBytes = free;
    v.purgeableBytes = purgeable;
    return v;
}

// A sample with the figures a test names; the rest stays at its default.
inline SystemStats sampleOf(qint64 diskTotal, qint64 diskFree, qint64 memoryUsed, qint64 memoryTotal, double cpu,
                            std::optional<qint64> memoryCache = std::nullopt)
{
    SystemStats s;
    s.memoryCache = memoryCache;
    s.diskTotal = diskTotal;
    s.diskFree = diskFree;
    s.memoryUsed = memoryUsed;
    s.memoryTotal = memoryTotal;
    s.cpuUsage = cpu;
    return s;
}

// The pop-up's services with every slow or outside piece held by the test: the
// Trash measurements, empty runs and purges wait until the test finishes them, the
// delayed work waits until the test runs it, and what the pop-up asked for is counted.
class PopupServices
{
public:
    template <class T>
    static QFuture<T> pending(QList<std::shared_ptr<QPromise<T>>> &into)
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        into.append(promise);
        return promise->future();
    }
    template <class T>
    static void finish(const std::shared_ptr<QPromise<T>> &promise, const T &value)
    {
        promise->addResult(value);
        promise->finish();
    }

    MenuBarViewModel::Services services()
    {
        MenuBarViewModel::Services s;
        s.measureTrash = [this] { return pending(trashMeasurements); };
        s.emptyTrash = [this] { return pending(emptyRuns); };
        s.purgeMemory = [this] { return pending(purges); };
        s.nextSample = [this](QObject *, std::function<void(const SystemStats &)> done) {
            sampleWaiters.append(std::move(done));
        };
        s.homeVolume = [this] { return pending(volumes); };
        s.recordMemoryFreed = [this](qint64 bytes) { recorded.append(bytes); };
        s.postDelayed = [this](int ms, QObject *, std::function<void()> work) {
            delayed.append({ms, std::move(work)});
        };
        s.startMonitoring = [this] { ++monitoringStarts; };
        s.openMainWindow = [this] { ++mainWindowOpens; };
        s.quit = [this] { ++quits; };
        return s;
    }

    // Runs the delayed work queued so far.
    void runDelayed()
    {
        const auto due = std::exchange(delayed, {});
        for (const auto &entry : due)
            entry.second();
    }

    QList<std::shared_ptr<QPromise<TrashUsage>>> trashMeasurements;
    QList<std::shared_ptr<QPromise<EmptyTrashResult>>> emptyRuns;
    QList<std::shared_ptr<QPromise<int>>> purges;
    QList<std::shared_ptr<QPromise<std::optional<VolumeInfo>>>> volumes;
    QList<std::function<void(const SystemStats &)>> sampleWaiters;
    QList<qint64> recorded;
    QList<std::pair<int, std::function<void()>>> delayed;
    int monitoringStarts = 0;
    int mainWindowOpens = 0;
    int quits = 0;
};

// Stands in for the application delegate and records the pop-up's callbacks.
class RecordingHost : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void onSelect(const QString &monitor) { calls.append(QStringLiteral("select:") + monitor); }
    Q_INVOKABLE void onClose() { calls.append(QStringLiteral("close")); }
    Q_INVOKABLE void onPinChange(bool pinned) { calls.append(QStringLiteral("pin:%1").arg(pinned)); }
    Q_INVOKABLE void onCompactChange(bool compact) { calls.append(QStringLiteral("compact:%1").arg(compact)); }
    QStringList calls;
};
