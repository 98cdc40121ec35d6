// The cost of one system-monitor sample on this machine.
//
// Takes 500 samples through SystemMonitor (reads on the worker thread, publish on the
// main thread, with the program's own schedule: temperatures every third sample,
// battery time every sixteenth, interface kinds every thirty-first, on a clock that
// moves 2 s per sample) and prints the process CPU time per sample, side by side with
// a minimal loop that only opens and reads the same files (the floor).
// Goal: at most 3x the floor.
//
// With "--paced N" it takes N samples at the monitor's real pace, one every 2 seconds
// (the caches go cold in between, as they do in the running program), then N floor
// samples at the same pace, and prints both with their ratio.
//
// With "--live N" it samples N times on the real clock and timer instead and prints
// the figures, to set beside `vmstat 2`, `free -b` and /sys/class/net counters.
//
// A sample starts no child process. To check: 
//   strace -f -c -e trace=process build/bench/bench_monitor_sample
// shows clone/clone3 for the thread pool only, no fork, vfork or execve after start.
#include "monitor/SystemMonitor.h"
#include "platform/Clock.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTextStream>
#include <QTime>

#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double wallSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void slurp(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
}

std::vector<std::string> entries(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *d = ::opendir(folder.c_str())) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The same reads, with nothing around them.
void floorSample(int index, const std::string &home)
{
    slurp("/proc/stat");
    slurp("/proc/meminfo");
    struct statvfs st;
    ::statvfs(home.c_str(), &st);
    for (const auto &ps : entries("/sys/class/power_supply"))
        for (const char *f : {"type", "scope", "status", "present", "capacity", "energy_now", "energy_full"})
            slurp("/sys/class/power_supply/" + ps + "/" + f);
    if (index % 3 == 0) {
        for (const auto &hw : entries("/sys/class/hwmon")) {
            slurp("/sys/class/hwmon/" + hw + "/name");
            for (const auto &f : entries("/sys/class/hwmon/" + hw))
                if (f.rfind("temp", 0) == 0)
                    slurp("/sys/class/hwmon/" + hw + "/" + f);
        }
    }
    if (index % 31 == 0)
        for (const auto &n : entries("/sys/class/net"))
            slurp("/sys/class/net/" + n + "/uevent");
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) == 0)
        ::freeifaddrs(list);
    for (const auto &n : entries("/sys/class/net")) {
        slurp("/sys/class/net/" + n + "/statistics/rx_bytes");
        slurp("/sys/class/net/" + n + "/statistics/tx_bytes");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc > 2 && QByteArray(argv[1]) == "--live") {
        int left = std::max(2, atoi(argv[2]));
        SystemMonitor &monitor = SystemMonitor::shared();
        QObject::connect(&monitor, &SystemMonitor::statsChanged, &app, [&] {
            const SystemStats &s = monitor.stats();
            out << QString::asprintf("%s cpu %5.1f%%  used %lld  total %lld  %s down %.0f B/s up %.0f B/s\n",
                                     qPrintable(QTime::currentTime().toString("HH:mm:ss.zzz")), s.cpuUsage * 100,
                                     s.memoryUsed, s.memoryTotal,
                                     qPrintable(s.networkInterface.value_or(QStringLiteral("-"))), s.networkDown,
                                     s.networkUp);
            out.flush();
            if (--left == 0)
                app.quit();
        });
        monitor.start();
        return app.exec();
    }
    const bool paced = argc > 2 && QByteArray(argv[1]) == "--paced";
    const int samples = paced ? std::max(2, atoi(argv[2])) : argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    // The pause between two samples: none in the tight loop, the monitor's 2 s paced.
    auto pause = [paced] {
        if (paced)
            ::usleep(2'000'000);
    };

    QDateTime fake = QDateTime::currentDateTimeUtc();
    Clock::setSource([&fake] { return fake; });

    SystemMonitor &monitor = SystemMonitor::shared();
    QEventLoop loop;
    QObject::connect(&monitor, &SystemMonitor::statsChanged, &loop, &QEventLoop::quit);

    // Warm-up: the thread pool and the first reads.
    monitor.tick();
    loop.exec();

    // Only the samples count, not the pauses between them.
    double monitorCpuTotal = 0, monitorWallTotal = 0;
    for (int i = 0; i < samples; ++i) {
        pause();
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        fake = fake.addMSecs(2000);
        monitor.tick();
        loop.exec();
        monitorCpuTotal += cpuSeconds() - cpu0;
        monitorWallTotal += wallSeconds() - wall0;
    }
    const double monitorCpu = monitorCpuTotal / samples;
    const double monitorWall = monitorWallTotal / samples;

    const std::string home = Folders::home().toStdString();
    double floorCpuTotal = 0, floorWallTotal = 0;
    for (int i = 0; i < samples; ++i) {
        pause();
        const double cpu0 = cpuSeconds(), wall0 = wallSeconds();
        floorSample(i, home);
        floorCpuTotal += cpuSeconds() - cpu0;
        floorWallTotal += wallSeconds() - wall0;
    }
    const double floorCpu = floorCpuTotal / samples;
    const double floorWall = floorWallTotal / samples;

    out << "samples: " << samples << (paced ? " (one every 2 s)" : " (tight loop)") << "\n";
    out << QString::asprintf("monitor sample: %.1f us CPU, %.1f us wall\n", monitorCpu * 1e6, monitorWall * 1e6);
    out << QString::asprintf("floor (reads only): %.1f us CPU, %.1f us wall\n", floorCpu * 1e6, floorWall * 1e6);
    out << QString::asprintf("ratio: %.2fx CPU\n", floorCpu > 0 ? monitorCpu / floorCpu : 0.0);

    const SystemStats &s = monitor.stats();
    out << QString::asprintf("last sample: cpu %.3f, memory %lld / %lld, disk free %lld / %lld, net %s\n", s.cpuUsage,
                             s.memoryUsed, s.memoryTotal, s.diskFree, s.diskTotal,
                             qPrintable(s.networkInterface.value_or(QStringLiteral("none"))));
    Clock::setSource({});
    return 0;
}
