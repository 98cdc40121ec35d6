/*
 * Polls the fans and power draw, and runs timed boosts by exchanging JSON files with a helper. A
 * boost first makes sure the helper is current, installing it on a pool thread if needed, then
 * writes a request and repeats it as a heartbeat. Each poll reads the helper's status back, and
 * that status, not a local countdown, decides whether the boost still runs and how long is left.
 * The request stamp ties the two files together: a status echoing an older stamp is ignored.
 * Setters signal only real changes, so polling doesn't disturb bound views.
 */
#include "monitor/FanController.h"

#include "monitor/SMCConnection.h"
#include "platform/Clock.h"
#include "platform/FanSource.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QtConcurrent>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FanController *sharedInstance = nullptr;

const QString minutesKey = QStringLiteral("app.fanMinutes");

double epochSeconds(const QDateTime &t)
{
    return t.toMSecsSinceEpoch() / 1000.0;
}

// The status file, read without following a link and only when it is a plain file.
std::optional<QByteArray> readStatusFile(const QString &path, struct stat *info)
{
    // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps it from hanging when the path
    // is a pipe without a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    // Checks the opened descriptor rather than the path, so the file tested is the very one read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    if (info)
        *info = st;
    QFile file;
    // On success the QFile owns the descriptor and closes it; on failure it must be closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Caps what is read into memory. A longer file is cut off at 64 KiB.
    return file.read(64 * 1024);
}

std::optional<QDateTime> statusModified(const QString &path)
{
    struct stat st;
    // lstat looks at the link itself, so a link counts as no status file, as in readStatusFile().
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

// A JSON number that is a whole number of seconds; none otherwise.
std::optional<qint64> wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // The limit lies just below 2^53, up to which a double holds every whole number exactly, so
    // the cast can't overflow. 12.0 gives 12, while 12.5 gives none.
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9.0e15)
        return std::nullopt;
    return qint64(d);
}

} // namespace

FanController &FanController::shared()
{
    if (!sharedInstance)
        sharedInstance = new FanController();
    return *sharedInstance;
}

FanController *FanController::create(QQmlEngine *, QJSEngine *)
{
    FanController *controller = &shared();
    // Keeps the QML engine from deleting an instance that C++ callers reach through shared().
    QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
    return controller;
}

void FanController::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

FanController::FanController()
    : m_where(FanHelperLocations::system())
    , m_uid(::getuid())
{
    const auto stored = UserDefaults::standard().integerValue(minutesKey);
    // Only a stored 5 is taken over; any other value, or none, gives 10.
    m_durationMinutes = stored && *stored == 5 ? 5 : 10;
}

FanController::~FanController() = default;

int FanController::minutesLeft() const
{
    if (m_secondsLeft <= 0)
        return 0;
    // Rounds up, so the last started minute still counts: 61 seconds give 2, 60 give 1. The sum is
    // done in 64 bits because adding 59 could overflow a large int.
    return int((qint64(m_secondsLeft) + 59) / 60);
}

void FanController::setDurationMinutes(int minutes)
{
    // A change affects the next boost only; a running one keeps the seconds it was started with.
    if (m_durationMinutes != minutes) {
        m_durationMinutes = minutes;
        Q_EMIT durationMinutesChanged();
    }
    UserDefaults::standard().setInteger(minutesKey, minutes);
}

