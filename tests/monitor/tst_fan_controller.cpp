/*
 * Runs FanController against a fake hwmon tree, a scripted power meter, a recorded privileged
 * runner and a fake clock. Control flows through files: a boost first makes sure that the helper
 * is current, then writes a request to the control file; the tests play the helper by writing its
 * status file, which readStatus() takes over. refresh() has to read the fans before boost() will
 * act. The time of the request ties both files together, so a status can be matched to its boost.
 * Delayed work is collected in a list instead of being run, and init() builds all of this anew for
 * each test.
 */
#include "FakeClock.h"
#include "FakeCommandRunner.h"
#include "FanFixture.h"
#include "QmlHarness.h"
#include "TestMain.h"

#include "monitor/FanController.h"
#include "monitor/FanHelperSetup.h"
#include "platform/FanSource.h"
#include "platform/Folders.h"
#include "platform/SystemPower.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

class ScriptedPower : public SystemPower
{
public:
    // An empty value stands for a machine that gives no power reading.
    std::optional<double> readWatts() override { return watts; }
    std::optional<double> watts;
};

// The cast to a reference throws if another implementation is installed, so a wrong setup fails at
// once. It works only between init() and cleanup().
ScriptedPower &power() { return dynamic_cast<ScriptedPower &>(SystemPower::shared()); }
RecordingPrivilegedRunner &privileged() { return dynamic_cast<RecordingPrivilegedRunner &>(PrivilegedRunner::shared()); }

// A missing or unreadable file gives an empty object. Comparing one of its values then fails the
// test normally instead of crashing it.
QJsonObject readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A missing file and an empty one both read as an empty string, which installOutcome() uses to
// expect no launch error.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // In a helper function QVERIFY marks the test as failed but returns only from here; the
    // calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

class TestFanController : public QObject
{
    Q_OBJECT

    std::unique_ptr<FanFixture> fx;
    std::unique_ptr<FakeClock> clock;
    // Pairs of delay in milliseconds and work. Nothing runs until a test calls the function
    // itself.
    QList<QPair<int, std::function<void()>>> scheduled;

    FanController &fans() { return FanController::shared(); }
    QString statusPath() const { return FanHelperSetup::statusFile(); }
    QString controlPath() const { return FanHelperSetup::controlFile(); }
    // Seconds with the milliseconds as a fraction, the form in which requestedAt and heartbeat
    // stand in the control file.
    double now() const { return clock->now().toMSecsSinceEpoch() / 1000.0; }

    // A status file from the helper, written "now" on the fake clock.
    void helperSays(const QByteArray &json)
    {
        Folders::ensureProgramFolder();
        writeFile(statusPath(), json);
        // The system stamps a new file with real time, but the age of a status is judged on the
        // fake clock. The stamp is set after writeFile() has closed the file, so no later write
        // can change it again.
        QFile f(statusPath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(clock->now(), QFileDevice::FileModificationTime));
    }

    // The helper's version file says it is installed and current.
    void helperInstalled(const QByteArray &version = "2\n")
    {
        // The default "2\n" is the version that counts as current. Any other content makes the
        // next boost install the helper first.
        writeFile(fans().locations().versionFile, version);
    }

