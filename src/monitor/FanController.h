#pragma once

#include "monitor/FanHelperSetup.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QDateTime>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <optional>

class SMCConnection;

// One fan as the controller last read it.
struct FanStatus
{
    Q_GADGET
    QML_VALUE_TYPE(fanStatus)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(double actualRPM MEMBER actualRPM)
    Q_PROPERTY(double minRPM MEMBER minRPM)
    Q_PROPERTY(double maxRPM MEMBER maxRPM)
    Q_PROPERTY(double targetRPM MEMBER targetRPM)
    Q_PROPERTY(bool manual MEMBER manual)
    Q_PROPERTY(QVariant duty READ dutyValue)
public:
    int index = 0;
    double actualRPM = 0;
    double minRPM = 0;    // 0 when unreadable
    double maxRPM = 0;    // 0 when unreadable
    double targetRPM = 0; // the actual speed when unreadable
    bool manual = false;
    std::optional<double> duty;

    QVariant dutyValue() const { return duty ? QVariant(*duty) : QVariant(); }
    bool operator==(const FanStatus &) const = default;
};

// The store behind everything the program shows and does about fans: it reads the
// fans and the machine's power draw every 2.0 s once monitoring starts, and drives a
// timed boost through the fan helper, only through the helper's control and status
// files.
//
//   FanController::shared().startMonitoring();
//   FanController::shared().boost(1.0);   // Max; 0.5 is Middle
//   FanController::shared().restore();
//
// `message` holds a status word, never a text: "setup", "boosted", "boost-unverified",
// "restoring", "restored", "restore-incomplete", "cancelled", "launch-failed",
// "helper-missing", "rejected", or none. messageKey() gives the text key for a word.
// Main thread only.
class FanController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantList fans READ fansList NOTIFY fansChanged)
    Q_PROPERTY(bool boosting READ boosting NOTIFY boostingChanged)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY secondsLeftChanged)
    Q_PROPERTY(int minutesLeft READ minutesLeft NOTIFY secondsLeftChanged)
    Q_PROPERTY(QVariant message READ messageValue NOTIFY messageChanged)
    Q_PROPERTY(QString messageKey READ currentMessageKey NOTIFY messageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QVariant powerWatts READ powerWattsValue NOTIFY powerChanged)
    Q_PROPERTY(QVariant powerDelta READ powerDeltaValue NOTIFY powerChanged)
    Q_PROPERTY(int durationMinutes READ durationMinutes WRITE setDurationMinutes NOTIFY durationMinutesChanged)
    Q_PROPERTY(bool controllable READ controllable NOTIFY controllableChanged)