QString FanController::messageKey(const QVariant &word)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("setup"), QStringLiteral("md.fan.setup")},
        {QStringLiteral("boosted"), QStringLiteral("md.fan.on")},
        {QStringLiteral("boost-unverified"), QStringLiteral("md.fan.on")},
        {QStringLiteral("restoring"), QStringLiteral("md.fan.restoring")},
        {QStringLiteral("restored"), QStringLiteral("md.fan.restored")},
        {QStringLiteral("restore-incomplete"), QStringLiteral("md.fan.restored")},
        {QStringLiteral("cancelled"), QStringLiteral("md.fan.cancelled")},
        {QStringLiteral("launch-failed"), QStringLiteral("md.fan.launchFailed")},
        {QStringLiteral("helper-missing"), QStringLiteral("md.fan.helperMissing")},
        {QStringLiteral("rejected"), QStringLiteral("md.fan.failed")},
    };
    // A missing message arrives as an invalid variant and gets the explaining text, as does an
    // unknown word below.
    if (word.metaType().id() != QMetaType::QString)
        return QStringLiteral("md.fan.explain");
    return keys.value(word.toString(), QStringLiteral("md.fan.explain"));
}

QVariantList FanController::fansList() const
{
    QVariantList list;
    for (const FanStatus &f : m_fans)
        list.append(QVariant::fromValue(f));
    return list;
}

void FanController::setFans(const QList<FanStatus> &fans)
{
    if (m_fans == fans)
        return;
    m_fans = fans;
    Q_EMIT fansChanged();
}

void FanController::setBoosting(bool on)
{
    if (m_boosting == on)
        return;
    m_boosting = on;
    Q_EMIT boostingChanged();
}

void FanController::setSecondsLeft(int seconds)
{
    if (m_secondsLeft == seconds)
        return;
    m_secondsLeft = seconds;
    Q_EMIT secondsLeftChanged();
}

void FanController::setMessage(const std::optional<QString> &word)
{
    if (m_message == word)
        return;
    m_message = word;
    Q_EMIT messageChanged();
}

void FanController::setBusy(bool on)
{
    if (m_busy == on)
        return;
    m_busy = on;
    Q_EMIT busyChanged();
}

void FanController::setPower(std::optional<double> watts, std::optional<double> delta)
{
    if (m_powerWatts == watts && m_powerDelta == delta)
        return;
    m_powerWatts = watts;
    m_powerDelta = delta;
    Q_EMIT powerChanged();
}

void FanController::schedule(int ms, std::function<void()> work)
{
    if (m_schedule) {
        m_schedule(ms, std::move(work));
        return;
    }
    // With this object as context, the pending call is dropped when the controller is destroyed.
    QTimer::singleShot(ms, this, std::move(work));
}

void FanController::startMonitoring()
{
    // The timer doubles as the mark that monitoring has begun, so repeated calls do nothing.
    if (m_pollTimer)
        return;
    refresh();
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &FanController::pollTick);
    m_pollTimer->start();
}

void FanController::pollTick()
{
    refresh();
}

void FanController::refresh()
{
    setFans(readFans());
    // Needs the fans stored just above: without a readable fan, control is off whatever the source
    // says.
    const bool canControl = !m_fans.isEmpty() && FanSource::shared().controllable();
    if (canControl != m_controllable) {
        m_controllable = canControl;
        Q_EMIT controllableChanged();
    }
    // The status comes before the power sample because it settles m_boosting, which decides
    // whether the sample joins the idle history or is compared with the baseline.
    readStatus();
    samplePower();
}

QList<FanStatus> FanController::readFans()
{
    QList<FanStatus> fans;
    std::unique_ptr<SMCConnection> smc = SMCConnection::open();
    if (!smc)
        return fans;
    const auto count = smc->readUInt8(QStringLiteral("FNum"));
    if (!count.ok() || !count.value())
        return fans;
    // A fan that can't be read is left out and the others keep their own index, so a fan's index
    // may differ from its place in the list.
    for (int i = 0; i < *count.value(); ++i)
        if (const auto fan = readFan(*smc, i))
            fans.append(*fan);
    return fans;
}