    // A boost that started (helper current) and is now running.
    void boosted(double percent = 1.0)
    {
        helperInstalled();
        // The fans have to be read first; boost() does nothing while the list is empty, as
        // boostRefused() shows.
        fans().refresh();
        fans().boost(percent);
        // boost() only starts the preparation and returns while busy, so the running boost has to
        // be awaited.
        QTRY_VERIFY(fans().boosting());
    }

private Q_SLOTS:
    void init()
    {
        // Settings and files of the last test go before a new controller is made, because it reads
        // its duration from them.
        TestSandbox::current()->reset();
        FanController::resetShared();
        clock = std::make_unique<FakeClock>();
        fx = std::make_unique<FanFixture>();
        // The 1200 comes back as the speed and the 90 as a duty of 90/255 in readableFromQml().
        // With the limits and the last flag set, the fan counts as controllable.
        fx->genericFan("hwmon2", "nct6798", {1, 1200, 300, 3000, std::nullopt, 90, 2, true});
        Service<FanSource>::set(std::make_unique<HwmonFanSource>(fx->root()));
        auto p = std::make_unique<ScriptedPower>();
        p->watts = 12.0;
        Service<SystemPower>::set(std::move(p));
        Service<PrivilegedRunner>::set(std::make_unique<RecordingPrivilegedRunner>());

        // The digest below is taken from the same bytes as this script, so helper and checksum
        // agree. The version file lies in the fixture so that tests can write it, while the system
        // paths are compared as text.
        FanHelperLocations where;
        where.helperSource = fx->file("build/brinmoor-fanhelper", "#!/bin/sh\necho 2\n");
        fx->chmod("build/brinmoor-fanhelper", 0755);
        where.expectedDigest = QString::fromLatin1(
            QCryptographicHash::hash("#!/bin/sh\necho 2\n", QCryptographicHash::Sha256).toHex());
        where.installedHelper = QStringLiteral("/usr/local/libexec/com.tarvelinstudio.brinmoor.fanhelper");
        where.versionFile = fx->path("libexec/fanhelper.version");
        // writeFile() does not create folders, so the version file needs this one beforehand.
        fx->folder("libexec");
        where.unitFile = QStringLiteral("/etc/systemd/system/com.tarvelinstudio.brinmoor.fanagent.service");
        where.stateFile = QStringLiteral("/run/com.tarvelinstudio.brinmoor.fanagent/saved-fans.json");
        where.systemctl = QStringLiteral("/usr/bin/systemctl");
        where.logFile = QStringLiteral("/var/log/brinmoor-fanagent.log");
        fans().setLocations(where);
        // A fixed number, so that the unit text can be compared without knowing who runs the test.
        fans().setUid(1000);
        // No pause after an install, which keeps the rows of installOutcome() quick.
        fans().setPostInstallWait(0);
        scheduled.clear();
        fans().setScheduler([this](int ms, std::function<void()> work) { scheduled.append({ms, std::move(work)}); });
    }

    void cleanup()
    {
        // The controller goes first, while the services and the clock it works with still exist.
        FanController::resetShared();
        Service<FanSource>::set(nullptr);
        Service<SystemPower>::set(nullptr);
        Service<PrivilegedRunner>::set(nullptr);
        clock.reset();
    }

