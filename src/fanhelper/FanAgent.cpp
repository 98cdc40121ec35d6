/*
 * Runs timed fan boosts on request and puts the fans back afterwards. Each tick reads the control
 * file, starts or ends a boost, and publishes the status. While a boost runs, m_saved holds the
 * fans' own settings and the state file keeps a copy, so start() belongs before the first tick: it
 * restores what a run that ended abruptly left raised. Wall time only judges how old a request is;
 * deadlines and heartbeat gaps use the monotonic clock.
 */
#include "FanAgent.h"

#include <QFile>
#include <QSaveFile>

#include <cmath>

FanAgent::FanAgent(Options options, Log log)
    : m_options(std::move(options))
    , m_log(std::move(log))
    , m_board(m_options.root)
{
}

void FanAgent::note(const QString &text)
{
    if (m_log)
        m_log(text);
}

void FanAgent::start()
{
    if (m_options.stateFile.isEmpty())
        return;
    QFile file(m_options.stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<FanBoard::Saved> saved = m_board.decode(file.read(64 * 1024));
    file.close();
    if (!saved.isEmpty()) {
        const auto outcome = m_board.restore(saved);
        note(outcome == FanBoard::RestoreOutcome::restored ? QStringLiteral("fans left raised by an earlier run restored")
                                                           : QStringLiteral("fans left raised by an earlier run only partly restored"));
    }
    // Removed whatever the outcome, so the saved settings are tried once and not again at the next
    // start.
    clearState();
}

void FanAgent::saveState(const QList<FanBoard::Saved> &saved)
{
    if (m_options.stateFile.isEmpty())
        return;
    // QSaveFile replaces the old file only at commit, so an interrupted write cannot leave half a
    // state behind.
    QSaveFile file(m_options.stateFile);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(FanBoard::encode(saved));
        file.commit();
    }
}

void FanAgent::clearState()
{
    if (!m_options.stateFile.isEmpty())
        QFile::remove(m_options.stateFile);
}

void FanAgent::publish(qint64 monoMs)
{
    m_status.boosting = m_boosting;
    // Rounded up, so a running boost shows 0 only once its deadline is reached: 1500 ms left gives
    // 2, 1 ms gives 1.
    m_status.secondsLeft = m_boosting ? int(std::max<qint64>(0, (m_deadlineMs - monoMs + 999) / 1000)) : 0;
    // Set even when the write fails, so the next periodic attempt waits a full interval.
    m_lastStatusMs = monoMs;
    if (!FanControlFiles::writeStatus(m_options.status, m_options.uid, m_status))
        note(QStringLiteral("the status file could not be written"));
}

void FanAgent::beginBoost(const FanControlFiles::ControlRequest &request, qint64 seconds, qint64 monoMs)
{
    // Recorded before the outcome is known: a refused request stays in the control file and would
    // otherwise be tried again at every tick.
    m_lastStarted = request.requestedAt;
    m_currentRequest = request.requestedAt;
    m_status = {};
    m_status.requestedAt = request.requestedAt;

    // A new boost while one runs starts from the fans' own settings again, so its
    // level may also be lower than the running one's.
    if (m_boosting) {
        m_board.restore(m_saved);
        m_saved.clear();
        m_boosting = false;
    }
    const FanBoard::BoostOutcome outcome = m_board.boost(request.percent, m_saved);
    switch (outcome) {
    case FanBoard::BoostOutcome::noFans:
        m_status.message = QStringLiteral("helper-missing");
        break;
    case FanBoard::BoostOutcome::rejected:
        m_status.message = QStringLiteral("rejected");
        break;
    case FanBoard::BoostOutcome::boosted:
        m_status.message = QStringLiteral("boosted");
        break;
    case FanBoard::BoostOutcome::unverified:
        m_status.message = QStringLiteral("boost-unverified");
        break;
    }
    // The saved settings decide, not the outcome: whenever there is something to put back, the
    // boost is timed and later restored, even an unverified one.
    if (m_saved.isEmpty()) {
        m_boosting = false;
        note(QStringLiteral("boost refused: %1").arg(m_status.message));
        publish(monoMs);
        return;
    }
    saveState(m_saved);
    m_boosting = true;
    m_boostWord = m_status.message;
    // Begun at 10000 ms for 30 s, the boost ends at 40000 ms, whatever happens to the wall clock
    // meanwhile.
    m_deadlineMs = monoMs + seconds * 1000;
    note(QStringLiteral("boost at %1 for %2 s: %3").arg(request.percent).arg(seconds).arg(m_status.message));
    publish(monoMs);
}