std::optional<FanStatus> FanController::readFan(SMCConnection &smc, int index)
{
    // Builds the sensor key from the fan number and a suffix: fan 0 with "Ac" gives "F0Ac".
    auto key = [index](const char *suffix) {
        return QLatin1Char('F') + QString::number(index) + QLatin1String(suffix);
    };
    auto number = [&](const char *suffix) -> std::optional<double> {
        const auto r = smc.readFloat(key(suffix));
        return r.ok() ? r.value() : std::nullopt;
    };
    // The actual speed is the one value a fan can't do without; the others have fallbacks.
    const std::optional<double> actual = number("Ac");
    if (!actual)
        return std::nullopt;
    FanStatus fan;
    fan.index = index;
    fan.actualRPM = *actual;
    fan.minRPM = number("Mn").value_or(0);
    fan.maxRPM = number("Mx").value_or(0);
    fan.targetRPM = number("Tg").value_or(*actual);
    const auto mode = smc.readUInt8(key("Md"));
    fan.manual = mode.ok() && mode.value() && *mode.value() == 1;
    fan.duty = number("Dc");
    return fan;
}

void FanController::samplePower()
{
    std::optional<double> watts;
    if (std::unique_ptr<SMCConnection> smc = SMCConnection::open()) {
        const auto r = smc->readFloat(QStringLiteral("PSTR"));
        // A reading outside this range is treated like a failed one and clears both power values.
        if (r.ok() && r.value() && *r.value() > 0.5 && *r.value() < 400)
            watts = *r.value();
    }
    if (!watts) {
        setPower(std::nullopt, std::nullopt);
        return;
    }
    if (m_boosting) {
        // Without a baseline there is nothing to compare with, so the difference stays as it was.
        if (!m_baselinePower) {
            setPower(watts, m_powerDelta);
            return;
        }
        // With a baseline of 20 W, a reading of 26.5 W shows as +6.5.
        setPower(watts, *watts - *m_baselinePower);
        return;
    }
    // Only samples outside a boost get here, so a boost's own draw doesn't raise the baseline of
    // the next one. The oldest drop out beyond 10, about 20 seconds of polling.
    m_idlePower.append(*watts);
    while (m_idlePower.size() > idleHistory)
        m_idlePower.removeFirst();
    setPower(watts, std::nullopt);
}

void FanController::boost(double percent)
{
    // Busy lasts until finishPreparing(), which keeps a second call from starting another
    // installation. A running boost does not block a new one, which then replaces its request.
    if (m_busy || m_fans.isEmpty())
        return;
    if (!std::isfinite(percent))
        return;
    // Without a fan whose speed can be set there is nothing a helper could do.
    if (!FanSource::shared().controllable()) {
        setMessage(QStringLiteral("helper-missing"));
        return;
    }
    setBusy(true);
    const bool current = helperIsCurrent();
    setMessage(current ? std::nullopt : std::optional<QString>(QStringLiteral("setup")));
    const int seconds = std::max(m_durationMinutes * 60, 60);
    // An average evens out short peaks. Before any idle sample exists, the last known draw serves,
    // which may be none.
    if (!m_idlePower.isEmpty()) {
        double sum = 0;
        for (double w : m_idlePower)
            sum += w;
        m_baselinePower = sum / m_idlePower.size();
    } else {
        m_baselinePower = m_powerWatts;
    }

    QPointer<FanController> self(this);
    if (current) {
        // Queued although nothing has to be waited for, so boost() returns before the boost
        // starts, just as it does when installing.
        QMetaObject::invokeMethod(
            this, [self, seconds, percent] {
                if (self)
                    self->finishPreparing(true, std::nullopt, seconds, percent);
            },
            Qt::QueuedConnection);
        return;
    }
    // Copies for the pool thread, which must not read members that the main thread may change or
    // destroy.
    const FanHelperLocations where = m_where;
    const uint uid = m_uid;
    const int waitMs = m_postInstallWaitMs;
    QThreadPool::globalInstance()->start([self, where, uid, waitMs, seconds, percent] {
        const FanInstallResult result = FanHelperSetup::installHelper(where, uid);
        if (result.ok && waitMs > 0)
            QThread::msleep(ulong(waitMs)); // the new service's first moment
        // Back to the main thread, the only one where `self` is followed. It is null if the
        // controller was deleted during the installation.
        QMetaObject::invokeMethod(
            qApp, [self, result, seconds, percent] {
                if (self)
                    self->finishPreparing(result.ok, result.error, seconds, percent);
            },
            Qt::QueuedConnection);
    });
}