public:
    static constexpr int pollIntervalMs = 2000;
    static constexpr int heartbeatIntervalMs = 15000;
    static constexpr int refreshAfterBoostMs = 2000;
    static constexpr int refreshAfterRestoreMs = 3000;
    static constexpr qint64 launchCheckSeconds = 8;
    static constexpr int idleHistory = 10;

    static FanController &shared();
    static FanController *create(QQmlEngine *, QJSEngine *);
    // Tests only: forget the single instance so the next use creates it anew.
    static void resetShared();

    const QList<FanStatus> &fans() const { return m_fans; }
    bool boosting() const { return m_boosting; }
    int secondsLeft() const { return m_secondsLeft; }
    int minutesLeft() const;
    const std::optional<QString> &message() const { return m_message; }
    bool busy() const { return m_busy; }
    std::optional<double> powerWatts() const { return m_powerWatts; }
    std::optional<double> powerDelta() const { return m_powerDelta; }
    int durationMinutes() const { return m_durationMinutes; }
    void setDurationMinutes(int minutes);
    bool controllable() const { return m_controllable; }
    // The last power samples taken while not boosting, oldest first (at most 10).
    const QList<double> &idlePower() const { return m_idlePower; }
    std::optional<double> baselinePower() const { return m_baselinePower; }
    double requestStamp() const { return m_requestStamp; }

    // The text key a panel shows for a status word (none gives "md.fan.explain").
    Q_INVOKABLE static QString messageKey(const QVariant &word);

    // Starts the 2.0 s monitoring once (one pass at once).
    Q_INVOKABLE void startMonitoring();
    // Starts a timed boost at `percent` of the fans' range (1.0 Max, 0.5 Middle).
    Q_INVOKABLE void boost(double percent);
    // Ends a boost early.
    Q_INVOKABLE void restore();
    // One monitoring pass: the fans, the helper's status, the power draw.
    Q_INVOKABLE void refresh();

    QList<FanStatus> readFans();
    static std::optional<FanStatus> readFan(SMCConnection &smc, int index);
    void samplePower();
    void startBoost(int seconds, double percent);
    void startHeartbeat();

    // The helper's files (see FanHelperSetup).
    void writeControl(const QString &action, double percent, int duration);
    void readStatus();
    bool helperIsCurrent() const;
    bool helperNeedsInstall() const { return !helperIsCurrent(); }
    FanInstallResult installHelper() const;
    QString systemdUnit() const;
    std::optional<QString> helperExecutablePath() const;

    // Tests: the helper's locations, the user it is installed for, the pause after an
    // installation and the way delayed refreshes are scheduled.
    void setLocations(const FanHelperLocations &where) { m_where = where; }
    const FanHelperLocations &locations() const { return m_where; }
    void setUid(uint uid) { m_uid = uid; }
    void setPostInstallWait(int ms) { m_postInstallWaitMs = ms; }
    using Scheduler = std::function<void(int ms, std::function<void()> work)>;
    void setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }
    // The timers' actions, for tests that do not wait for them.
    void pollTick();
    void heartbeatTick();
    bool isMonitoring() const { return m_pollTimer != nullptr; }
    bool heartbeatRunning() const { return m_heartbeatTimer != nullptr; }
    int heartbeatInterval() const { return m_heartbeatTimer ? m_heartbeatTimer->interval() : 0; }

Q_SIGNALS:
    void fansChanged();
    void boostingChanged();
    void secondsLeftChanged();
    void messageChanged();
    void busyChanged();
    void powerChanged();
    void durationMinutesChanged();
    void controllableChanged();

private:
    FanController();
    ~FanController() override;

    QVariantList fansList() const;
    QVariant messageValue() const { return m_message ? QVariant(*m_message) : QVariant(); }
    QString currentMessageKey() const { return messageKey(messageValue()); }
    QVariant powerWattsValue() const { return m_powerWatts ? QVariant(*m_powerWatts) : QVariant(); }
    QVariant powerDeltaValue() const { return m_powerDelta ? QVariant(*m_powerDelta) : QVariant(); }

    void setFans(const QList<FanStatus> &fans);
    void setBoosting(bool on);
    void setSecondsLeft(int seconds);
    void setMessage(const std::optional<QString> &word);
    void setBusy(bool on);
    void setPower(std::optional<double> watts, std::optional<double> delta);
    void stopHeartbeat();
    void finishPreparing(bool ready, const std::optional<QString> &error, int seconds, double percent);
    void schedule(int ms, std::function<void()> work);

    QList<FanStatus> m_fans;
    bool m_boosting = false;
    int m_secondsLeft = 0;
    std::optional<QString> m_message;
    bool m_busy = false;
    std::optional<double> m_powerWatts;
    std::optional<double> m_powerDelta;
    int m_durationMinutes = 10;
    bool m_controllable = false;

    QTimer *m_pollTimer = nullptr;
    QTimer *m_heartbeatTimer = nullptr;
    QList<double> m_idlePower;
    std::optional<double> m_baselinePower;
    double m_requestStamp = 0;
    double m_activePercent = 0;
    int m_activeSeconds = 0;
    std::optional<QDateTime> m_boostRequestedAt;

    FanHelperLocations m_where;
    uint m_uid = 0;
    int m_postInstallWaitMs = 1000;
    Scheduler m_schedule;
};
