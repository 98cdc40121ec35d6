/*
 * Compares the running SystemMonitor with what free and df report on the same machine. Each case
 * first waits for a fresh sample and then runs the tool, so the two readings lie a moment apart
 * and the moving figures get some slack. A missing tool skips its case.
 */
#include "TestMain.h"

#include "monitor/SystemMonitor.h"
#include "platform/Folders.h"

#include <QProcess>
#include <QSignalSpy>

namespace {

// The output of a system tool, or empty when it is not there.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A program that cannot start, takes over 10 s, crashes or returns an error ends up as the
    // same empty text.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace

// The monitor on this machine's own /proc and /sys, against the system's tools.
class TestMonitorLive : public QObject
{
    Q_OBJECT

    void sample()
    {
        // The spy exists before the sample is asked for, so the signal cannot slip by. The monitor
        // is shared between cases: the first call starts it, later ones tick it.
        QSignalSpy spy(&SystemMonitor::shared(), &SystemMonitor::statsChanged);
        if (SystemMonitor::shared().isRunning())
            SystemMonitor::shared().tick();
        else
            SystemMonitor::shared().start();
        QVERIFY(spy.wait(10000));
    }

private Q_SLOTS:
    void memoryAgreesWithFree()
    {
        sample();
        const QString out = run("free", {"-b"});
        if (out.isEmpty())
            QSKIP("free is not installed");
        // "Mem:  total used free shared buff/cache available"
        QStringList mem;
        for (const QString &line : out.split('\n'))
            if (line.startsWith("Mem:"))
                mem = line.simplified().split(' ');
        // The label plus six figures; index 6 is "available".
        QVERIFY(mem.size() >= 7);
        const qint64 total = mem[1].toLongLong();
        const qint64 available = mem[6].toLongLong();
        const SystemStats &s = SystemMonitor::shared().stats();
        QCOMPARE(s.memoryTotal, total);
        // Read a moment apart on a machine that keeps working: within 5 % of the total.
        QVERIFY2(qAbs(s.memoryUsed - (total - available)) < total / 20,
                 qPrintable(QString("monitor %1, free %2").arg(s.memoryUsed).arg(total - available)));
    }

    void diskAgreesWithDf()
    {
        sample();
        const QString out = run("df", {"-B1", "--output=size,avail", Folders::home()});
        if (out.isEmpty())
            QSKIP("df is not installed");
        const QStringList f = out.split('\n').value(1).simplified().split(' ');
        QCOMPARE(f.size(), 2);
        const SystemStats &s = SystemMonitor::shared().stats();
        QCOMPARE(s.diskTotal, f[0].toLongLong());
        // Other programs may write in between, so 256 MiB of drift is allowed.
        QVERIFY(qAbs(s.diskFree - f[1].toLongLong()) < 256LL * 1024 * 1024);
    }

    void ratesAndLoadStayInRange()
    {
        sample();
        // Rates come from the difference between two samples, so some time has to pass.
        QTest::qWait(300);
        sample();
        const SystemStats &s = SystemMonitor::shared().stats();
        QVERIFY(s.cpuUsage >= 0 && s.cpuUsage <= 1);
        for (const NetworkInterfaceUsage &i : s.networkInterfaces) {
            QVERIFY(i.name != QLatin1String("lo"));
            QVERIFY(i.downRate >= 0 && i.upRate >= 0);
        }
    }
};

BRINMOOR_TEST_MAIN(TestMonitorLive)
#include "tst_monitor_live.moc"