void FanController::finishPreparing(bool ready, const std::optional<QString> &error, int seconds, double percent)
{
    if (ready) {
        startBoost(seconds, percent);
        return;
    }
    setBusy(false);
    // A failure without an error text counts as cancelled by the user and is not written down as a
    // launch error.
    if (error && !error->isEmpty()) {
        setMessage(QStringLiteral("launch-failed"));
        writeFanLaunchError(*error);
    } else {
        setMessage(QStringLiteral("cancelled"));
    }
}

void FanController::startBoost(int seconds, double percent)
{
    setBusy(false);
    const QDateTime now = Clock::now();
    // Set before writeControl(), which puts it into the request. From here on readStatus() ignores
    // statuses echoing an earlier stamp.
    m_requestStamp = epochSeconds(now);
    // Kept so each heartbeat can repeat the same request.
    m_activePercent = percent;
    m_activeSeconds = seconds;
    writeControl(QStringLiteral("boost"), percent, seconds);
    // Shown as boosting before the helper has answered; readStatus() later confirms this or takes
    // it back.
    setBoosting(true);
    setSecondsLeft(seconds);
    m_boostRequestedAt = now;
    setMessage(QStringLiteral("boosted"));
    startHeartbeat();
    QPointer<FanController> self(this);
    schedule(refreshAfterBoostMs, [self] {
        if (self)
            self->refresh();
    });
}

void FanController::startHeartbeat()
{
    // Replaces a running timer, so a repeated boost has one heartbeat, with its first tick a full
    // 15 seconds away.
    stopHeartbeat();
    m_heartbeatTimer = new QTimer(this);
    m_heartbeatTimer->setInterval(heartbeatIntervalMs);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &FanController::heartbeatTick);
    m_heartbeatTimer->start();
}

void FanController::heartbeatTick()
{
    // Rewrites the request with a new heartbeat time but the old stamp, so it still counts as the
    // same boost for readStatus().
    if (m_boosting)
        writeControl(QStringLiteral("boost"), m_activePercent, m_activeSeconds);
}

void FanController::stopHeartbeat()
{
    if (!m_heartbeatTimer)
        return;
    m_heartbeatTimer->stop();
    m_heartbeatTimer->deleteLater();
    // Cleared at once, as heartbeatRunning() goes by the pointer while the timer itself is deleted
    // later.
    m_heartbeatTimer = nullptr;
}

void FanController::restore()
{
    // The stamp is still that of the boost being ended, so a status echoing that boost is accepted
    // and can report how the restoring went.
    writeControl(QStringLiteral("auto"), 0, 0);
    setBoosting(false);
    setSecondsLeft(0);
    m_boostRequestedAt.reset();
    setMessage(QStringLiteral("restoring"));
    stopHeartbeat();
    QPointer<FanController> self(this);
    schedule(refreshAfterRestoreMs, [self] {
        if (self)
            self->refresh();
    });
}

void FanController::writeControl(const QString &action, double percent, int duration)
{
    Folders::ensureProgramFolder();
    QJsonObject request;
    request.insert(QStringLiteral("action"), action);
    // JSON has no infinity or NaN, so such a value is written as 0.
    request.insert(QStringLiteral("percent"), std::isfinite(percent) ? percent : 0.0);
    request.insert(QStringLiteral("duration"), duration);
    request.insert(QStringLiteral("requestedAt"), m_requestStamp);
    request.insert(QStringLiteral("heartbeat"), epochSeconds(Clock::now()));
    FanHelperSetup::writeReplacing(FanHelperSetup::controlFile(), QJsonDocument(request).toJson(QJsonDocument::Compact));
}

