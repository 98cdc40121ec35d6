#include "SystemFixture.h"
#include "TestMain.h"

#include "platform/ProcessControl.h"
#include "platform/SystemSources.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A child of the test that waits for a signal and nothing else. It returns once the
// child has put back the default action of SIGTERM (the test framework's own handler
// is inherited until then), so a signal sent afterwards ends it.
pid_t spawnSleeper()
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGTERM, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    if (pid > 0 && ::read(ready[0], &byte, 1) != 1) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(ready[0]);
        return -1;
    }
    ::close(ready[0]);
    return pid;
}

std::optional<quint64> liveStart(pid_t pid)
{
    const auto line = readSystemFile(QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    if (!line)
        return std::nullopt;
    const auto p = ProcParse::pidStat(*line, 1);
    return p ? std::optional<quint64>(p->startTicks) : std::nullopt;
}

bool stillRunning(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

// Ends and reaps a child that is still there; the signal that ended it, else 0.
int reap(pid_t pid, bool terminate)
{
    if (terminate)
        ::kill(pid, SIGKILL);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

} // namespace

// Asking a process to quit reaches the listed process only: by pidfd, after the
// start time was checked when it was held and again right before the signal.
class TestProcessControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spawnedChildReceivesSigterm()
    {
        LinuxProcessControl control;
        const pid_t child = spawnSleeper();
        QVERIFY(child > 0);
        const auto start = liveStart(child);
        QVERIFY(start);
        const auto handle = control.hold(child, *start);
        QVERIFY(handle);
        QVERIFY(control.terminate(*handle));
        QCOMPARE(reap(child, false), SIGTERM);
    }

    // The pid now names another process than the one listed: no hold, no signal.
    void reusedPidIsNeverSignalled()
    {
        LinuxProcessControl control;
        const pid_t child = spawnSleeper();
        QVERIFY(child > 0);
        const auto start = liveStart(child);
        QVERIFY(start);
        QVERIFY(!control.hold(child, *start + 1)); // listed with another start
        QVERIFY(stillRunning(child));

        // Held, then the pid changes hands before the quit (the table says so).
        SystemFixture proc;
        proc.processStat(child, "sleeper", *start);
        LinuxProcessControl fixtureControl(proc.root());
        const auto handle = fixtureControl.hold(child, *start);
        QVERIFY(handle);
        proc.processStat(child, "newcomer", *start + 250);
        QVERIFY(!fixtureControl.terminate(*handle));
        QVERIFY(stillRunning(child));
        QCOMPARE(reap(child, true), SIGKILL);
    }

    // The held process ended meanwhile: even when the table still shows the listed
    // start, the pidfd does not reach whatever holds the pid now.
    void endedProcessIsNotReachedThroughItsPid()
    {
        const pid_t child = spawnSleeper();
        QVERIFY(child > 0);
        const auto start = liveStart(child);
        QVERIFY(start);
        SystemFixture proc;
        proc.processStat(child, "sleeper", *start);
        LinuxProcessControl control(proc.root());
        const auto handle = control.hold(child, *start);
        QVERIFY(handle);
        QCOMPARE(reap(child, true), SIGKILL);
        QVERIFY(!control.terminate(*handle));
    }

    void neverInitTheProgramOrKernelThreads()
    {
        const pid_t child = spawnSleeper();
        QVERIFY(child > 0);
        SystemFixture proc;
        proc.processStat(1, "init", 1);
        proc.processStat(::getpid(), "self", 5);
        proc.processStat(child, "kworker/0:1", 7, 0x00208040); // a kernel thread's flags
        LinuxProcessControl control(proc.root());
        QCOMPARE(control.ownPid(), qint32(::getpid()));
        QVERIFY(!control.hold(0, 0));
        QVERIFY(!control.hold(1, 1));
        QVERIFY(!control.hold(::getpid(), 5));
        QVERIFY(!control.hold(child, 7));
        proc.processStat(child, "sleeper", 7);
        QVERIFY(control.hold(child, 7)); // the same process, no kernel thread: held
        QCOMPARE(reap(child, true), SIGKILL);
    }
};

BRINMOOR_TEST_MAIN(TestProcessControl)
#include "tst_process_control.moc"
