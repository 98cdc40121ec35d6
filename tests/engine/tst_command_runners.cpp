/*
 * Runs real child processes through runShell() to pin down what its output and status mean for
 * success, failure, time-out and bad input, then checks how administrator tasks become fixed
 * commands. Before each test init() puts back the real command runner and a fresh recording
 * privileged runner, so administrator tasks are noted down and not carried out. The pkexec backend
 * is tested on its own, with a small script in the sandbox taking the place of the program.
 */
#include "FakeCommandRunner.h"
#include "TestMain.h"
#include "TestTime.h"

#include "engine/CommandRunners.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <csignal>
#include <sys/stat.h>

namespace {

// Whether a process is gone (or only a zombie nobody reaped yet).
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // With no entry under /proc the process has ended and been reaped.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself contain spaces or a closing parenthesis, so the last one
    // is searched for. In "42 (sh) Z 1" it is at index 6, and the state letter follows at index 8.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("#!/bin/sh\n" + body);
    // Closed before anyone runs it, since Linux refuses to execute a file that is still open for
    // writing.
    f.close();
    QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

} // namespace

class TestCommandRunners : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TestSandbox::current()->reset();
        Service<CommandRunner>::set(nullptr); // the real QProcess runner
        // Made anew for each test, so its list of calls starts empty.
        Service<PrivilegedRunner>::set(std::make_unique<RecordingPrivilegedRunner>());
    }
    void cleanupTestCase()
    {
        Service<CommandRunner>::set(nullptr);
        Service<PrivilegedRunner>::set(nullptr);
    }

    void runShellResults_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<bool>("hasOutput");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("status");
        QTest::newRow("echo hello") << QStringList{"echo", "hello"} << true << "hello\n" << 0;
        // A command that fails without a word still has output, an empty string. That is different
        // from having none, which the rows with false stand for.
        QTest::newRow("exit 3, silent") << QStringList{"sh", "-c", "exit 3"} << true << "" << 3;
        QTest::newRow("standard error is discarded") << QStringList{"sh", "-c", "echo oops >&2"} << true << "" << 0;
        // read meets the end of input at once, returns 1 and leaves the variable empty, so a
        // command that asks for input cannot hang the caller.
        QTest::newRow("standard input is at its end")
            << QStringList{"sh", "-c", "read line; echo \"got $? [$line]\""} << true << "got 1 []\n" << 0;
        // The words reach the program as they are, with no shell to expand $(id) or to split at
        // the semicolon. printf repeats its format for each of the three arguments, hence the
        // three bars.
        QTest::newRow("arguments are not a shell line")
            << QStringList{"printf", "%s|", "a b", "$(id)", ";rm -rf /"} << true << "a b|$(id)|;rm -rf /|" << 0;
        // printf turns the octal escapes into the bytes FF and FE, which are never valid in UTF-8.
        // The output is then absent although the command succeeded with 0.
        QTest::newRow("output that is not UTF-8") << QStringList{"printf", "\\377\\376"} << false << "" << 0;
        QTest::newRow("unknown program") << QStringList{"brinmoor-no-such-program"} << false << "" << -1;
        QTest::newRow("empty command") << QStringList{} << false << "" << -1;
        // The shell kills itself and leaves no exit code, so the status is -1, but unlike a
        // program that never started it still has output.
        QTest::newRow("killed by a signal") << QStringList{"sh", "-c", "kill -9 $$"} << true << "" << -1;
    }
    void runShellResults()
    {
        QFETCH(QStringList, command);
        QFETCH(bool, hasOutput);
        QFETCH(int, status);
        const CommandResult r = runShell(command, 8.0);
        QCOMPARE(r.output.has_value(), hasOutput);
        // Without a value there is nothing to compare, and dereferencing the empty optional would
        // be undefined. QTEST fetches the expected column by its name.
        if (hasOutput)
            QTEST(*r.output, "output");
        QCOMPARE(r.status, status);
    }

    void largeOutputIsReadWhole()
    {
        // Far more than a pipe usually buffers, so head would block for good if the runner waited
        // for its end before reading. Zero bytes are valid UTF-8, and each counts as one
        // character.
        const CommandResult r = runShell({"head", "-c", "1000000", "/dev/zero"}, 8.0);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.output->size(), 1000000);
    }

    // Past its limit the command and everything it started are ended, and the
    // caller is released with no output and -1.
    void timeOutEndsTheWholeProcessGroup()
    {
        // A short grace between the request to terminate and the kill.
        Service<CommandRunner>::set(std::make_unique<ProcessCommandRunner>(100));
        const QString pidFile = TestSandbox::current()->path("grandchild.pid");
        QElapsedTimer elapsed;
        elapsed.start();
        // The shell ignores TERM and its background sleep inherits that, so only the kill after
        // the grace period ends them. The "sh" after the script becomes $0 and pidFile becomes $1,
        // where the shell writes the process id of the sleep.
        const CommandResult r = runShell(
            {"sh", "-c", "trap '' TERM; sleep 30 & echo $! > \"$1\"; echo started; sleep 30", "sh", pidFile}, 0.4);
        // Well short of the 30 seconds either sleep would take, so it was the limit that released
        // the caller.
        QVERIFY(elapsed.elapsed() < timeLimit(8000));
        // The script had already printed "started"; output gathered before the time-out is
        // dropped, not returned in part.
        QVERIFY(!r.output.has_value());
        QCOMPARE(r.status, -1);
        QFile f(pidFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const qint64 grandchild = f.readAll().trimmed().toLongLong();
        QVERIFY(grandchild > 0);
        // Polled, because a killed process may take a moment to disappear after the call has
        // returned.
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(grandchild), 5000);
    }

    void callsMayRunSideBySide()
    {
        // Each call has its own output and status, so results mixed up between the two threads
        // would show.
        auto a = QtConcurrent::run([] { return runShell({"sh", "-c", "echo a; exit 1"}, 8.0); });
        auto b = QtConcurrent::run([] { return runShell({"sh", "-c", "echo b; exit 2"}, 8.0); });
        QCOMPARE(*a.result().output, QStringLiteral("a\n"));
        QCOMPARE(a.result().status, 1);
        QCOMPARE(*b.result().output, QStringLiteral("b\n"));
        QCOMPARE(b.result().status, 2);
    }

    void runShellGoesThroughTheInstalledRunner()
    {
        auto scripted = std::make_unique<ScriptedCommandRunner>();
        // Kept because the move below hands over ownership, while the recorded calls are read
        // later.
        ScriptedCommandRunner *runner = scripted.get();
        runner->script({"tool", "--list"}, QStringLiteral("one\n"), 0);
        Service<CommandRunner>::set(std::move(scripted));
        const CommandResult r = runShell({"tool", "--list"}, 8.0);
        QCOMPARE(*r.output, QStringLiteral("one\n"));
        QCOMPARE(runner->calls.size(), 1);
        QCOMPARE(runner->calls[0].timeout, 8.0);
        // A command nobody scripted gives -1, just as an unknown program does with the real
        // runner.
        QCOMPARE(runShell({"other"}, 8.0).status, -1);
    }

    // Every task is a fixed program with fixed arguments, run through the privileged
    // runner; a task whose program is missing here never reaches it.
    void adminTasksAreFixedCommands_data()
    {
        QTest::addColumn<AdminTask>("task");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("flush DNS") << AdminTask::flushDnsCache << QStringList{"flush-caches"};
        QTest::newRow("free memory") << AdminTask::freeMemory << QStringList{"-w", "vm.drop_caches=3"};
        QTest::newRow("reindex search") << AdminTask::reindexSearch << QStringList{};
        QTest::newRow("app database") << AdminTask::rebuildAppDatabase << QStringList{"/usr/share/applications"};
        QTest::newRow("maintenance") << AdminTask::runMaintenanceScripts << QStringList{"-f", "-n", "-s"};
    }
    void adminTasksAreFixedCommands()
    {
        QFETCH(AdminTask, task);
        QFETCH(QStringList, arguments);
        auto &runner = dynamic_cast<RecordingPrivilegedRunner &>(PrivilegedRunner::shared());
        runner.status = 0;
        // Empty when the task's program is not installed, so the machine decides which half of the
        // test runs.
        const std::optional<AdminCommand> command = adminCommand(task);
        const int status = runAdminShell(task);
        if (!command) {
            QCOMPARE(status, -1);
            QVERIFY(runner.calls.isEmpty());
            return;
        }
        QVERIFY(QFileInfo(command->program).isAbsolute());
        QCOMPARE(command->arguments, arguments);
        QCOMPARE(status, 0);
        // Exactly one call, holding the program followed by its arguments as separate words.
        QCOMPARE(runner.calls, QList<QStringList>{QStringList{command->program} + arguments});
        runner.status = 126; // the prompt was dismissed
        // The runner's status is passed on unchanged, so a caller can tell a dismissed prompt from
        // a task that could not start (-1).
        QCOMPARE(runAdminShell(task), 126);
    }

    void homePermissionsNeedAnOrdinaryUser()
    {
        // The suite runs as root: root's home is never chown'ed from here.
        if (::getuid() != 0)
            QSKIP("checks the refusal for root");
        QVERIFY(!adminCommand(AdminTask::resetHomePermissions).has_value());
        QCOMPARE(runAdminShell(AdminTask::resetHomePermissions), -1);
        QVERIFY(dynamic_cast<RecordingPrivilegedRunner &>(PrivilegedRunner::shared()).calls.isEmpty());
    }

    // The pkexec backend against a stand-in for pkexec: it is handed the program and
    // its arguments as separate words, and its status comes back.
    void pkexecBackend_data()
    {
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("authorised and succeeded") << 0;
        QTest::newRow("prompt dismissed") << 126;
        QTest::newRow("no authentication agent") << 127;
    }
    void pkexecBackend()
    {
        QFETCH(int, exitStatus);
        const QString fake = TestSandbox::current()->path("pkexec");
        const QString record = TestSandbox::current()->path("pkexec.args");
        // The script writes each argument on a line of its own, so a word that was split or joined
        // on the way would change the record. The echoed noise must not affect the status.
        writeScript(fake, QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1'; done\necho noise\nexit %2\n")
                              .arg(record)
                              .arg(exitStatus)
                              .toUtf8());
        PkexecRunner runner(fake);
        QCOMPARE(runner.run("/usr/sbin/sysctl", {"-w", "vm.drop_caches=3", "two words"}), exitStatus);
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("/usr/sbin/sysctl\n-w\nvm.drop_caches=3\ntwo words\n"));
    }

    void missingPkexecFails()
    {
        PkexecRunner missing(TestSandbox::current()->path("no-pkexec"));
        QCOMPARE(missing.run("/usr/bin/true", {}), -1);
        // A bare name instead of a full path has to fail in the same way as a missing file.
        PkexecRunner relative(QStringLiteral("pkexec"));
        QCOMPARE(relative.run("/usr/bin/true", {}), -1);
        const QString notExecutable = TestSandbox::current()->path("plain");
        QFile f(notExecutable);
        // Creates a file without execute permission, to show that it is not enough for the path to
        // exist.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(PkexecRunner(notExecutable).run("/usr/bin/true", {}), -1);
    }
};

BRINMOOR_TEST_MAIN(TestCommandRunners)
#include "tst_command_runners.moc"