void FanController::readStatus()
{
    const QString path = FanHelperSetup::statusFile();
    const QDateTime now = Clock::now();

    // The helper must answer a boost request within a few seconds and keep answering.
    if (m_boosting && m_boostRequestedAt && m_boostRequestedAt->secsTo(now) > launchCheckSeconds) {
        // Applies during the whole boost, not just at its start: a status file last changed 8.5
        // seconds ago counts as a silent helper, 7 seconds ago does not. A missing file counts as
        // silent too.
        const std::optional<QDateTime> modified = statusModified(path);
        if (!modified || modified->msecsTo(now) > launchCheckSeconds * 1000) {
            // Turning this off also keeps the next pass from reporting the same failure again.
            setBoosting(false);
            setSecondsLeft(0);
            stopHeartbeat();
            setMessage(QStringLiteral("launch-failed"));
            writeFanLaunchError(QStringLiteral("The fan agent did not report a status after the boost request."));
            // A helper that comes up late must not start a boost nobody follows.
            writeControl(QStringLiteral("auto"), 0, 0);
            // Leaves before the old status file is read, which could overwrite the failure
            // message.
            return;
        }
    }

    const auto data = readStatusFile(path, nullptr);
    // A missing, unreadable or malformed status changes nothing; the state shown stays until a
    // good one arrives or the check above gives up.
    if (!data)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(*data);
    if (!doc.isObject())
        return;
    const QJsonObject status = doc.object();

    // A status about an earlier request (the helper echoes the request's time) says
    // nothing about the current one.
    const QJsonValue echoed = status.value(QStringLiteral("requestedAt"));
    // Half a millisecond of slack absorbs rounding, as stamps are in milliseconds: with a stamp of
    // 1000.250, an echo of 1000.250 passes and 999.900 doesn't. Before the first boost the stamp
    // is 0, so a boost already under way when the program starts is shown. A status without the
    // field is accepted.
    if (echoed.isDouble() && echoed.toDouble() < m_requestStamp - 0.0005)
        return;

    // Taken before setBoosting() changes it, to notice below that the boost has just ended.
    const bool wasBoosting = m_boosting;
    const QJsonValue boostingValue = status.value(QStringLiteral("boosting"));
    const bool nowBoosting = boostingValue.isBool() && boostingValue.toBool();
    const std::optional<qint64> left = wholeNumber(status.value(QStringLiteral("secondsLeft")));
    setBoosting(nowBoosting);
    // Clamped before narrowing to int: -5 gives 0 and anything above a day gives 86400.
    setSecondsLeft(left ? int(std::clamp<qint64>(*left, 0, 86400)) : 0);
    const QJsonValue word = status.value(QStringLiteral("message"));
    if (word.isString())
        setMessage(word.toString());

    if (!nowBoosting) {
        setSecondsLeft(0);
        m_boostRequestedAt.reset();
        m_baselinePower.reset();
        // Drops the difference, which has no meaning without a baseline, but keeps the draw.
        setPower(m_powerWatts, std::nullopt);
        stopHeartbeat();
        // Replaces the boost request left in the control file. Done only when the boost ends, or
        // each idle poll would write the file again.
        if (wasBoosting)
            writeControl(QStringLiteral("auto"), 0, 0);
    }
}

bool FanController::helperIsCurrent() const
{
    // Nothing is remembered here, so a helper installed meanwhile is noticed at the next boost.
    return FanHelperSetup::helperIsCurrent(m_where);
}

FanInstallResult FanController::installHelper() const
{
    // Runs on the calling thread and blocks it until done, whereas boost() makes the same call
    // from the pool.
    return FanHelperSetup::installHelper(m_where, m_uid);
}

QString FanController::systemdUnit() const
{
    return FanHelperSetup::systemdUnit(m_where, m_uid);
}

std::optional<QString> FanController::helperExecutablePath() const
{
    return FanHelperSetup::helperExecutable(m_where);
}
