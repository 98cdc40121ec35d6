/*
 * Holds the latest sample, details, devices, power draw and alerts, and turns them into the row
 * models and texts of a vitals sheet. Signals of the shared monitor, fan controller and alert
 * center lead to the setters, which store their input and call refresh() to rebuild the whole set
 * through VitalsRules. The processor name takes a separate path: it is asked for once in the
 * constructor and may arrive later. Starting the sampling is left to appeared(), so until then the
 * sheet shows what the stores already held.
 */
#include "menubar/sheets/VitalsViewModel.h"

#include "menubar/detail/DeviceBatteryRules.h"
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
    // The fan controller is started as well because the power draw of the first tile comes from
    // it.
    s.startMonitoring = [] {
        SystemMonitor::shared().start();
        SystemMonitor::shared().refreshDetails();
        FanController::shared().startMonitoring();
    };
    s.processorName = [] { return ProcessorName::shared(); };
    return s;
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
{
    SystemMonitor &monitor = SystemMonitor::shared();
    // Serves both monitor signals and fetches the sample and the details together, so whichever
    // signal comes, neither half is left behind.
    const auto sample = [this] { setSample(SystemMonitor::shared().stats(), SystemMonitor::shared().details()); };
    connect(&monitor, &SystemMonitor::statsChanged, this, sample);
    connect(&monitor, &SystemMonitor::detailsChanged, this, sample);
    connect(&monitor, &SystemMonitor::batteryDevicesChanged, this,
            [this] { setDevices(SystemMonitor::shared().batteryDevices()); });
    connect(&FanController::shared(), &FanController::powerChanged, this,
            [this] { setPower(FanController::shared().powerWatts()); });
    connect(&AlertCenter::shared(), &AlertCenter::activeChanged, this,
            [this] { setAlerts(AlertCenter::shared().active()); });
    connect(Texts::shared(), &Texts::languageChanged, this, &VitalsViewModel::refresh);
    // The members are set directly and not through the setters, which would each rebuild the
    // sheet; one refresh() at the end is enough.
    m_stats = monitor.stats();
    m_details = monitor.details();
    m_deviceList = monitor.batteryDevices();
    m_power = FanController::shared().powerWatts();
    m_alertList = AlertCenter::shared().active();
    if (m_services.processorName) {
        QFuture<std::optional<QString>> name = m_services.processorName();
        // A name already known is taken at once, so result() does not block and the first display
        // has it.
        if (name.isFinished()) {
            m_processorName = name.result();
        } else {
            // The name may arrive after the sheet has gone, hence the guarded pointer; the
            // continuation runs in this object's thread.
            QPointer<VitalsViewModel> self(this);
            name.then(this, [self](const std::optional<QString> &n) {
                if (!self)
                    return;
                self->m_processorName = n;
                // No refresh() is needed: no row holds the name, and processorName() reads it anew
                // when the signal comes.
                emit self->figuresChanged();
            });
        }
    }
    refresh();
}

// Like the other setters, stores the input first, since refresh() reads the members and not the
// stores.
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

void VitalsViewModel::setPower(const std::optional<double> &watts)
{
    // An empty value is kept as such and makes the power tile show the em dash.
    m_power = watts;
    refresh();
}

void VitalsViewModel::setAlerts(const QList<ActiveAlert> &alerts)
{
    // Feeds three things at once: the alert rows, the count in the alerts tile and hasAlerts().
    m_alertList = alerts;
    refresh();
}

QString VitalsViewModel::processorName() const
{
    // The substitute is looked up at each read; as refresh() runs on a language change and emits
    // figuresChanged, it follows the new language.
    return m_processorName ? *m_processorName : localized(QStringLiteral("mb.thisMac"));
}

void VitalsViewModel::appeared()
{
    if (m_services.startMonitoring)
        m_services.startMonitoring();
    // Shows what is at hand right away, also when the hook is empty or its readings come later.
    refresh();
}

void VitalsViewModel::clearAlerts()
{
    // The list held here is not touched; it follows when the alert center reports the change
    // through activeChanged.
    AlertCenter::shared().dismissAll();
}

void VitalsViewModel::close()
{
    emit dismissRequested();
}

void VitalsViewModel::refresh()
{
    // One list serves the six models in turn. It has to be cleared before each further use, or the
    // gauges would turn up among the tiles.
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
    // The alert count comes from the same list as the alert rows below, so the tile and the rows
    // agree.
    for (const VitalsRules::Tile &t :
         VitalsRules::tiles(m_power, m_stats.thermalState, m_details.uptimeText, int(m_alertList.size())))
        rows.append({{"key", t.key},
                     {"title", localized(t.key)},
                     {"icon", t.icon},
                     {"iconColor", t.iconColor},
                     {"value", t.value}});
    m_tiles.setRows(rows);

    rows.clear();
    for (const ActiveAlert &a : m_alertList) {
        const QString mark = MenuBarRules::alertKindSymbol(a.kind);
        // A row is identified by the alert's kind and not by its message, which may change with
        // the language.
        rows.append({{"key", a.kindRaw()}, {"icon", mark}, {"message", a.message()}});
    }
    m_alerts.setRows(rows);

    // Can be true while the sensor rows are empty, namely when the summary counts sensors but
    // holds no component reading.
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

    // Without a battery the text is empty, because the property is a plain string and cannot carry
    // "none".
    m_charge = VitalsRules::chargeText(m_stats).value_or(QString());
    rows.clear();
    for (const VitalsRules::InfoRow &r : VitalsRules::batteryRows(m_stats, m_details))
        rows.append({{"key", r.key}, {"label", localized(r.key)}, {"value", r.value}});
    m_batteryRows.setRows(rows);

    rows.clear();
    for (const BatteryDevice &d : m_deviceList) {
        const QString glyph = d.symbolName();
        // The id is the key, as two devices may bear the same name.
        rows.append({{"key", d.id},
                     {"symbol", glyph},
                     {"name", d.name},
                     {"level", DeviceBatteryRules::levelText(d.percent)},
                     {"levelColor", DeviceBatteryRules::levelTextColor(d.percent)}});
    }
    m_devices.setRows(rows);

    // Emitted after the models and the plain members are set, so that a reader does not mix old
    // and new figures. The models have their own setRows(); this signal is for the single
    // properties.
    emit figuresChanged();
}