void FanAgent::endBoost(double requestedAt)
{
    // The restore needs m_saved, so it comes before the clearing. Publishing is left to the
    // caller, and by then m_boosting is false, which makes the seconds left 0.
    const FanBoard::RestoreOutcome outcome = m_board.restore(m_saved);
    m_saved.clear();
    clearState();
    m_boosting = false;
    m_status = {};
    m_status.requestedAt = requestedAt;
    m_status.message = outcome == FanBoard::RestoreOutcome::restored ? QStringLiteral("restored")
                                                                     : QStringLiteral("restore-incomplete");
    note(QStringLiteral("fans %1").arg(m_status.message));
}

void FanAgent::tick(double wallSeconds, qint64 monoMs)
{
    const FanControlFiles::ControlRead read = FanControlFiles::readControl(m_options.control, m_options.uid);
    // Only a change is logged, so a lasting problem does not fill the log at every tick.
    if (read.problem != m_lastProblem) {
        if (!read.problem.isEmpty())
            note(QStringLiteral("control file refused: %1").arg(read.problem));
        m_lastProblem = read.problem;
    }

    if (const auto &r = read.request) {
        // What counts is when a new value was seen, by the monotonic clock; an unchanged value
        // lets the timeout below run on.
        if (r->heartbeat != m_lastHeartbeat) {
            m_lastHeartbeat = r->heartbeat;
            m_lastBeatMs = monoMs;
        }
        if (r->action == QLatin1String("boost") && r->requestedAt > m_lastStarted) {
            // The time left of the request, counted from when it was made: a request
            // found after a restart of the helper keeps only its remaining seconds,
            // and one whose program stopped beating long ago is not started.
            const bool beating = std::abs(wallSeconds - r->heartbeat) * 1000 <= m_options.heartbeatTimeoutMs;
            // A request stamped ahead of the clock counts as just made. One for 60 s found 12.4 s
            // later has 47.6 s left, rounded up to 48.
            const double elapsed = std::max(0.0, wallSeconds - r->requestedAt);
            const qint64 seconds = qint64(std::ceil(r->duration - elapsed));
            if (beating && seconds > 0) {
                beginBoost(*r, seconds, monoMs);
                return;
            }
            // Too old or without a heartbeat: marked as handled so it is not considered again,
            // while a boost already running goes on to the checks below.
            m_lastStarted = r->requestedAt;
        } else if (r->action == QLatin1String("auto") && m_boosting) {
            // The status answers the "auto" request itself; the endings below name the request
            // that started the boost.
            endBoost(r->requestedAt);
            publish(monoMs);
            return;
        }
    }

    if (!m_boosting)
        return;
    // From here on a boost is running, and each ending returns at once so that the fans are
    // restored a single time.
    if (FanControlFiles::present(m_options.cancel)) {
        note(QStringLiteral("cancel file present"));
        endBoost(m_currentRequest);
        publish(monoMs);
        return;
    }
    if (monoMs >= m_deadlineMs) {
        endBoost(m_currentRequest);
        publish(monoMs);
        return;
    }
    // Comes after the deadline check, so a boost that simply ran out is not logged as a lost
    // heartbeat.
    if (monoMs - m_lastBeatMs > m_options.heartbeatTimeoutMs) {
        note(QStringLiteral("no heartbeat from the program"));
        endBoost(m_currentRequest);
        publish(monoMs);
        return;
    }
    // Refreshes the seconds left while nothing else happens.
    if (monoMs - m_lastStatusMs >= m_options.statusEveryMs) {
        m_status.message = m_boostWord;
        publish(monoMs);
    }
}

void FanAgent::shutdown()
{
    if (!m_boosting)
        return;
    endBoost(m_currentRequest);
    // No clock is passed in here; the deadline serves as the time, and the seconds left are 0
    // anyway because the boost has ended.
    publish(m_deadlineMs);
}
