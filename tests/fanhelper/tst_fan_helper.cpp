/*
 * Drives the fan helper against a made-up sysfs tree in a temporary fixture, so no test touches
 * real fans. A test writes a request into the control file, lets a FanAgent take it up with
 * tick(), then compares the fan attributes, the status file and the saved-state file with what
 * they should hold. The agent tests pass time in as arguments, so minutes of boosting need no
 * waiting; only the executable test runs on the real clock. Further tests call the control and
 * status file functions directly, run the built helper as a process, and run the installer script
 * on fixture folders with a substitute systemctl.
 */
#include "FanFixture.h"
#include "TestMain.h"

#include "fanhelper/FanAgent.h"
#include "fanhelper/FanControlFiles.h"
#include "monitor/FanHelperSetup.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A whole number, so sums such as wall + 30 are exact in a double and QCOMPARE can match them
// after a trip through JSON. refusedRequestChangesNothing() writes the same moment out as
// 1800000000, so change both together.
const double wall = 1.8e9; // the program's clock, seconds since 1970

// A missing or unparsable file gives an empty object, whose values read as false, 0 or an empty
// string. A check for boosting == false therefore also passes without a file; compare the message
// as well to prove that a status was written.
QJsonObject readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test pairs the slots by name: X_data() fills a table, then X() runs once per row and picks up
// the columns with QFETCH. A column's name and type must be the same in both.
class TestFanHelper : public QObject
{
    Q_OBJECT

    std::unique_ptr<FanFixture> fx;
    // Paths inside the current fixture, set by init(). They are given to the agent through
    // options(), and a test may plant links or files at them before the agent looks.
    QString control, status, cancel, state;

