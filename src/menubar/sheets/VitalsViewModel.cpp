#include "menubar/sheets/VitalsViewModel.h"

#include "menubar/FanPanelRules.h"
#include "menubar/MenuBarRules.h"
#include "menubar/ProcessorName.h"
#include "menubar/sheets/VitalsRules.h"
#include "monitor/FanController.h"
#include "monitor/SystemMonitor.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QPointer>

VitalsViewModel::Services VitalsViewModel::Services::production()
{
    Services s;
    s.startMonitoring = [] {
        SystemMonitor::shared().start();
        SystemMonitor::shared().refreshDetails();
        FanController::shared().startMonitoring();
    };
    // No reader of the system's thermal state is part of the program yet: nominal.
    s.thermalState = [] { return 0; };
    s.processorName = [] { return ProcessorName::shared(); };
    s.boost = [](double percent) { FanController::shared().boost(percent); };
    s.restore = [] { FanController::shared().restore(); };
    s.setDurationMinutes = [](int minutes) { FanController::shared().setDurationMinutes(minutes); };
    return s;
}

VitalsViewModel::FanState VitalsViewModel::FanState::of(const FanController &c)
{
    return {c.fans(),  c.boosting(),   c.minutesLeft(), c.message(),
            c.busy(),  c.powerWatts(), c.powerDelta(),  c.durationMinutes()};
}

VitalsViewModel::VitalsViewModel(QObject *parent)
    : VitalsViewModel(Services::production(), parent)
{
}

VitalsViewModel::VitalsViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_gauges({"title", "fraction", "center", "caption", "tint"})
    , m_tiles({"title", "icon", "iconColor", "value"})
    , m_alerts({"icon", "message"})
    , m_sensors({"label", "fraction", "tint", "value"})
    , m_batteryRows({"label", "value"})
    , m_devices({"symbol", "name", "level", "levelColor"})
    , m_fans({"label", "fraction", "tint", "speed", "speedColor"})
{
    SystemMonitor &monitor = SystemMonitor::shared();
    const auto sample = [this] { setSample(SystemMonitor::shared().stats(), SystemMonitor::shared().details()); };
    connect(&monitor, &SystemMonitor::statsChanged, this, sample);
    connect(&monitor, &SystemMonitor::detailsChanged, this, sample);
    connect(&monitor, &SystemMonitor::batteryDevicesChanged, this,
            [this] { setDevices(SystemMonitor::shared().batteryDevices()); });
    FanController &fan = FanController::shared();
    const auto fanState = [this] { setFanState(FanState::of(FanController::shared())); };
    for (auto signal : {&FanController::fansChanged, &FanController::boostingChanged, &FanController::secondsLeftChanged,
                        &FanController::messageChanged, &FanController::busyChanged, &FanController::powerChanged,
                        &FanController::durationMinutesChanged})
        connect(&fan, signal, this, fanState);
    connect(&AlertCenter::shared(), &AlertCenter::activeChanged, this,
            [this] { setAlerts(AlertCenter::shared().active()); });
    connect(Texts::shared(), &Texts::languageChanged, this, &VitalsViewModel::refresh);
    m_stats = monitor.stats();
    m_details = monitor.details();
    m_deviceList = monitor.batteryDevices();
    m_fan = FanState::of(fan);
    m_alertList = AlertCenter::shared().active();
    if (m_services.processorName) {
        QFuture<std::optional<QString>> name = m_services.processorName();
        if (name.isFinished()) {
            m_processorName = name.result();
        } else {
            QPointer<VitalsViewModel> self(this);
            name.then(this, [self](const std::optional<QString> &n) {
                if (!self)
                    return;
                self->m_processorName = n;
                emit self->figuresChanged();
            });
        }
    }
    refresh();
}

void VitalsViewModel::setSample(const SystemStats &stats, const MenuDetails &details)
{
    m_stats = stats;
    m_details = details;
    refresh();
}

void VitalsViewModel::setDevices(const QList<BatteryDevice> &devices)
{
    m_deviceList = devices;
    refresh();
}

void VitalsViewModel::setFanState(const FanState &state)
{
    m_fan = state;
    refresh();
}

void VitalsViewModel::setDurationMinutes(int minutes)
{
    if (minutes != 5 && minutes != 10)
        return;
    if (m_services.setDurationMinutes)
        m_services.setDurationMinutes(minutes);
}

