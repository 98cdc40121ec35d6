/*
 * Holds a snapshot of the fan controller's values and derives the panel's rows and texts from it.
 * Controller signals lead to setState(), then refresh(), which updates the rows and emits
 * changed(); the text getters compute from the snapshot when read. User actions go the other way,
 * through the stored callbacks, and do not alter the snapshot, so their effect shows only when new
 * state comes in.
 */
#include "menubar/detail/FanPanelModel.h"

#include "menubar/detail/FanPanelRules.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"

// Delegates first, so the actions, the rows and the language connection are in place before the
// controller is read.
FanPanelModel::FanPanelModel(QObject *parent)
    : FanPanelModel(Actions{[](double percent) { FanController::shared().boost(percent); },
                            [] { FanController::shared().restore(); },
                            [](int minutes) { FanController::shared().setDurationMinutes(minutes); }},
                    parent)
{
    followSharedController();
}

FanPanelModel::FanPanelModel(Actions actions, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_fans({"label", "fraction", "tint", "speed", "speedColor"})
{
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // An empty key is treated like a language change. The rows hold finished texts, so they
        // have to be built again.
        if (key.isEmpty() || key == QLatin1String("app.language"))
            refresh();
    });
}

void FanPanelModel::followSharedController()
{
    FanController &fan = FanController::shared();
    const auto read = [this] {
        const FanController &f = FanController::shared();
        // The values are matched to State's fields by position, so this order must follow the
        // struct's declaration.
        setState({f.fans(), f.boosting(), f.minutesLeft(), f.message(), f.busy(), f.powerWatts(), f.powerDelta(),
                  f.durationMinutes(), f.controllable()});
    };
    // Any one signal copies the whole state, so the snapshot is replaced as a unit and not patched
    // field by field.
    for (auto signal : {&FanController::fansChanged, &FanController::boostingChanged,
                        &FanController::secondsLeftChanged, &FanController::messageChanged,
                        &FanController::busyChanged, &FanController::powerChanged,
                        &FanController::durationMinutesChanged, &FanController::controllableChanged})
        connect(&fan, signal, this, read);
    // Loads the present values, as the connections only report later changes.
    read();
}

void FanPanelModel::setState(const State &state)
{
    m_state = state;
    refresh();
}

void FanPanelModel::refresh()
{
    QList<QVariantMap> rows;
    for (const FanStatus &f : std::as_const(m_state.fans)) {
        rows.append({{QStringLiteral("key"), QString::number(f.index)},
                     {QStringLiteral("label"), FanPanelRules::fanLabel(f)},
                     {QStringLiteral("fraction"), FanPanelRules::barFraction(f)},
                     {QStringLiteral("tint"), FanPanelRules::barTint(f)},
                     {QStringLiteral("speed"), FanPanelRules::speedText(f)},
                     {QStringLiteral("speedColor"), FanPanelRules::speedColor(f)}});
    }
    // Rows go in before the signal, so a handler of changed() finds them matching the other
    // properties.
    m_fans.setRows(rows);
    Q_EMIT changed();
}

QString FanPanelModel::powerText() const
{
    if (!m_state.powerWatts)
        return {};
    return FanPanelRules::powerText(*m_state.powerWatts, m_state.boosting, m_state.powerDelta);
}

QString FanPanelModel::boostText() const
{
    return FanPanelRules::boostText(m_state.boosting, m_state.minutesLeft);
}

QString FanPanelModel::statusText() const
{
    // The buttons are disabled: say why, unless a boost or its last word is shown.
    if (!m_state.boosting && !m_state.busy && !m_state.message) {
        if (m_state.fans.isEmpty())
            return localized(QStringLiteral("md.fan.none"));
        if (!m_state.controllable)
            return localized(QStringLiteral("md.fan.unavailable"));
    }
    // Without a message an invalid QVariant is passed, leaving messageKey() to choose the text for
    // that case.
    const QVariant word = m_state.message ? QVariant(*m_state.message) : QVariant();
    return localized(FanController::messageKey(word));
}

void FanPanelModel::setDurationMinutes(int minutes)
{
    // Other lengths are dropped without a signal; durationMinutes() keeps the snapshot's value.
    if (minutes != 5 && minutes != 10)
        return;
    if (m_actions.setDuration)
        m_actions.setDuration(minutes);
}

void FanPanelModel::boostMax()
{
    // canBoost() is checked again here because the call can come from QML at any time, and an
    // empty std::function would throw when called.
    if (canBoost() && m_actions.boost)
        m_actions.boost(1.0);
}

void FanPanelModel::boostMiddle()
{
    if (canBoost() && m_actions.boost)
        m_actions.boost(0.5);
}

void FanPanelModel::restore()
{
    // Not tied to canBoost(), so a restore is passed on even while the controller is busy.
    if (m_actions.restore)
        m_actions.restore();
}