    std::optional<qint64> sys(const QString &chip, const QString &attribute)
    {
        return fx->value(QStringLiteral("sys/class/hwmon/%1/%2").arg(chip, attribute));
    }
    // The fans as "generic enable/pwm apple manual/output".
    QString fansNow()
    {
        // A missing attribute shows as "-", so a comparison fails with a readable text instead of
        // dereferencing an empty optional.
        auto v = [](std::optional<qint64> x) { return x ? QString::number(*x) : QStringLiteral("-"); };
        return QStringLiteral("%1/%2 %3/%4")
            .arg(v(sys("hwmon2", "pwm1_enable")), v(sys("hwmon2", "pwm1")), v(sys("hwmon1", "device/fan1_manual")),
                 v(sys("hwmon1", "device/fan1_output")));
    }
    // Replaces the whole control file, as a program renewing its heartbeat would: the same
    // requestedAt with a later heartbeat continues a request, a later requestedAt makes a new one.
    // The data reaches the disk when f is destroyed on return, so the next tick() sees it. QVERIFY
    // needs a void function here, and on failure it leaves only this helper, not the calling test.
    void request(const QByteArray &action, double percent, double duration, double requestedAt, double heartbeat)
    {
        QJsonObject o{{"action", QString::fromLatin1(action)}, {"percent", percent}, {"duration", duration},
                      {"requestedAt", requestedAt}, {"heartbeat", heartbeat}};
        QFile f(control);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    // The uid is the user whose files the agent accepts. Passing another one makes the test's own
    // files count as a stranger's, without needing the rights to change their owner.
    FanAgent::Options options(uid_t uid = ::getuid())
    {
        FanAgent::Options o;
        o.root = fx->root();
        o.control = control;
        o.status = status;
        o.cancel = cancel;
        o.stateFile = state;
        o.uid = uid;
        return o;
    }

private Q_SLOTS:
    // Runs before every test function and every data row, so each starts with untouched fans and
    // no control, status or state file.
    void init()
    {
        fx = std::make_unique<FanFixture>();
        fx->appleFan("hwmon1", {1, 2000, 1200, 6000, 2000, 0});
        // The starting values that the tests expect back are set here: pwm 80 in mode 2 for this
        // fan, output 2000 with manual 0 for the Apple one. fansNow() shows them as "2/80 0/2000".
        fx->genericFan("hwmon2", "nct6798", {1, 900, std::nullopt, std::nullopt, std::nullopt, 80, 2, true});
        control = fx->path("home/Brinmoor/fan-control.json");
        status = fx->path("home/Brinmoor/fan-status.json");
        cancel = fx->path("home/Brinmoor/fan-cancel");
        state = fx->path("run/saved-fans.json");
        // QFile does not create parent folders, so request() could not open the control file
        // without this one.
        fx->folder("home/Brinmoor");
        fx->folder("run");
    }

    // The request's values are allow-listed and clamped before anything acts on them.
    void parsesControl_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("parsed"); // action/percent/duration, or "refused"
        // Despite its name, percent is a fraction from 0 to 1.
        QTest::newRow("boost") << QByteArray(R"({"action":"boost","percent":0.5,"duration":300,"requestedAt":5,"heartbeat":6})") << "boost/0.5/300";
        // The two times are left out here, and that alone does not get a request refused.
        QTest::newRow("auto") << QByteArray(R"({"action":"auto","percent":0,"duration":0})") << "auto/0/0";
        QTest::newRow("level above 1") << QByteArray(R"({"action":"boost","percent":7,"duration":60})") << "boost/1/60";
        QTest::newRow("negative level") << QByteArray(R"({"action":"boost","percent":-0.3,"duration":60})") << "boost/0/60";
        QTest::newRow("duration above 600 s") << QByteArray(R"({"action":"boost","percent":1,"duration":86400})") << "boost/1/600";
        QTest::newRow("negative duration") << QByteArray(R"({"action":"boost","percent":1,"duration":-5})") << "boost/1/0";
        // Text is not converted to a number: both fields count as 0, which is within range, so the
        // request is still accepted.
        QTest::newRow("numbers as text") << QByteArray(R"({"action":"boost","percent":"1","duration":"600"})") << "boost/0/0";
        // An action cannot be clamped to a near value as the numbers are, so an unknown one
        // refuses the whole request.
        QTest::newRow("unknown action") << QByteArray(R"({"action":"max","percent":1,"duration":60})") << "refused";
        QTest::newRow("no action") << QByteArray(R"({"percent":1,"duration":60})") << "refused";
        QTest::newRow("not an object") << QByteArray(R"(["boost"])") << "refused";
        QTest::newRow("garbage") << QByteArray("boost please") << "refused";
    }
    void parsesControl()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, parsed);
        const FanControlFiles::ControlRead read = FanControlFiles::parseControl(json);
        if (parsed == QLatin1String("refused")) {
            QVERIFY(!read.request);
            QVERIFY(!read.problem.isEmpty());
            return;
        }
        QVERIFY(read.request);
        // arg() prints a double without trailing zeros, so 1.0 becomes "1" and 0.5 stays "0.5",
        // matching how the rows are written.
        QCOMPARE(QStringLiteral("%1/%2/%3").arg(read.request->action).arg(read.request->percent).arg(read.request->duration), parsed);
    }

    // Only a small plain file of the user's, in a folder of the user's, is read.
    void refusesControlFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to the user's own request") << "link";
        QTest::newRow("owned by another user") << "other-owner";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("too large") << "large";
        QTest::newRow("its folder is a link") << "folder-link";
    }
    void refusesControlFile()
    {
        QFETCH(QString, kind);
        const QByteArray good = R"({"action":"boost","percent":1,"duration":60,"requestedAt":1,"heartbeat":1})";
        uid_t uid = ::getuid();
        QString path = control;
        if (kind == QLatin1String("link")) {
            const QString real = fx->file("elsewhere/request.json", good);
            QVERIFY(QFile::link(real, control));
        } else if (kind == QLatin1String("other-owner")) {
            fx->file("home/Brinmoor/fan-control.json", good);
            // The file really belongs to the current user; naming the next uid as the expected
            // owner gives the same mismatch.
            uid = ::getuid() + 1;
        } else if (kind == QLatin1String("fifo")) {
            // An ordinary blocking open of a FIFO waits for a writer, and none comes here, so a
            // reader that opened it that way would hang instead of returning a problem.
            fx->fifo("home/Brinmoor/fan-control.json");
        } else if (kind == QLatin1String("large")) {
            // Trailing spaces are valid JSON whitespace, so the content still parses and only the
            // size can be the reason for refusal.
            fx->file("home/Brinmoor/fan-control.json", good + QByteArray(5000, ' '));
        } else {
            // The file itself is plain and the user's own; only the folder in the path given to
            // readControl() is a link. Checking the last part of the path alone would miss it.
            fx->file("real/fan-control.json", good);
            fx->symlink("linked", fx->path("real"));
            path = fx->path("linked/fan-control.json");
        }
        const FanControlFiles::ControlRead read = FanControlFiles::readControl(path, uid);
        QVERIFY(!read.request);
        QVERIFY(!read.problem.isEmpty());

        // The same content as a plain file of the user's is accepted.
        QFile::remove(control);
        // The old entry has to be removed first: a plain write to that name could follow the link
        // or block on the FIFO. Accepting the same content afterwards shows that the refusal came
        // from the kind of file and not from the request.
        fx->file("home/Brinmoor/fan-control.json", good);
        QVERIFY(FanControlFiles::readControl(control, ::getuid()).request);
    }

    // The status file replaces a link planted at its name and never writes through it;
    // a folder that is not the user's gets nothing.
    void writesStatusSafely()
    {
        const QString victim = fx->file("victim", "keep");
        QVERIFY(QFile::link(victim, status));
        FanControlFiles::Status s;
        s.boosting = true;
        s.secondsLeft = 42;
        s.message = QStringLiteral("boosted");
        // 123.5 is exact in binary, so the comparison below can be strict while still showing that
        // the fraction of a second is kept.
        s.requestedAt = 123.5;
        QVERIFY(FanControlFiles::writeStatus(status, ::getuid(), s));
        // A write that followed the link would have changed this file; the name itself must now be
        // a regular file.
        QCOMPARE(readAll(victim), QByteArray("keep"));
        QVERIFY(!QFileInfo(status).isSymLink());
        const QJsonObject written = readJson(status);
        QCOMPARE(written.value("boosting").toBool(), true);
        QCOMPARE(written.value("secondsLeft").toInt(), 42);
        QCOMPARE(written.value("message").toString(), QStringLiteral("boosted"));
        QCOMPARE(written.value("requestedAt").toDouble(), 123.5);

        QFile::remove(status);
        // The folder belongs to the current user, so for the next uid it is someone else's and the
        // call must report failure as well as write nothing.
        QVERIFY(!FanControlFiles::writeStatus(status, ::getuid() + 1, s));
        QVERIFY(!QFile::exists(status));
    }

    // A boost raises both kinds of fan to the level of their range; every way a boost
    // ends gives them back exactly what they had.
    void boostsAndRestores_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("time runs out") << "timeout";
        QTest::newRow("heartbeat stops") << "heartbeat";
        QTest::newRow("auto request") << "auto";
        QTest::newRow("cancel file") << "cancel";
        QTest::newRow("shutdown (SIGTERM)") << "shutdown";
    }
    void boostsAndRestores()
    {
        QFETCH(QString, ending);
        QCOMPARE(fansNow(), QStringLiteral("2/80 0/2000"));
        FanAgent agent(options());
        agent.start();
        request("boost", 0.5, 120, wall, wall);
        // tick() takes the program's clock in seconds and a second time in milliseconds. The tests
        // move both on by the same amount.
        agent.tick(wall, 0);
        QVERIFY(agent.boosting());
        // Apple: 1200 + 0.5 × (6000 − 1200); generic: half of 255, above its 80.
        QCOMPARE(fansNow(), QStringLiteral("1/128 1/3600"));
        QJsonObject s = readJson(status);
        QCOMPARE(s.value("boosting").toBool(), true);
        QCOMPARE(s.value("secondsLeft").toInt(), 120);
        QCOMPARE(s.value("message").toString(), QStringLiteral("boosted"));
        QCOMPARE(s.value("requestedAt").toDouble(), wall);
        // The saved values must be on disk for as long as the fans are raised, because start() of
        // a later run restores from them if this one dies.
        QVERIFY(QFile::exists(state));

        // Still running half a minute later, with the program's heartbeat.
        request("boost", 0.5, 120, wall, wall + 30);
        agent.tick(wall + 30, 30000);
        QVERIFY(agent.boosting());
        // The 90 s are 120 − 30, counted from requestedAt: a fresh heartbeat keeps the boost alive
        // but does not lengthen it.
        QCOMPARE(readJson(status).value("secondsLeft").toInt(), 90);

        if (ending == QLatin1String("timeout")) {
            // Renews the heartbeat at 105 s, so at 120 s it is only 15 s old and the used-up
            // duration is what ends the boost.
            request("boost", 0.5, 120, wall, wall + 105);
            agent.tick(wall + 105, 105000);
            QVERIFY(agent.boosting());
            agent.tick(wall + 120, 120000);
        } else if (ending == QLatin1String("heartbeat")) {
            // The last beat was at wall + 30. An age of exactly 45 s is still tolerated and 46 s
            // is not, while the duration would have run until 120 s.
            agent.tick(wall + 75, 75000); // 45 s since the last beat
            QVERIFY(agent.boosting());
            agent.tick(wall + 76, 76000);
        } else if (ending == QLatin1String("auto")) {
            // Keeps the boost's requestedAt, which the status must still report after the fans are
            // restored.
            request("auto", 0, 0, wall, wall + 40);
            agent.tick(wall + 40, 40000);
        } else if (ending == QLatin1String("cancel")) {
            // The control file still asks for a boost with 80 s left and a beat 10 s old, so the
            // cancel file has to win over a live request.
            fx->file("home/Brinmoor/fan-cancel");
            agent.tick(wall + 40, 40000);
        } else {
            // Calls the shutdown path directly; executableRestoresOnSigterm() covers it with a
            // real signal.
            agent.shutdown();
        }
        QVERIFY(!agent.boosting());
        QCOMPARE(fansNow(), QStringLiteral("2/80 0/2000"));
        s = readJson(status);
        QCOMPARE(s.value("boosting").toBool(), false);
        QCOMPARE(s.value("secondsLeft").toInt(), 0);
        QCOMPARE(s.value("message").toString(), QStringLiteral("restored"));
        QCOMPARE(s.value("requestedAt").toDouble(), wall);
        // Left behind, the file would make a later start() write these values over whatever the
        // fans are set to by then.
        QVERIFY(!QFile::exists(state));

        // The same request, still in the file, does not start again.
        if (ending != QLatin1String("auto")) {
            request("boost", 0.5, 120, wall, wall + 130);
            agent.tick(wall + 130, 130000);
            QVERIFY(!agent.boosting());
        }
    }

    // Out-of-range values are clamped; requests are timed from when they were made.
    void requestTiming_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("age");       // seconds between the request and now
        QTest::addColumn<double>("beatAge");   // seconds since the last heartbeat
        QTest::addColumn<int>("secondsLeft");  // -1: not started
        QTest::addColumn<QString>("fans");
        QTest::newRow("clamped to Max and 600 s") << 7.0 << 5000.0 << 0.0 << 0.0 << 600 << "1/255 1/6000";
        // Level 0 works out as 1200 for the Apple fan and 0 for the generic one, both below the
        // present 2000 and 80. A boost does not slow a fan down, so the speeds stay and only the
        // modes change to manual.
        QTest::newRow("level 0 keeps the present speed") << 0.0 << 60.0 << 0.0 << 0.0 << 60 << "1/80 1/2000";
        // 120 s asked for, 100 s of them gone, leaves 20 s. The agent has not seen this request
        // before, yet it does not start the time afresh.
        QTest::newRow("found after a restart: what is left") << 1.0 << 120.0 << 100.0 << 5.0 << 20 << "1/255 1/6000";
        QTest::newRow("already over") << 1.0 << 120.0 << 130.0 << 5.0 << -1 << "2/80 0/2000";
        // 500 s would be left, but a beat 90 s old is past the limit, so the boost is not even
        // begun.
        QTest::newRow("its program stopped beating long ago") << 1.0 << 600.0 << 100.0 << 90.0 << -1 << "2/80 0/2000";
    }
    void requestTiming()
    {
        QFETCH(double, percent);
        QFETCH(double, duration);
        QFETCH(double, age);
        QFETCH(double, beatAge);
        QFETCH(int, secondsLeft);
        QFETCH(QString, fans);
        FanAgent agent(options());
        request("boost", percent, duration, wall - age, wall - beatAge);
        agent.tick(wall, 0);
        // The −1 of the rows doubles as the expected answer to whether a boost started.
        QCOMPARE(agent.boosting(), secondsLeft >= 0);
        QCOMPARE(fansNow(), fans);
        if (secondsLeft >= 0)
            QCOMPARE(readJson(status).value("secondsLeft").toInt(), secondsLeft);
    }

    // A newer request replaces the running boost, also with a lower level; the end
    // still gives the fans what they had before the first.
    void newerRequestReplacesBoost()
    {
        FanAgent agent(options());
        request("boost", 1.0, 300, wall, wall);
        agent.tick(wall, 0);
        QCOMPARE(fansNow(), QStringLiteral("1/255 1/6000"));
        request("boost", 0.5, 300, wall + 20, wall + 20);
        agent.tick(wall + 20, 20000);
        QVERIFY(agent.boosting());
        // Half of 255 is 127.5, rounded to 128. The floor for a new level is the speed saved
        // before the first boost (80), not the present 255; otherwise a lower request could not
        // bring the fans down.
        QCOMPARE(fansNow(), QStringLiteral("1/128 1/3600"));
        QCOMPARE(readJson(status).value("requestedAt").toDouble(), wall + 20);
        request("auto", 0, 0, wall + 20, wall + 30);
        agent.tick(wall + 30, 30000);
        // Had the second request saved the fans again, the first boost's 255 and 6000 would come
        // back here.
        QCOMPARE(fansNow(), QStringLiteral("2/80 0/2000"));
    }

    // A control file the helper must not trust changes nothing.
    void refusedRequestChangesNothing()
    {
        // The request is valid and fresh at wall, so nothing but the link can stop it.
        const QString real = fx->file("elsewhere/request.json",
                                      R"({"action":"boost","percent":1,"duration":60,"requestedAt":1800000000,"heartbeat":1800000000})");
        QVERIFY(QFile::link(real, control));
        FanAgent agent(options());
        agent.tick(wall, 0);
        QVERIFY(!agent.boosting());
        QCOMPARE(fansNow(), QStringLiteral("2/80 0/2000"));

        // request() would otherwise write through the link into the other file.
        QFile::remove(control);
        request("boost", 1, 60, wall, wall);
        FanAgent stranger(options(::getuid() + 1));
        stranger.tick(wall, 0);
        QVERIFY(!stranger.boosting());
        QCOMPARE(fansNow(), QStringLiteral("2/80 0/2000"));
    }

    // Without a fan whose speed can be written the helper says so and boosts nothing.
    void noControllableFans()
    {
        // Takes write permission from the speed attributes only; the mode attributes stay as they
        // were.
        fx->chmod("sys/class/hwmon/hwmon2/pwm1", 0444);
        fx->chmod("sys/class/hwmon/hwmon1/device/fan1_output", 0444);
        FanAgent agent(options());
        request("boost", 1, 60, wall, wall);
        agent.tick(wall, 0);
        QVERIFY(!agent.boosting());
        const QJsonObject s = readJson(status);
        QCOMPARE(s.value("boosting").toBool(), false);
        QCOMPARE(s.value("message").toString(), QStringLiteral("helper-missing"));
        // The refusal carries the request's time too, so a reader of the status can tell which
        // request it answers.
        QCOMPARE(s.value("requestedAt").toDouble(), wall);
        QCOMPARE(fansNow(), QStringLiteral("2/80 0/2000"));
    }

    // Fans left raised by a run that ended without restoring them go back at start;
    // saved entries that do not name a fan attribute are ignored.
    void restoresLeftoversAtStart()
    {
        const QString outside = fx->file("etc/important", "7\n");
        // Sets up the generic fan as if a run had died in the middle of a full boost: manual mode
        // at 255.
        fx->file("sys/class/hwmon/hwmon2/pwm1_enable", "1\n");
        fx->file("sys/class/hwmon/hwmon2/pwm1", "255\n");
        QJsonArray saved;
        saved.append(QJsonObject{{"modePath", fx->path("sys/class/hwmon/hwmon2/pwm1_enable")}, {"mode", 2},
                                 {"speedPath", fx->path("sys/class/hwmon/hwmon2/pwm1")}, {"speed", 80}});
        // Both paths lie outside the hwmon tree; following this entry would turn the 7 into 0.
        saved.append(QJsonObject{{"modePath", outside}, {"mode", 0}, {"speedPath", outside}, {"speed", 0}});
        // The mode path starts like a real attribute, but the four ".." climb out of sys again to
        // etc/important. The speed path is genuine, so one bad path must void the whole entry:
        // otherwise speed 0 would replace the 80 restored by the first entry.
        saved.append(QJsonObject{{"modePath", fx->path("sys/class/hwmon/hwmon2/../../../../etc/important")}, {"mode", 0},
                                 {"speedPath", fx->path("sys/class/hwmon/hwmon2/pwm1")}, {"speed", 0}});
        fx->file("run/saved-fans.json", QJsonDocument(saved).toJson());
        FanAgent agent(options());
        // No tick() follows: restoring is the work of start() alone and needs no control file.
        agent.start();
        QCOMPARE(fansNow(), QStringLiteral("2/80 0/2000"));
        QCOMPARE(readAll(outside), QByteArray("7\n"));
        QVERIFY(!QFile::exists(state));
    }

    // The helper executable itself: it boosts on request and hands the fans back when
    // it is asked to stop (SIGTERM).
    void executableRestoresOnSigterm()
    {
        QProcess helper;
        helper.setProgram(QStringLiteral(BRINMOOR_FANHELPER));
        // The short interval makes the process look at its files every 20 ms, which keeps the
        // waits below brief.
        helper.setArguments({"agent", "--uid", QString::number(::getuid()), "--control", control, "--status", status,
                             "--cancel", cancel, "--state", state, "--root", fx->root(), "--interval-ms", "20"});
        helper.setStandardErrorFile(QProcess::nullDevice());
        // The process reads the system clock, so the fixed wall would not do here. The heartbeat
        // is never renewed, which is enough because the boost is needed only for a moment.
        const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        request("boost", 1.0, 300, now, now);
        helper.start();
        QVERIFY(helper.waitForStarted());
        // Until the process has written its first status, readJson() gives an empty object and the
        // macro simply tries again.
        QTRY_COMPARE_WITH_TIMEOUT(readJson(status).value("boosting").toBool(), true, 10000);
        QCOMPARE(fansNow(), QStringLiteral("1/255 1/6000"));
        // On Unix this sends SIGTERM.
        helper.terminate();
        QVERIFY(helper.waitForFinished(10000));
        // A process killed by an unhandled signal counts as CrashExit, so this shows that the
        // helper caught SIGTERM and ended by itself.
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(fansNow(), QStringLiteral("2/80 0/2000"));
        QCOMPARE(readJson(status).value("message").toString(), QStringLiteral("restored"));

        QProcess version;
        version.start(QStringLiteral(BRINMOOR_FANHELPER), {"--version"});
        QVERIFY(version.waitForFinished(10000));
        QCOMPARE(version.readAllStandardOutput(), QByteArray("2\n"));
    }

    // The installer script, run as the current user on folders of a fixture: it copies
    // the helper, checks the copy's digest, writes the version and the unit and starts
    // the service; a helper that does not match is never put in place.
    void installScript_data()
    {
        QTest::addColumn<bool>("matching");
        QTest::newRow("matching digest") << true;
        QTest::newRow("digest mismatch") << false;
    }
    void installScript()
    {
        QFETCH(bool, matching);
        QFile built(QStringLiteral(BRINMOOR_FANHELPER));
        QVERIFY(built.open(QIODevice::ReadOnly));
        QByteArray digest = QCryptographicHash::hash(built.readAll(), QCryptographicHash::Sha256).toHex();
        // Changes one hex digit to another, so the digest keeps its length and form and fails only
        // in the comparison.
        if (!matching)
            digest[0] = digest[0] == 'a' ? 'b' : 'a';
        // Stands in for the real systemctl: it appends its arguments to a log beside itself, so no
        // service of the machine is touched and the calls can be checked afterwards.
        const QString systemctl = fx->file("bin/systemctl", "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/systemctl.log\"\n");
        fx->chmod("bin/systemctl", 0755);
        FanHelperLocations where;
        where.helperSource = built.fileName();
        where.expectedDigest = QString::fromLatin1(digest);
        where.installedHelper = fx->path("usr/local/libexec/it's.fanhelper");
        where.versionFile = fx->path("usr/local/libexec/it's.fanhelper.version");
        where.unitFile = fx->path("etc/systemd/system/com.tarvelinstudio.brinmoor.fanagent.service");
        where.stateFile = QStringLiteral("/run/x/saved-fans.json");
        where.systemctl = systemctl;
        where.logFile = QStringLiteral("/var/log/brinmoor-fanagent.log");

        QProcess sh;
        // With sh -c, the first word after the script becomes $0 and the install arguments follow
        // from $1. The apostrophe in the helper's path shows that the script copes with quotes in
        // names.
        sh.start(QStringLiteral("/bin/sh"), QStringList{"-c", FanHelperSetup::installScript(), "brinmoor-fan-setup"}
                                                + FanHelperSetup::installArguments(where, 1000));
        QVERIFY(sh.waitForFinished(30000));
        if (!matching) {
            // The script reports a digest mismatch with its own exit code, 12.
            QCOMPARE(sh.exitCode(), 12);
            QVERIFY(!QFile::exists(where.installedHelper));
            QVERIFY(!QFile::exists(where.unitFile));
            // Hidden files are listed too, so a temporary copy left behind after the failed check
            // would show up.
            QCOMPARE(QDir(fx->path("usr/local/libexec")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList());
            return;
        }
        QCOMPARE(sh.exitCode(), 0);
        // Reading the file for the digest left the position at its end; without going back, the
        // second readAll() would return nothing.
        built.seek(0);
        QCOMPARE(readAll(where.installedHelper), built.readAll());
        QVERIFY(QFileInfo(where.installedHelper).isExecutable());
        // The same text that the helper prints for --version in executableRestoresOnSigterm(), so
        // the two must change together.
        QCOMPARE(readAll(where.versionFile), QByteArray("2\n"));
        QVERIFY(FanHelperSetup::helperIsCurrent(where));
        QCOMPARE(QString::fromUtf8(readAll(where.unitFile)), FanHelperSetup::systemdUnit(where, 1000));
        const QByteArray log = readAll(fx->path("bin/systemctl.log"));
        QVERIFY(log.contains("daemon-reload\n"));
        QVERIFY(log.contains("enable -- com.tarvelinstudio.brinmoor.fanagent.service\n"));
        // The restart has to be the last call, after systemd has reloaded its units and the
        // service is enabled.
        QVERIFY(log.endsWith("restart -- com.tarvelinstudio.brinmoor.fanagent.service\n"));
    }
};

BRINMOOR_TEST_MAIN(TestFanHelper)
#include "tst_fan_helper.moc"