    void durationSetting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("minutes");
        QTest::newRow("absent") << QVariant() << 10;
        QTest::newRow("5") << QVariant(qint64(5)) << 5;
        // Only offered lengths are accepted: 5 is taken, while 7 and 0 fall back to 10. The text
        // "5" does too, since the stored value has to be a number.
        QTest::newRow("7") << QVariant(qint64(7)) << 10;
        QTest::newRow("0") << QVariant(qint64(0)) << 10;
        QTest::newRow("text") << QVariant(QStringLiteral("5")) << 10;
    }
    void durationSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, minutes);
        UserDefaults::standard().setValue(QStringLiteral("app.fanMinutes"), stored);
        // A new controller is needed because the setting is read when one is made.
        FanController::resetShared();
        QCOMPARE(fans().durationMinutes(), minutes);

        // Every assignment is written back, whatever the value.
        fans().setDurationMinutes(0);
        // The 0 is stored as it is. A controller made afterwards would read it as 10, as the "0"
        // row shows.
        QCOMPARE(UserDefaults::standard().integerValue(QStringLiteral("app.fanMinutes")), std::optional<qint64>(0));
    }

    void minutesLeft_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<int>("minutes");
        QTest::newRow("0 s") << QByteArray(R"({"boosting":true,"secondsLeft":0})") << 0;
        QTest::newRow("1 s") << QByteArray(R"({"boosting":true,"secondsLeft":1})") << 1;
        QTest::newRow("60 s") << QByteArray(R"({"boosting":true,"secondsLeft":60})") << 1;
        // Minutes are rounded up, so a boost with time left does not show 0: 60 s gives 1, 61 s
        // gives 2 and 125 s (2.08 minutes) gives 3. Negative values are held at 0.
        QTest::newRow("61 s") << QByteArray(R"({"boosting":true,"secondsLeft":61})") << 2;
        QTest::newRow("125 s") << QByteArray(R"({"boosting":true,"secondsLeft":125})") << 3;
        QTest::newRow("negative") << QByteArray(R"({"boosting":true,"secondsLeft":-30})") << 0;
    }
    void minutesLeft()
    {
        QFETCH(QByteArray, status);
        QFETCH(int, minutes);
        // No boost was requested here; the controller takes over a boost it finds in the status
        // file.
        helperSays(status);
        fans().readStatus();
        QCOMPARE(fans().minutesLeft(), minutes);
    }

    // The boost's length comes from the setting, at least 60 s; the request carries the
    // level, its time and a heartbeat.
    void boostRequest_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<double>("percent");
        QTest::addColumn<int>("seconds");
        QTest::newRow("10 minutes at Max") << 10 << 1.0 << 600;
        QTest::newRow("5 minutes at Middle") << 5 << 0.5 << 300;
        // 0 * 60 = 0 seconds is raised to the lower limit of 60.
        QTest::newRow("0 minutes still boosts 60 s") << 0 << 1.0 << 60;
    }
    void boostRequest()
    {
        QFETCH(int, minutes);
        QFETCH(double, percent);
        QFETCH(int, seconds);
        fans().setDurationMinutes(minutes);
        boosted(percent);

        const QJsonObject request = readJson(controlPath());
        // The exact size also catches a key that was added without the helper's side knowing it.
        QCOMPARE(request.size(), 5);
        QCOMPARE(request.value("action").toString(), QStringLiteral("boost"));
        QCOMPARE(request.value("percent").toDouble(), percent);
        QCOMPARE(request.value("duration").toInt(), seconds);
        QCOMPARE(request.value("requestedAt").toDouble(), now());
        // On the first request both times are equal because the clock stands still; later beats
        // move only the heartbeat.
        QCOMPARE(request.value("heartbeat").toDouble(), now());
        QCOMPARE(fans().secondsLeft(), seconds);
        QCOMPARE(fans().message(), std::optional<QString>(QStringLiteral("boosted")));
        QVERIFY(!fans().busy());
        // The status is checked 2 s later.
        QCOMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled.first().first, 2000);
    }

    void heartbeat()
    {
        boosted();
        // The clock has not moved since boosted(), so this is the requestedAt of the running
        // boost.
        const double stamp = now();
        QVERIFY(fans().heartbeatRunning());
        QCOMPARE(fans().heartbeatInterval(), 15000);

        clock->advance(15);
        // The tick is called directly; the real timer would need 15 seconds.
        fans().heartbeatTick();
        QJsonObject request = readJson(controlPath());
        QCOMPARE(request.value("action").toString(), QStringLiteral("boost"));
        // The request time is the boost's identity and must stay. A new one on every beat would
        // look like a new boost.
        QCOMPARE(request.value("requestedAt").toDouble(), stamp);
        QCOMPARE(request.value("heartbeat").toDouble(), stamp + 15);
        // Still the full 600, not the 585 that are left: the length counts from requestedAt.
        QCOMPARE(request.value("duration").toInt(), 600);

        // The helper reports the end: the program hands the fans back and stops beating.
        helperSays(QByteArray(R"({"boosting":false,"message":"restored","requestedAt":)") + QByteArray::number(stamp, 'f', 3) + "}");
        fans().readStatus();
        QVERIFY(!fans().boosting());
        QVERIFY(!fans().heartbeatRunning());
        request = readJson(controlPath());
        QCOMPARE(request.value("action").toString(), QStringLiteral("auto"));
        // Handing back keeps the boost's time too, so the helper can tell which boost is being
        // ended.
        QCOMPARE(request.value("requestedAt").toDouble(), stamp);

        // A tick that comes late does nothing.
        QFile::remove(controlPath());
        fans().heartbeatTick();
        QVERIFY(!QFile::exists(controlPath()));
    }

    // What the helper's status file does to a running boost.
    void followsStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("boosting");
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("control"); // the last request's action afterwards
        // A status without requestedAt is accepted; only one that names another boost is passed
        // over. Its missing message leaves the word "boosted" in place.
        QTest::newRow("running, no message") << QByteArray(R"({"boosting":true,"secondsLeft":90})") << true << 90 << "boosted" << "boost";
        QTest::newRow("helper's word taken over") << QByteArray(R"({"boosting":true,"secondsLeft":90,"message":"boost-unverified"})") << true << 90 << "boost-unverified" << "boost";
        // Once the boost is over the 90 seconds in the file no longer count, and the remaining
        // time goes to 0.
        QTest::newRow("ended") << QByteArray(R"({"boosting":false,"secondsLeft":90,"message":"restored"})") << false << 0 << "restored" << "auto";
        QTest::newRow("rejected at the first pass") << QByteArray(R"({"boosting":false,"message":"rejected","requestedAt":NOW})") << false << 0 << "rejected" << "auto";
        // 90.5 is not a whole number and is not rounded: the remaining time becomes 0 while the
        // boost goes on.
        QTest::newRow("fractional seconds") << QByteArray(R"({"boosting":true,"secondsLeft":90.5})") << true << 0 << "boosted" << "boost";
        QTest::newRow("message of another type") << QByteArray(R"({"boosting":true,"secondsLeft":30,"message":7})") << true << 30 << "boosted" << "boost";
        // A missing "boosting" reads as false and ends the boost, although the file still gives a
        // remaining time.
        QTest::newRow("boosting absent") << QByteArray(R"({"secondsLeft":30})") << false << 0 << "boosted" << "auto";
        QTest::newRow("an earlier boost's status is ignored") << QByteArray(R"({"boosting":false,"message":"restored","requestedAt":1000})") << true << 600 << "boosted" << "boost";
        // A file that cannot be read as an object changes nothing, so the boost keeps the 600
        // seconds from its own request.
        QTest::newRow("not JSON") << QByteArray("{boosting") << true << 600 << "boosted" << "boost";
        QTest::newRow("not an object") << QByteArray("[false]") << true << 600 << "boosted" << "boost";
    }
    void followsStatus()
    {
        QFETCH(QByteArray, status);
        QFETCH(bool, boosting);
        QFETCH(int, secondsLeft);
        QFETCH(QString, message);
        QFETCH(QString, control);
        boosted();
        // The table is built without the time of the request, so NOW is filled in here. Format 'f'
        // with three digits keeps the milliseconds and avoids exponent notation, so the number
        // matches requestedAt.
        status.replace("NOW", QByteArray::number(now(), 'f', 3));
        helperSays(status);
        fans().readStatus();
        QCOMPARE(fans().boosting(), boosting);
        QCOMPARE(fans().secondsLeft(), secondsLeft);
        QCOMPARE(fans().message(), std::optional<QString>(message));
        // The heartbeat has to follow the boost exactly; a beat after the end would ask for the
        // boost again.
        QCOMPARE(fans().heartbeatRunning(), boosting);
        QCOMPARE(readJson(controlPath()).value("action").toString(), control);
    }

    // No fresh status 8 s after the request: the boost is over on the program's side,
    // the reason goes to the launch-error file and the helper is told "auto".
    void launchCheck_data()
    {
        QTest::addColumn<int>("statusAt");   // seconds after the request; -1: never
        QTest::addColumn<int>("checkAt");
        QTest::addColumn<bool>("failed");
        QTest::newRow("never answered") << -1 << 9 << true;
        // The limit itself still passes: at 8 s nothing is decided, at 9 s the boost has failed.
        QTest::newRow("too early to tell") << -1 << 8 << false;
        QTest::newRow("answered in time") << 7 << 9 << false;
        // Silence counts from the last status, not only from the request: 109 - 100 = 9 s is too
        // long, while 107 - 100 = 7 s in the next row is not.
        QTest::newRow("answered, then fell silent mid-boost") << 100 << 109 << true;
        QTest::newRow("still answering mid-boost") << 100 << 107 << false;
    }
    void launchCheck()
    {
        QFETCH(int, statusAt);
        QFETCH(int, checkAt);
        QFETCH(bool, failed);
        boosted();
        // Both times in the table count from here, so they do not add up.
        const QDateTime start = clock->now();
        const QByteArray running = R"({"boosting":true,"secondsLeft":500,"requestedAt":)" + QByteArray::number(now(), 'f', 3) + "}";
        if (statusAt >= 0) {
            // The clock is moved before the status is written because helperSays() stamps the file
            // with the clock's time.
            clock->set(start.addSecs(statusAt));
            helperSays(running);
        }
        clock->set(start.addSecs(checkAt));
        fans().readStatus();
        QCOMPARE(fans().boosting(), !failed);
        if (failed) {
            QCOMPARE(fans().message(), std::optional<QString>(QStringLiteral("launch-failed")));
            QCOMPARE(fans().secondsLeft(), 0);
            QVERIFY(!fans().heartbeatRunning());
            QCOMPARE(readText(FanHelperSetup::launchErrorFile()),
                     QStringLiteral("The fan agent did not report a status after the boost request."));
            QCOMPARE(readJson(controlPath()).value("action").toString(), QStringLiteral("auto"));
        } else {
            QVERIFY(!QFile::exists(FanHelperSetup::launchErrorFile()));
        }
    }

    void restore()
    {
        boosted();
        const double stamp = now();
        // Drops the check that the boost scheduled, so that the only entry afterwards is the one
        // from restore().
        scheduled.clear();
        // Moves the present away from the boost's time; otherwise the requestedAt check below
        // could not tell the two apart.
        clock->advance(30);
        fans().restore();
        QVERIFY(!fans().boosting());
        QCOMPARE(fans().secondsLeft(), 0);
        QCOMPARE(fans().message(), std::optional<QString>(QStringLiteral("restoring")));
        QVERIFY(!fans().heartbeatRunning());
        const QJsonObject request = readJson(controlPath());
        QCOMPARE(request.value("action").toString(), QStringLiteral("auto"));
        QCOMPARE(request.value("percent").toDouble(), 0.0);
        QCOMPARE(request.value("duration").toInt(), 0);
        QCOMPARE(request.value("requestedAt").toDouble(), stamp); // the last boost's, not 0
        QCOMPARE(scheduled.size(), 1);
        QCOMPARE(scheduled.first().first, 3000);

        // "restoring" stays until the helper brings its own word.
        fans().readStatus();
        // No status has been written yet, so there is nothing that could replace the word.
        QCOMPARE(fans().message(), std::optional<QString>(QStringLiteral("restoring")));
        helperSays(QByteArray(R"({"boosting":false,"message":"restore-incomplete","requestedAt":)") + QByteArray::number(stamp, 'f', 3) + "}");
        scheduled.first().second(); // the delayed refresh
        QCOMPARE(fans().message(), std::optional<QString>(QStringLiteral("restore-incomplete")));
        // An incomplete restore has a word of its own but shares its text key with "restored".
        QCOMPARE(FanController::messageKey(QStringLiteral("restore-incomplete")), QStringLiteral("md.fan.restored"));
    }

    // Nothing happens while a request is prepared, without fans, or without a fan the
    // helper could drive (most machines): then the word is "helper-missing".
    void boostRefused()
    {
        helperInstalled();
        // With no fans read, the call is dropped without a word; the message stays empty rather
        // than "helper-missing".
        fans().boost(1.0); // no fans read yet
        QVERIFY(!fans().busy());
        QCOMPARE(fans().message(), std::nullopt);

        fans().refresh();
        fans().boost(1.0);
        QVERIFY(fans().busy());
        fans().boost(0.5); // while busy
        QTRY_VERIFY(fans().boosting());
        // The 0.5 asked for while busy was neither used nor queued: the request still has the
        // first level.
        QCOMPARE(readJson(controlPath()).value("percent").toDouble(), 1.0);

        FanFixture tachometerOnly;
        // Only a speed can be read here: the limits are missing and the last flag is false, so the
        // fan is listed but not controllable.
        tachometerOnly.genericFan("hwmon2", "nct6798", {1, 1200, std::nullopt, std::nullopt, std::nullopt, 90, 2, false});
        Service<FanSource>::set(std::make_unique<HwmonFanSource>(tachometerOnly.root()));
        // A new controller forgets the boost from the first half and reads the new source.
        FanController::resetShared();
        fans().setLocations(FanHelperLocations());
        fans().refresh();
        QCOMPARE(fans().fans().size(), 1);
        QVERIFY(!fans().controllable());
        // Removes the request of the first boost, so that a file found afterwards could only come
        // from the refused one.
        QFile::remove(controlPath());
        fans().boost(1.0);
        QVERIFY(!fans().busy());
        QVERIFY(!fans().boosting());
        QCOMPARE(fans().message(), std::optional<QString>(QStringLiteral("helper-missing")));
        QVERIFY(!QFile::exists(controlPath()));
        // The refusal comes before any install, so the user is not asked for a password in vain.
        QVERIFY(privileged().calls.isEmpty());
    }

    // A power sample is kept only strictly between 0.5 and 400 W.
    void powerBounds_data()
    {
        QTest::addColumn<double>("watts"); // -1: nothing to read
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing") << -1.0 << false;
        QTest::newRow("0.4 W") << 0.4 << false;
        // Both limits are themselves outside: 0.5 and 400 are dropped, while 0.75 and 399.5 are
        // kept.
        QTest::newRow("0.5 W") << 0.5 << false;
        QTest::newRow("0.75 W") << 0.75 << true;
        QTest::newRow("399.5 W") << 399.5 << true;
        QTest::newRow("400 W") << 400.0 << false;
    }
    void powerBounds()
    {
        QFETCH(double, watts);
        QFETCH(bool, kept);
        fans().samplePower(); // 12 W
        QCOMPARE(fans().powerWatts(), std::optional<double>(12.0));
        // A double column cannot hold "no value", so -1 stands for it and is turned into an empty
        // reading here.
        power().watts = watts < 0 ? std::nullopt : std::optional<double>(watts);
        fans().samplePower();
        // Readings pass through a float. 0.75 and 399.5 are exact in that type, so the comparison
        // does not hang on rounding. A dropped sample also clears the 12 W shown before.
        QCOMPARE(fans().powerWatts(), kept ? std::optional<double>(float(watts)) : std::nullopt);
        QCOMPARE(fans().powerDelta(), std::nullopt);
        // The first sample of 12 W stays in the history either way; a kept one makes it 2.
        QCOMPARE(fans().idlePower().size(), kept ? 2 : 1);
    }

    // The idle history keeps the last ten samples; their mean is the baseline a boost's
    // power change is measured against.
    void idleBaseline()
    {
        // Eleven samples from 10 to 110 W go into a history of ten, so the oldest, 10 W, drops
        // out.
        for (int w = 1; w <= 11; ++w) {
            power().watts = 10.0 * w;
            fans().samplePower();
        }
        QCOMPARE(fans().idlePower().size(), 10);
        QCOMPARE(fans().idlePower().first(), 20.0);
        power().watts = std::nullopt; // the pass before the boost adds nothing
        boosted();
        // The samples 20, 30 and so on up to 110 have the mean (20 + 110) / 2 = 65.
        QCOMPARE(fans().baselinePower(), std::optional<double>(65.0));
        power().watts = 80.0;
        fans().samplePower();
        // 80 - 65 = 15 W more than when idle.
        QCOMPARE(fans().powerDelta(), std::optional<double>(15.0));
        QCOMPARE(fans().idlePower().size(), 11 - 1); // no samples added while boosting
    }

    // No idle samples and no reading: no baseline, and the delta stays as it was.
    void boostWithoutBaseline()
    {
        // Has to be empty before boosted(), because a reading taken on the way to the boost would
        // become the baseline.
        power().watts = std::nullopt;
        boosted();
        QCOMPARE(fans().baselinePower(), std::nullopt);
        power().watts = 30.0;
        fans().samplePower();
        QCOMPARE(fans().powerWatts(), std::optional<double>(30.0));
        // A delta needs something to measure against. Without a baseline it stays empty instead of
        // counting the full 30 W as a rise.
        QCOMPARE(fans().powerDelta(), std::nullopt);
    }

    // A helper that is not installed (or of another version) is installed first.
    void installOutcome_data()
    {
        QTest::addColumn<int>("status");      // what the privileged run ends with
        QTest::addColumn<bool>("helperThere");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("errorFile");
        QTest::newRow("installed") << 0 << true << "boosted" << "";
        // pkexec ends with 126 when the user closes the prompt. That is a choice and not an error,
        // so no launch error is written; 127 means that no authorization was obtained.
        QTest::newRow("prompt dismissed") << 126 << true << "cancelled" << "";
        QTest::newRow("no authentication agent") << 127 << true << "launch-failed"
                                                 << "No authentication agent answered the password request (pkexec exited 127).";
        // 12 has a text of its own, while a status without one, such as 3 in the next row, is
        // reported by its number.
        QTest::newRow("checksum refused as root") << 12 << true << "launch-failed"
                                                  << "The fan helper in this build does not match its checksum.";
        QTest::newRow("other failure") << 3 << true << "launch-failed" << "The installer exited 3";
        // Noticed before the privileged run, so its status of 0 plays no part and no call is
        // recorded.
        QTest::newRow("helper missing from the build") << 0 << false << "launch-failed" << "The fan helper is missing from this build.";
    }
    void installOutcome()
    {
        QFETCH(int, status);
        QFETCH(bool, helperThere);
        QFETCH(QString, message);
        QFETCH(QString, errorFile);
        helperInstalled("1\n"); // an older helper
        QVERIFY(fans().helperNeedsInstall());
        if (!helperThere)
            QFile::remove(fans().locations().helperSource);
        // Set before boost(), as the privileged run may take place at any moment after it.
        privileged().status = status;
        fans().refresh();
        QSignalSpy busy(&fans(), &FanController::busyChanged);
        fans().boost(1.0);
        // The word is set before boost() returns, so the user can read what the coming password
        // prompt is for.
        QCOMPARE(fans().message(), std::optional<QString>(QStringLiteral("setup")));
        QVERIFY(fans().busy());
        QTRY_VERIFY(!fans().busy());
        QCOMPARE(fans().message(), std::optional<QString>(message));
        QCOMPARE(fans().boosting(), message == QLatin1String("boosted"));
        QCOMPARE(readText(FanHelperSetup::launchErrorFile()), errorFile);
        // One run at most: a failed install is not tried again by itself.
        QCOMPARE(privileged().calls.size(), helperThere ? 1 : 0);
    }

    // The root side gets a fixed script; every value travels as its own argument.
    void installArguments()
    {
        // An empty version file counts as not current and so forces the install.
        helperInstalled("");
        fans().refresh();
        fans().boost(1.0);
        QTRY_VERIFY(fans().boosting());
        QCOMPARE(privileged().calls.size(), 1);
        const QStringList call = privileged().calls.first();
        const FanHelperLocations &where = fans().locations();
        // With sh -c the word after the script becomes $0, so the name at the end takes that place
        // and the values below arrive as $1 to $7.
        QCOMPARE(call.mid(0, 4), (QStringList{"/bin/sh", "-c", FanHelperSetup::installScript(), "brinmoor-fan-setup"}));
        QCOMPARE(call.mid(4), (QStringList{where.helperSource, where.expectedDigest, fans().systemdUnit(),
                                          where.installedHelper, where.versionFile, where.unitFile, where.systemctl}));
        // A path inside the script text would be parsed by the shell, and a blank or a quote in it
        // could change the command.
        QVERIFY(!FanHelperSetup::installScript().contains(where.helperSource));
    }

    void helperVersion_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-": no file
        QTest::addColumn<bool>("current");
        QTest::newRow("no file") << QByteArray("-") << false;
        QTest::newRow("2") << QByteArray("2") << true;
        QTest::newRow("2 and a line break") << QByteArray("2\n") << true;
        QTest::newRow("blanks around") << QByteArray(" \t2\r\n") << true;
        QTest::newRow("1") << QByteArray("1\n") << false;
        // Blanks are trimmed, but the rest has to match as a whole; a check of the first character
        // alone would accept 20.
        QTest::newRow("20") << QByteArray("20") << false;
    }
    void helperVersion()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, current);
        // "-" writes nothing. The fixture is new for each row, so no version file is left from an
        // earlier one.
        if (content != "-")
            helperInstalled(content);
        QCOMPARE(fans().helperIsCurrent(), current);
        QCOMPARE(fans().helperNeedsInstall(), !current);
    }

    void unitQuoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/home/ann/x" << "\"/home/ann/x\"";
        // Inside double quotes a blank and a single quote have no special meaning to systemd and
        // stay as they are.
        QTest::newRow("blank and single quote") << "/home/o'neil/my data" << "\"/home/o'neil/my data\"";
        QTest::newRow("double quote and backslash") << "/h/a\"b\\c" << "\"/h/a\\\"b\\\\c\"";
        // systemd expands % and $ even inside quotes. Doubling them gives the plain character, so
        // the helper gets the real path.
        QTest::newRow("specifier and variable") << "/h/100%/$HOME" << "\"/h/100%%/$$HOME\"";
        // A real line break would end the ExecStart line in the middle of the path, so it is
        // written as the escape \x0a.
        QTest::newRow("line break") << "/h/a\nb" << "\"/h/a\\x0ab\"";
    }
    void unitQuoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(FanHelperSetup::systemdQuote(value), quoted);
    }

    void unitText()
    {
        const QString unit = fans().systemdUnit();
        // Takes the text after ExecStart= up to the end of its line, so the whole command is
        // compared and an extra argument would show.
        const QString exec = unit.section(QLatin1String("ExecStart="), 1).section(QLatin1Char('\n'), 0, 0);
        // The paths are put between quotes as they are, which holds only while the sandbox path
        // has no character that systemdQuote() would change.
        QCOMPARE(exec, QStringLiteral("\"/usr/local/libexec/com.tarvelinstudio.brinmoor.fanhelper\" agent --uid 1000 "
                                      "--control \"%1\" --status \"%2\" --cancel \"%3\" --state "
                                      "\"/run/com.tarvelinstudio.brinmoor.fanagent/saved-fans.json\"")
                           .arg(FanHelperSetup::controlFile(), FanHelperSetup::statusFile(), FanHelperSetup::cancelFile()));
        // The line breaks on both sides make sure that each setting stands on a line of its own
        // and has exactly this value.
        QVERIFY(unit.contains(QLatin1String("\nRestart=always\n")));
        // systemd creates this folder under /run when the service starts. Its name has to match
        // the folder of the state file given in ExecStart.
        QVERIFY(unit.contains(QLatin1String("\nRuntimeDirectory=com.tarvelinstudio.brinmoor.fanagent\n")));
        QVERIFY(unit.contains(QLatin1String("\nStandardOutput=append:/var/log/brinmoor-fanagent.log\n")));
        QVERIFY(unit.contains(QLatin1String("\nWantedBy=multi-user.target\n")));
    }

    // The control file is replaced, never written through a link planted at its name.
    void controlFileReplacesLink()
    {
        Folders::ensureProgramFolder();
        const QString victim = fx->file("victim.txt", "keep");
        QVERIFY(QFile::link(victim, controlPath()));
        fans().writeControl(QStringLiteral("auto"), 0, 0);
        // Writing through the link would have put the request into victim.txt. The link itself has
        // to go and a regular file take its name.
        QCOMPARE(readText(victim), QStringLiteral("keep"));
        QVERIFY(!QFileInfo(controlPath()).isSymLink());
        QCOMPARE(readJson(controlPath()).value("action").toString(), QStringLiteral("auto"));
    }

    // What a panel binds to: the fans' values and the text key of the status word.
    void readableFromQml()
    {
        // The fans are read before the item is made, so its bindings find a first fan instead of
        // falling back to -1.
        fans().refresh();
        QmlHarness qml;
        QQuickItem *item = qml.createFromSource(R"(
            import QtQuick
            import Brinmoor
            Item {
                property real rpm: FanController.fans.length > 0 ? FanController.fans[0].actualRPM : -1
                property var duty: FanController.fans.length > 0 ? FanController.fans[0].duty : -1
                property string key: FanController.messageKey
                property int minutes: FanController.durationMinutes
            })");
        QVERIFY2(item, qPrintable(qml.report()));
        QCOMPARE(item->property("rpm").toDouble(), 1200.0);
        // The duty is held as a float. 90/255 is not exact, so the expected value has to go
        // through the same rounding before it is compared as a double.
        QCOMPARE(item->property("duty").toDouble(), double(float(90 / 255.0)));
        QCOMPARE(item->property("key").toString(), QStringLiteral("md.fan.explain"));
        fans().boost(1.0); // no helper installed in this fixture's version file: "setup"
        // The binding follows without an event loop pass, because the word changes inside boost()
        // itself.
        QCOMPARE(item->property("key").toString(), QStringLiteral("md.fan.setup"));
        // Lets the started install come to its end, so that it does not run on into cleanup(), and
        // any QML warning it causes is seen by the last check.
        QTRY_VERIFY(!fans().busy());
        QVERIFY2(qml.clean(), qPrintable(qml.report()));
    }

    void messageKeys_data()
    {
        QTest::addColumn<QVariant>("word");
        QTest::addColumn<QString>("key");
        QTest::newRow("none") << QVariant() << "md.fan.explain";
        QTest::newRow("setup") << QVariant(QStringLiteral("setup")) << "md.fan.setup";
        // The boost is running even if it could not be confirmed, so it shares the text for a
        // boost that is on.
        QTest::newRow("boost-unverified") << QVariant(QStringLiteral("boost-unverified")) << "md.fan.on";
        QTest::newRow("helper-missing") << QVariant(QStringLiteral("helper-missing")) << "md.fan.helperMissing";
        QTest::newRow("rejected") << QVariant(QStringLiteral("rejected")) << "md.fan.failed";
        // A helper of another version may send a word this program does not know; it then gets the
        // neutral text instead of an empty key.
        QTest::newRow("an unknown word") << QVariant(QStringLiteral("warp-speed")) << "md.fan.explain";
    }
    void messageKeys()
    {
        QFETCH(QVariant, word);
        QFETCH(QString, key);
        QCOMPARE(FanController::messageKey(word), key);
    }
};

BRINMOOR_TEST_MAIN(TestFanController)
#include "tst_fan_controller.moc"
