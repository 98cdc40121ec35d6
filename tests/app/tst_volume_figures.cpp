#include "TestMain.h"

#include "FakeClock.h"
#include "FakeVolumeSource.h"
#include "SystemFixture.h"

#include "app/HomeDashboard.h"
#include "app/MainWindowModel.h"
#include "app/SidebarFooter.h"
#include "engine/ProgressTracker.h"
#include "menubar/MenuBarViewModel.h"
#include "menubar/detail/MonitorDetailViewModel.h"
#include "menubar/sheets/VitalsViewModel.h"
#include "monitor/SystemMonitor.h"
#include "monitor/VolumeFigures.h"
#include "platform/SystemSources.h"
#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

constexpr qint64 gb = 1'000'000'000;
constexpr qint64 total = 500 * gb;

VolumeInfo volumeWithFree(qint64 free)
{
    VolumeInfo v;
    v.name = QStringLiteral("Home");
    v.totalBytes = total;
    v.freeBytes = free;
    return v;
}

} // namespace

// The free space of the home volume, as the sidebar, Home, the pop-up, the storage panel
// and the vitals sheet show it: one figure from one store, moving with the volume.
class TestVolumeFigures : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<SystemFixture> fx;
    FakeVolumeSource *volumes = nullptr;

    // Changed only while no read is under way (the fake is read on worker threads).
    void setFree(qint64 free) { volumes->volumes.insert(QStringLiteral("/"), capacitiesOf("Home", total, free)); }

private Q_SLOTS:
    void initTestCase() { TestSandbox::installFakeServices(); }

    void init()
    {
        TestSandbox::current()->reset();
        UserDefaults::standard().setValue("app.language", "en");
        clock = std::make_unique<FakeClock>();
        fx = std::make_unique<SystemFixture>();
        fx->procStat("cpu 100 0 100 800 0 0 0 0 0 0");
        fx->meminfo("MemTotal: 16000000 kB\nMemFree: 1 kB\nMemAvailable: 12000000 kB\n");
        auto backend = std::make_unique<LinuxSystemSources>(fx->root());
        backend->setAddressReader([] { return QList<InterfaceReading>(); });
        backend->setEstimateReader([] { return std::optional<BatteryEstimate>(); });
        backend->setSmartReader([] { return std::optional<QString>(); });
        Service<SystemSources>::set(std::move(backend));
        auto fake = std::make_unique<FakeVolumeSource>();
        volumes = fake.get();
        volumes->addVolume(QStringLiteral("/"), capacitiesOf("Home", total, 100 * gb));
        Service<VolumeSource>::set(std::move(fake));
        ProgressTracker::resetShared();
        VolumeFigures::resetShared();
        SystemMonitor::resetShared();
    }

    void cleanup()
    {
        SystemMonitor::resetShared();
        SystemMonitor::readerPool().waitForDone();
        VolumeFigures::resetShared();
        ProgressTracker::resetShared();
        Service<SystemSources>::set(nullptr);
        Service<VolumeSource>::set(nullptr);
        clock.reset();
    }

    // Every screen shows the figure of the last reading: after one more sample of the
    // monitor, and at once after a removal (no sample in between). The share is rounded
    // up as df(1) does, in the sidebar's line and ring and in the panels' gauges alike:
    // 371.5 of 500 GB in use is 74.3 %, shown as 75 %.
    void everyScreenShowsTheLastReading()
    {
        MainWindowModel window;
        HomeDashboard home;
        MenuBarViewModel popup(MenuBarViewModel::Services{});
        VitalsViewModel vitals(VitalsViewModel::Services{});
        // The storage panel's own list read the home volume long ago.
        VolumeInfo listed = volumeWithFree(1 * gb);
        listed.holdsHome = true;
        MonitorDetailViewModel::Services panelServices;
        panelServices.volumes = [listed] { return QtFuture::makeReadyFuture(QList<VolumeInfo>{listed}); };
        MonitorDetailViewModel storage(panelServices);
        storage.setMonitorRaw(QStringLiteral("storage"));
        storage.appear();
        QAbstractItemModelTester legendTester(storage.legendRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester gaugeTester(vitals.gauges(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(storage.volumeNames(), QStringList{QStringLiteral("Home")});

        const auto shown = [&] {
            QString panelFree;
            for (const QVariantMap &row : storage.legendRows()->rows())
                if (row.value("key").toString() == QLatin1String("md.legend.free"))
                    panelFree = row.value("value").toString();
            return QStringList{
                SidebarFooter::freeLine(window.volumeUsed(), window.volumeFree()),
                QString::number(SidebarFooter::usedPercent(window.volumeUsed(), window.volumeFree())),
                home.storageValue(),
                popup.storageValue(),
                panelFree + QStringLiteral(" · ") + storage.gaugeCenter(),
                vitals.gauges()->value("md.monitor.storage", "caption").toString() + QStringLiteral(" · ")
                    + vitals.gauges()->value("md.monitor.storage", "center").toString(),
            };
        };
        const auto expected = [](const QString &free, int percent) {
            const QString p = QString::number(percent);
            return QStringList{free + " free · " + p + "%", p,          free + " free", "Available: " + free,
                               free + " · " + p + "%",      "Free " + free + " · " + p + "%"};
        };

        home.appeared(); // starts the monitor: its first sample reads the volume
        QTRY_COMPARE(shown(), expected("100 GB", 80));

        setFree(128'500'000'000);
        clock->advance(2);
        SystemMonitor::shared().tick();
        QTRY_COMPARE(shown(), expected("128.5 GB", 75));

        // A removal: the statistics record it, and the volume is read again at once.
        setFree(140 * gb);
        ProgressTracker::shared().record(11'500'000'000, 3);
        QTRY_COMPARE(shown(), expected("140 GB", 72));

        // The Trash emptied of items counted before: the space comes back only now.
        QTRY_VERIFY(!VolumeFigures::shared().isReading());
        setFree(150 * gb);
        ProgressTracker::shared().noteSpaceReturned();
        QTRY_COMPARE(shown(), expected("150 GB", 70));
    }

    // Readings finish in any order: one that started before the figures shown were
    // read is dropped, and one that gave nothing (a hung mount) keeps them.
    void lateAndFailedReadingsKeepTheNewestFigures()
    {
        VolumeFigures &figures = VolumeFigures::shared();
        QSignalSpy changed(&figures, &VolumeFigures::changed);
        const quint64 first = figures.beginRead();
        const quint64 second = figures.beginRead();
        figures.take(second, volumeWithFree(200 * gb));
        figures.take(first, volumeWithFree(100 * gb));
        QCOMPARE(figures.freeBytes(), double(200 * gb));
        figures.take(figures.beginRead(), std::nullopt);
        QVERIFY(figures.known());
        QCOMPARE(figures.freeBytes(), double(200 * gb));
        QCOMPARE(changed.count(), 1);

        // A request during a reading is served by one more reading after it.
        setFree(300 * gb);
        const int readsBefore = volumes->reads;
        figures.refresh();
        figures.refresh();
        QVERIFY(figures.isReading());
        QTRY_VERIFY(!figures.isReading());
        QCOMPARE(figures.freeBytes(), double(300 * gb));
        QCOMPARE(volumes->reads - readsBefore, 2);
    }
};

BRINMOOR_TEST_MAIN(TestVolumeFigures)
#include "tst_volume_figures.moc"
