#pragma once

#include "FanBoard.h"
#include "FanControlFiles.h"

#include <QString>
#include <functional>

// The helper's work: it follows the program's control file and drives the fans.
//
// A "boost" request raises the fans for its duration (at most 600 s), counted from the
// moment it was requested; the program rewrites the request every 15 s, and when no
// new heartbeat comes for `heartbeatTimeoutMs` the fans go back as well. An "auto"
// request, the end of the time, a stopped heartbeat, the cancel file and shutdown
// all give the fans their own settings back. The status file tells the program what
// happened and echoes the time of the request it answers.
class FanAgent
{
public:
    struct Options
    {
        QString root = QStringLiteral("/"); // where /sys is found
        QString control;
        QString status;
        QString cancel;    // optional: its presence ends a boost
        QString stateFile; // optional: the fans' own settings while they are driven
        uid_t uid = 0;     // the user the helper serves
        qint64 heartbeatTimeoutMs = 45000;
        qint64 statusEveryMs = 5000;
    };
    using Log = std::function<void(const QString &)>;

    explicit FanAgent(Options options, Log log = {});

    // Gives back fans that an earlier run left raised (a crash, a power cut of the
    // service); call once before the first tick.
    void start();
    // One look at the files. `wallSeconds` is the time since 1970 (to compare with the
    // program's stamps), `monoMs` a steady clock for durations.
    void tick(double wallSeconds, qint64 monoMs);
    // SIGTERM and the like: the fans go back before the helper ends.
    void shutdown();

    bool boosting() const { return m_boosting; }
    const FanControlFiles::Status &lastStatus() const { return m_status; }

private:
    void beginBoost(const FanControlFiles::ControlRequest &request, qint64 seconds, qint64 monoMs);
    void endBoost(double requestedAt);
    void publish(qint64 monoMs);
    void saveState(const QList<FanBoard::Saved> &saved);
    void clearState();
    void note(const QString &text);

    Options m_options;
    Log m_log;
    FanBoard m_board;

    bool m_boosting = false;
    QList<FanBoard::Saved> m_saved;
    QString m_boostWord;
    double m_currentRequest = 0;  // requestedAt of the boost being served
    double m_lastStarted = 0;     // requestedAt of the last boost started
    qint64 m_deadlineMs = 0;
    double m_lastHeartbeat = -1;
    qint64 m_lastBeatMs = 0;
    qint64 m_lastStatusMs = 0;
    QString m_lastProblem;
    FanControlFiles::Status m_status;
};