void VitalsViewModel::boost(double percent)
{
    if (canBoost() && m_services.boost)
        m_services.boost(percent);
}

void VitalsViewModel::restore()
{
    if (m_services.restore)
        m_services.restore();
}

void VitalsViewModel::setAlerts(const QList<ActiveAlert> &alerts)
{
    m_alertList = alerts;
    refresh();
}

QString VitalsViewModel::processorName() const
{
    return m_processorName ? *m_processorName : localized(QStringLiteral("mb.thisMac"));
}

void VitalsViewModel::appeared()
{
    if (m_services.startMonitoring)
        m_services.startMonitoring();
    refresh();
}

void VitalsViewModel::clearAlerts()
{
    AlertCenter::shared().dismissAll();
}

void VitalsViewModel::close()
{
    emit dismissRequested();
}

void VitalsViewModel::refresh()
{
    QList<QVariantMap> rows;
    for (const VitalsRules::Gauge &g : VitalsRules::gauges(m_stats))
        rows.append({{"key", g.key},
                     {"title", localized(g.key)},
                     {"fraction", g.fraction},
                     {"center", g.center},
                     {"caption", g.caption},
                     {"tint", g.tint}});
    m_gauges.setRows(rows);

    rows.clear();
    const int thermal = m_services.thermalState ? m_services.thermalState() : 0;
    for (const VitalsRules::Tile &t :
         VitalsRules::tiles(m_fan.powerWatts, thermal, m_details.uptimeText, int(m_alertList.size())))
        rows.append({{"key", t.key},
                     {"title", localized(t.key)},
                     {"icon", t.icon},
                     {"iconColor", t.iconColor},
                     {"value", t.value}});
    m_tiles.setRows(rows);

    rows.clear();
    for (const ActiveAlert &a : m_alertList)
        rows.append({{"key", a.kindRaw()}, {"icon", MenuBarRules::alertKindSymbol(a.kind)}, {"message", a.message}});
    m_alerts.setRows(rows);

    m_hasSensors = VitalsRules::hasTemperatures(m_stats.temperatures);
    m_sensorCount = VitalsRules::sensorCountText(m_stats.temperatures);
    rows.clear();
    for (const VitalsRules::SensorRow &s : VitalsRules::sensorRows(m_stats.temperatures))
        rows.append({{"key", s.key},
                     {"label", localized(s.key)},
                     {"fraction", s.fraction},
                     {"tint", s.tint},
                     {"value", s.value}});
    m_sensors.setRows(rows);

    m_charge = VitalsRules::chargeText(m_stats).value_or(QString());
    rows.clear();
    for (const VitalsRules::InfoRow &r : VitalsRules::batteryRows(m_stats, m_details))
        rows.append({{"key", r.key}, {"label", localized(r.key)}, {"value", r.value}});
    m_batteryRows.setRows(rows);

    rows.clear();
    for (const BatteryDevice &d : m_deviceList)
        rows.append({{"key", d.id},
                     {"symbol", d.symbolName()},
                     {"name", d.name},
                     {"level", QString::number(d.percent) + QLatin1Char('%')},
                     {"levelColor", VitalsRules::deviceLevelColor(d.percent)}});
    m_devices.setRows(rows);

    rows.clear();
    for (const FanStatus &f : m_fan.fans)
        rows.append({{"key", QString::number(f.index)},
                     {"label", FanPanelRules::fanLabel(f.index)},
                     {"fraction", FanPanelRules::speedFraction(f.actualRPM, f.maxRPM)},
                     {"tint", FanPanelRules::speedTint(f.actualRPM, f.maxRPM)},
                     {"speed", FanPanelRules::speedText(f.actualRPM, f.duty)},
                     {"speedColor", FanPanelRules::speedTextColor(f.actualRPM)}});
    m_fans.setRows(rows);
    m_boostText = FanPanelRules::boostText(m_fan.boosting, m_fan.minutesLeft);
    m_fanPowerText = m_fan.powerWatts ? FanPanelRules::powerText(*m_fan.powerWatts, m_fan.boosting, m_fan.powerDelta)
                                      : QString();
    m_fanStatus = localized(FanController::messageKey(m_fan.message ? QVariant(*m_fan.message) : QVariant()));
    emit figuresChanged();
}
