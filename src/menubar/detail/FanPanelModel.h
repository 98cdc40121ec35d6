#pragma once

#include "menubar/KeyedRowModel.h"
#include "monitor/FanController.h"

#include <QObject>
#include <QQmlEngine>
#include <functional>
#include <optional>

// What the fan panel shows and does: one row per fan, the power line, the boost and
// status texts, and the boost, restore and duration actions. By default it follows
// the shared fan controller; a test hands in the controller's values itself.
class FanPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Rows of key (the fan's index), label, fraction, tint, speed and speedColor.
    Q_PROPERTY(KeyedRowModel *fans READ fans CONSTANT)
    Q_PROPERTY(bool hasFans READ hasFans NOTIFY changed)
    // Empty while the power draw is unknown.
    Q_PROPERTY(QString powerText READ powerText NOTIFY changed)
    Q_PROPERTY(QString boostText READ boostText NOTIFY changed)
    // The state of fan control; while no boost can start because there is no fan, or
    // none whose speed can be set, why not.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool boosting READ boosting NOTIFY changed)
    Q_PROPERTY(bool canBoost READ canBoost NOTIFY changed)
    Q_PROPERTY(int durationMinutes READ durationMinutes WRITE setDurationMinutes NOTIFY changed)

public:
    // The controller's published values the panel reads.
    struct State
    {
        QList<FanStatus> fans;
        bool boosting = false;
        int minutesLeft = 0;
        std::optional<QString> message;
        bool busy = false;
        std::optional<double> powerWatts;
        std::optional<double> powerDelta;
        int durationMinutes = 10;
        // Whether the fans' speed can be set here (false: a boost has nothing to drive).
        bool controllable = true;
    };
    // The controller's operations.
    struct Actions
    {
        std::function<void(double)> boost;
        std::function<void()> restore;
        std::function<void(int)> setDuration;
    };

    // Follows the shared fan controller.
    explicit FanPanelModel(QObject *parent = nullptr);
    // Shows what setState() hands in and calls `actions`.
    FanPanelModel(Actions actions, QObject *parent);

    void setState(const State &state);

    KeyedRowModel *fans() { return &m_fans; }
    bool hasFans() const { return !m_state.fans.isEmpty(); }
    QString powerText() const;
    QString boostText() const;
    QString statusText() const;
    bool boosting() const { return m_state.boosting; }
    bool canBoost() const { return !m_state.busy && !m_state.fans.isEmpty() && m_state.controllable; }
    int durationMinutes() const { return m_state.durationMinutes; }
    void setDurationMinutes(int minutes);

    // "Max" boosts to the top of the fans' range, "Middle" to its middle.
    Q_INVOKABLE void boostMax();
    Q_INVOKABLE void boostMiddle();
    Q_INVOKABLE void restore();

Q_SIGNALS:
    void changed();

private:
    void followSharedController();
    void refresh();

    Actions m_actions;
    State m_state;
    KeyedRowModel m_fans;
};
