/*
 * Checks what happens when the program is started while a copy may already be running: the command
 * line parser is called directly, and the rest is played out with real processes. ProgramCopy
 * wraps one such process, and the tests learn what it did from its standard error and its exit
 * code. Each process test first waits for the log line in which a copy claims the bus name or the
 * lock, and only then starts the next. Copies that are to find each other must get the same
 * runtime folder and bus address.
 */
#include "PrivateSessionBus.h"
#include "TestMain.h"
#include "TestTime.h"

#include "app/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// One start of the real program, offscreen, in its own home and runtime folder, on the
// given bus (an empty address: no session bus at all).
class ProgramCopy
{
public:
    ProgramCopy(const QString &home, const QString &runtime, const QString &busAddress)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_QUICK_BACKEND", "software");
        env.insert("HOME", home);
        // With both variables gone the XDG defaults below HOME apply, which keeps a copy out of
        // the settings and data of whoever runs the tests.
        env.remove("XDG_CONFIG_HOME");
        env.remove("XDG_DATA_HOME");
        env.remove("WAYLAND_DISPLAY");
        env.remove("DISPLAY");
        env.insert("XDG_RUNTIME_DIR", runtime);
        // An inherited address could lead to the real session bus, and with none set a D-Bus
        // client may look for a bus by itself. A socket path that does not exist makes the
        // connection fail.
        env.insert("DBUS_SESSION_BUS_ADDRESS",
                   busAddress.isEmpty() ? "unix:path=" + runtime + "/no-such-bus" : busAddress);
        // A copy left behind by a failed test ends on its own.
        env.insert("BRINMOOR_QUIT_AFTER_MS", "120000");
        m_process.setProcessEnvironment(env);
    }
    ~ProgramCopy()
    {
        // The wait after the kill lets the process end before the test's temporary folder goes,
        // which is declared earlier and so destroyed later.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList &arguments = {}) { m_process.start(QStringLiteral(BRINMOOR_BINARY), arguments); }
    QProcess &process() { return m_process; }

    // Waits until the program's log holds `text`.
    bool waitForLog(const QString &text, int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Output piles up in m_log and all of it is searched, so a line split between two
            // reads is still found. A line that came before the call matches at once, so a match
            // does not show that the line is new.
            m_log += m_process.readAllStandardError();
            if (QString::fromUtf8(m_log).contains(text))
                return true;
            // This comes after the read and the search, so what a copy wrote just before it ended
            // still counts. A copy that failed to start gives false at once.
            if (clock.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            // QProcess waits for its current read channel, by default standard output, so a line
            // on standard error need not end the wait. The 200 ms slices bring the loop round to
            // look again.
            m_process.waitForReadyRead(200);
        }
    }
    QString log()
    {
        m_log += m_process.readAllStandardError();
        return QString::fromUtf8(m_log);
    }

private:
    QProcess m_process;
    QByteArray m_log;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    QString firstLine(bool bus) const
    {
        return bus ? QStringLiteral("single instance: this copy owns com.tarvelinstudio.Brinmoor on the session bus")
                   : QStringLiteral("single instance: no session bus; this copy holds the lock ");
    }

private Q_SLOTS:
    void commandLineNamesAModule_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("nothing") << QStringList{} << "" << false << "";
        QTest::newRow("folded name") << QStringList{"--module", "smartscan"} << "Smart Scan" << false << "";
        QTest::newRow("name with signs") << QStringList{"--module=Large & Old Files"} << "Large & Old Files" << false << "";
        // The dash stands in for the blanks and the "&" of "Mail & Photos"; a name need not be
        // typed with its signs.
        QTest::newRow("dashes, short option") << QStringList{"-m", "mail-photos"} << "Mail & Photos" << false << "";
        QTest::newRow("settings and a stray word") << QStringList{"--settings", "extra"} << "" << true << "";
        // An unknown name leaves the module empty and comes back as typed, whereas the stray word
        // in the row above is not reported at all.
        QTest::newRow("no such module") << QStringList{"--module", "teleport"} << "" << false << "teleport";
    }
    void commandLineNamesAModule()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, module);
        QFETCH(bool, settings);
        QFETCH(QString, unknown);
        const SingleInstance::Request request = SingleInstance::parse(arguments);
        // Without a module this gives a null QString, which Qt compares as equal to the empty text
        // in the table.
        QCOMPARE(request.module ? Modules::rawValue(*request.module) : QString(), module);
        QCOMPARE(request.settings, settings);
        QCOMPARE(request.unknownModule, unknown);
    }

    // A second start in the same session hands its command line to the first copy and
    // ends within two seconds with status 0; the first brings its window forward.
    void secondStartHandsOverToTheFirst_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("seen");
        QTest::newRow("session bus") << true << QStringList{} << "no arguments";
        QTest::newRow("session bus, a module") << true << QStringList{"--module", "smartscan"} << "--module smartscan";
        QTest::newRow("runtime folder lock") << false << QStringList{} << "no arguments";
        QTest::newRow("runtime folder lock, a module") << false << QStringList{"--module", "duplicates"}
                                                       << "--module duplicates";
    }
    void secondStartHandsOverToTheFirst()
    {
        QFETCH(bool, bus);
        QFETCH(QStringList, arguments);
        QFETCH(QString, seen);
        PrivateSessionBus session;
        if (bus && session.address().isEmpty())
            QSKIP("dbus-daemon cannot start here");
        QTemporaryDir scratch;
        QVERIFY(QDir(scratch.path()).mkdir("run"));
        // The XDG rules want the runtime folder open to its owner alone.
        QFile::setPermissions(scratch.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString address = bus ? session.address() : QString();

        ProgramCopy first(scratch.filePath("home"), scratch.filePath("run"), address);
        first.start();
        QVERIFY2(first.waitForLog(firstLine(bus)), qPrintable(first.log()));

        ProgramCopy second(scratch.filePath("home"), scratch.filePath("run"), address);
        QElapsedTimer clock;
        // The clock starts before the process does, so the two seconds include loading the
        // program.
        clock.start();
        second.start(arguments);
        // The wait is far longer than the limit checked below, so a slow handover fails with its
        // measured time.
        QVERIFY(second.process().waitForFinished(30000));
        const qint64 took = clock.elapsed();
        // An exit code means something only after a normal exit, so the status is compared first.
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QVERIFY2(second.process().exitCode() == 0, qPrintable(second.log()));
        QVERIFY2(second.log().contains("single instance: handed over to the copy that"), qPrintable(second.log()));
        QVERIFY2(took < timeLimit(2000), qPrintable(QStringLiteral("the second start took %1 ms").arg(took)));

        QVERIFY2(first.waitForLog("single instance: another start handed over (" + seen
                                  + "); the main window comes forward"),
                 qPrintable(first.log()));
        QCOMPARE(first.process().state(), QProcess::Running);
    }

    // The bus name and the lock end with the process: a killed first copy leaves nothing
    // that keeps the next start from being the first, and that one takes requests again.
    void killedFirstCopyDoesNotBlockTheNext_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("session bus") << true;
        QTest::newRow("runtime folder lock") << false;
    }
    void killedFirstCopyDoesNotBlockTheNext()
    {
        QFETCH(bool, bus);
        PrivateSessionBus session;
        if (bus && session.address().isEmpty())
            QSKIP("dbus-daemon cannot start here");
        QTemporaryDir scratch;
        QVERIFY(QDir(scratch.path()).mkdir("run"));
        const QString address = bus ? session.address() : QString();

        ProgramCopy killed(scratch.filePath("home"), scratch.filePath("run"), address);
        killed.start();
        QVERIFY2(killed.waitForLog(firstLine(bus)), qPrintable(killed.log()));
        // On Unix this is SIGKILL: the copy gets no chance to give up the name or the lock itself.
        killed.process().kill();
        QVERIFY(killed.process().waitForFinished(10000));

        ProgramCopy next(scratch.filePath("home"), scratch.filePath("run"), address);
        next.start();
        QVERIFY2(next.waitForLog(firstLine(bus)), qPrintable(next.log()));

        ProgramCopy later(scratch.filePath("home"), scratch.filePath("run"), address);
        later.start({"--settings"});
        QVERIFY(later.process().waitForFinished(30000));
        QCOMPARE(later.process().exitCode(), 0);
        // The request must reach the copy that took over, which shows that it listens as well as
        // owns the name or the lock.
        QVERIFY2(next.waitForLog("single instance: another start handed over (--settings)"), qPrintable(next.log()));
    }
};

// The moc output is included below because a class with Q_OBJECT is declared in this source file;
// without it the test would not link.
BRINMOOR_TEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
