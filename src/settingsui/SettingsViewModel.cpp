/*
 * Backs the settings window by reading and writing shared stores (app settings, assistant
 * settings, exclusions, undo, protection status) and turning their values into display text. Most
 * captions are computed in their getters, so the one signal textsChanged, forwarded from many
 * store signals, makes bound views read them again. What is kept here is window state: the tab,
 * the confirmations, the probe results, two list models and the messages of the feed update, the
 * export and the reset. Messages are held as LocalizedText and rendered on reading, so a language
 * change needs only a new signal. The constructor connects the stores first and then calls
 * refresh() for the first probes.
 */
#include "settingsui/SettingsViewModel.h"

#include "assistant/AISettings.h"
#include "settings/DemoMode.h"
#include "assistant/AISettingsWindowController.h"
#include "engine/HistoryLog.h"
#include "engine/ProgressTracker.h"
#include "engine/Reveal.h"
#include "engine/ScanExclusions.h"
#include "engine/TrashUndo.h"
#include "modules/protection/MalwareFeed.h"
#include "modules/protection/MalwareMonitor.h"
#include "engine/ProtectionStatus.h"
#include "platform/Folders.h"
#include "platform/SystemFeatures.h"
#include "platform/TrashBin.h"
#include "settings/AppSettings.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/LocalizedText.h"
#include "settings/RelativeDate.h"
#include "settings/SystemServices.h"
#include "settings/Texts.h"
#include "settingsui/BrinmoorUpdater.h"
#include "ui/NetworkPrivacy.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <dirent.h>

namespace {

// Returned by reference, so setMonitorControl() can assign over the pair while the switch setters
// call whatever it holds at that moment. The static is built on first use, and the default
// functions reach for MalwareMonitor only when they are called.
SettingsViewModel::MonitorControl &monitorControl()
{
    static SettingsViewModel::MonitorControl control{[] { MalwareMonitor::shared().start(); },
                                                     [] { MalwareMonitor::shared().stop(); }};
    return control;
}

// Converted to UTC first, so the text ends in "Z" and does not depend on the machine's time zone:
// 14:00 at +02:00 is written as 12:00:00Z. An invalid date gives an empty string.
QString isoDate(const QDateTime &date) { return date.toUTC().toString(Qt::ISODate); }

} // namespace

SettingsViewModel::SettingsViewModel(QObject *parent)
    : QObject(parent)
{
    // Holds every category that can be scheduled, not the ones switched on; setCategoryScheduled()
    // changes the stored list and leaves this model alone.
    m_categories.setStringList(AppSettings::allScheduledCategories());
    // Fills the model now, because the connection further down reports only later changes of the
    // store.
    syncExclusions();

    // One coarse signal for all computed captions: a change in any connected store makes the views
    // read every text property again. A new caption that depends on another store needs its own
    // connection here, or it goes stale.
    auto texts = [this] { Q_EMIT textsChanged(); };
    AppSettings &app = AppSettings::shared();
    connect(&app, &AppSettings::themeChanged, this, texts);
    connect(&app, &AppSettings::launchAtLoginChanged, this, texts);
    connect(&app, &AppSettings::loginItemErrorChanged, this, texts);
    connect(&app, &AppSettings::lastScheduledScanChanged, this, texts);
    connect(&app, &AppSettings::saveHistoryChanged, this, texts);
    AISettings &ai = AISettings::shared();
    connect(&ai, &AISettings::providerChanged, this, texts);
    connect(&ai, &AISettings::tokensChanged, this, texts);
    connect(&ai, &AISettings::pricesChanged, this, texts);
    connect(&ai, &AISettings::currencyChanged, this, texts);
    connect(&TrashUndo::shared(), &TrashUndo::operationsChanged, this, texts);
    // The rule count is the one the Privacy page shows, from the same store; counted
    // once (off this thread) when no screen counted it yet.
    ProtectionStatus &protection = ProtectionStatus::shared();
    // Connected before the count is requested below, so its result cannot arrive unheard.
    connect(&protection, &ProtectionStatus::rulesChanged, this, texts);
    if (!protection.rulesKnown())
        protection.refreshRules();
    connect(Texts::shared(), &Texts::languageChanged, this, texts);
    // These three messages have their own notify signals, which textsChanged does not cover. Their
    // getters render the stored key in the current language, so emitting is enough; an empty
    // message has nothing to translate.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (!m_exportError.isEmpty())
            Q_EMIT exportErrorChanged();
        if (!m_resetFailure.isEmpty())
            Q_EMIT resetFailureChanged();
        if (!m_feedStatus.isEmpty())
            Q_EMIT feedChanged();
    });
    connect(&ScanExclusions::shared(), &ScanExclusions::pathsChanged, this, &SettingsViewModel::syncExclusions);
    connect(&NetworkPrivacy::shared(), &NetworkPrivacy::maskEnabledChanged, this,
            &SettingsViewModel::maskNetworkChanged);
    // Without this the probe members would keep their initial false until the next refresh.
    refresh();
}

SettingsViewModel::~SettingsViewModel() = default;

// --- Frame ----------------------------------------------------------------------

QStringList SettingsViewModel::tabIds()
{
    // The ids also serve as the last part of the label keys in tabLabel() and are matched by
    // tabSymbol(), so a new tab needs an entry in all three places.
    return {QStringLiteral("general"), QStringLiteral("zelvie"), QStringLiteral("scanning"),
            QStringLiteral("data"),    QStringLiteral("fda"),    QStringLiteral("about")};
}

QString SettingsViewModel::tabLabel(const QString &tab)
{
    // An unknown id gives an empty label instead of a lookup with a key made from arbitrary text.
    if (!tabIds().contains(tab))
        return QString();
    return localized(QStringLiteral("settings.tab.") + tab);
}

QString SettingsViewModel::tabSymbol(const QString &tab)
{
    if (tab == QLatin1String("general"))
        return QStringLiteral("gearshape");
    if (tab == QLatin1String("zelvie"))
        return QStringLiteral("sparkles");
    if (tab == QLatin1String("scanning"))
        return QStringLiteral("magnifyingglass");
    if (tab == QLatin1String("data"))
        return QStringLiteral("externaldrive.badge.checkmark");
    if (tab == QLatin1String("fda"))
        return QStringLiteral("lock.shield");
    if (tab == QLatin1String("about"))
        return QStringLiteral("info.circle");
    return QString();
}

void SettingsViewModel::setSelectedTab(const QString &tab)
{
    if (tab == m_selectedTab || !tabIds().contains(tab))
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
    // The Data tab reads the log's size anew whenever it comes on screen.
    Q_EMIT textsChanged();
}

void SettingsViewModel::setShowAISettings(bool show)
{
    if (m_showAISettings == show)
        return;
    m_showAISettings = show;
    Q_EMIT showAISettingsChanged();
    if (!show)
        return;
    // Runs between the two signals: bound views see true, the window is shown, then they see
    // false. Left at true, the flag would make the equality check above swallow the next request.
    AISettingsWindowController::shared().show();
    m_showAISettings = false;
    Q_EMIT showAISettingsChanged();
}

void SettingsViewModel::setConfirmDeleteHistory(bool show)
{
    if (m_confirmDeleteHistory == show)
        return;
    m_confirmDeleteHistory = show;
    Q_EMIT confirmDeleteHistoryChanged();
}

void SettingsViewModel::setConfirmResetAll(bool show)
{
    if (m_confirmResetAll == show)
        return;
    m_confirmResetAll = show;
    Q_EMIT confirmResetAllChanged();
}

// No copy is kept here. The value lives in NetworkPrivacy, whose change signal the constructor
// forwards, so a switch made elsewhere shows here too.
bool SettingsViewModel::maskNetwork() const { return NetworkPrivacy::shared().maskEnabled(); }

void SettingsViewModel::setMaskNetwork(bool on) { NetworkPrivacy::shared().setMaskEnabled(on); }

bool SettingsViewModel::probeTrashReadable()
{
    const QString files = TrashBin::shared().homeTrash() + QStringLiteral("/files");
    // Opening the folder tests the actual right to list it, which its mere existence would not
    // show. A missing folder therefore also counts as not readable. The handle is closed at once,
    // since each refresh would otherwise leak one.
    DIR *listing = ::opendir(QFile::encodeName(files).constData());
    if (!listing)
        return false;
    ::closedir(listing);
    return true;
}

void SettingsViewModel::refresh()
{
    // Both results are stored before the signal, so a view reacting to probesChanged never sees
    // one new and one old value.
    m_trashReadable = probeTrashReadable();
    m_fullDiskAccess = hasFullDiskAccess();
    Q_EMIT probesChanged();
    Q_EMIT textsChanged();
}

// --- General --------------------------------------------------------------------

int SettingsViewModel::percent(double fraction)
{
    // 0.57 * 100 is slightly below 57 in binary floating point, hence 56. NaN and infinity pass
    // through trunc unchanged and are caught by the check below.
    const double hundredfold = std::trunc(fraction * 100.0);
    if (!std::isfinite(hundredfold))
        return 0;
    // Converting a double outside the range of int is undefined behaviour, so the value is clamped
    // first; one billion fits a 32-bit int.
    return int(std::clamp(hundredfold, -1.0e9, 1.0e9));
}

QString SettingsViewModel::percentLabel(const QString &key, double fraction)
{
    return localized(key, {percent(fraction)});
}

QString SettingsViewModel::limitLabel(double value, const QString &suffix)
{
    const double whole = std::trunc(value);
    // NaN or infinity leaves the suffix alone, without a number.
    if (!std::isfinite(whole))
        return suffix;
    // The bound lies within qint64 and within the whole numbers a double holds exactly. Going
    // through an integer also avoids exponents and a negative zero: -0.5 with "°C" reads "0°C".
    return QString::number(qint64(std::clamp(whole, -1.0e15, 1.0e15))) + suffix;
}

QString SettingsViewModel::themeCaption() const
{
    switch (AppSettings::shared().theme()) {
    case AppTheme::system:
        return localized(QStringLiteral("settings.appearance.systemCaption"));
    case AppTheme::light:
        return localized(QStringLiteral("settings.appearance.themeCaption"),
                         {localized(QStringLiteral("settings.appearance.light")).toLower()});
    // Leaves the switch for the return below, which also serves any value outside the three names,
    // so every path returns a caption.
    case AppTheme::dark:
        break;
    }
    return localized(QStringLiteral("settings.appearance.themeCaption"),
                     {localized(QStringLiteral("settings.appearance.dark")).toLower()});
}

bool SettingsViewModel::startupFailed() const { return !AppSettings::shared().loginItemError().isEmpty(); }

QString SettingsViewModel::startupStatus() const
{
    // A login item error takes the place of the status line; startupFailed() tests the same
    // string, so the text and its error state agree.
    const QString error = AppSettings::shared().loginItemError();
    if (!error.isEmpty())
        return error;
    return localized(QStringLiteral("settings.startup.status"), {launchAtLoginStatusText()});
}

void SettingsViewModel::copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear();
    clipboard->setText(text);
}

// --- Assistant ------------------------------------------------------------------

QString SettingsViewModel::disclosure() const
{
    const AISettings &ai = AISettings::shared();
    if (ai.onDevice())
        return localized(QStringLiteral("settings.zelvie.disclosure.onDevice"));
    return localized(QStringLiteral("settings.zelvie.disclosure"), {ai.providerName()});
}

// QString::number ignores the locale and adds no grouping: 1234567 stays "1234567".
QString SettingsViewModel::inputTokensText() const { return QString::number(AISettings::shared().totalInputTokens()); }

QString SettingsViewModel::outputTokensText() const { return QString::number(AISettings::shared().totalOutputTokens()); }

QString SettingsViewModel::costText(const QString &currency, double cost)
{
    // The amount is rounded to four decimals, so "$" with 0.01234 gives "$0.0123".
    return formatPrintf(QStringLiteral("%@%.4f"), {currency, cost});
}

QString SettingsViewModel::costText() const
{
    const AISettings &ai = AISettings::shared();
    return costText(ai.currency(), ai.estimatedCost());
}

void SettingsViewModel::resetUsage()
{
    AISettings &ai = AISettings::shared();
    // Nothing is emitted here: the token and cost texts follow through AISettings::tokensChanged,
    // connected in the constructor.
    ai.setTotalInputTokens(0);
    ai.setTotalInputHitTokens(0);
    ai.setTotalOutputTokens(0);
}

// --- Scanning -------------------------------------------------------------------

void SettingsViewModel::syncExclusions()
{
    const QStringList paths = ScanExclusions::shared().paths();
    // setStringList resets the whole model, which makes attached views rebuild their rows, so an
    // unchanged list is left alone.
    if (m_exclusions.stringList() != paths)
        m_exclusions.setStringList(paths);
}

void SettingsViewModel::addExcludedFolders(const QList<QUrl> &folders)
{
    ScanExclusions &store = ScanExclusions::shared();
    for (const QUrl &url : folders) {
        if (!url.isLocalFile())
            continue;
        // Different spellings of one folder must compare equal: "/data/a/../b/" becomes "/data/b".
        // Links are not resolved.
        const QString path = QDir::cleanPath(url.toLocalFile());
        // The store is asked again for every folder, so one chosen twice in the same selection is
        // added once. Only equal paths count as present: with "/data" excluded, "/data/b" is still
        // added.
        if (path.isEmpty() || store.paths().contains(path))
            continue;
        store.add({path}); // appends and saves
    }
}

void SettingsViewModel::removeExcludedFolder(const QString &path) { ScanExclusions::shared().remove(path); }

void SettingsViewModel::setCategoryScheduled(const QString &raw, bool on)
{
    AppSettings &app = AppSettings::shared();
    // A copy is edited and stored back as a whole, because changing it has no effect on the
    // settings by itself.
    QStringList list = app.scheduledCategories();
    if (on) {
        if (!list.contains(raw))
            list.append(raw);
    } else {
        list.removeAll(raw);
    }
    app.setScheduledCategories(list);
}

QString SettingsViewModel::categoryName(const QString &raw)
{
    return localized(QStringLiteral("category.") + raw + QStringLiteral(".name"));
}

// Replaces both functions for the whole process, not for one view model. Both must be callable,
// since calling an empty std::function throws. A monitor that is already running is not touched by
// the swap.
void SettingsViewModel::setMonitorControl(MonitorControl control) { monitorControl() = std::move(control); }

void SettingsViewModel::setMalwareScanning(bool on)
{
    AppSettings &app = AppSettings::shared();
    // An unchanged value ends here, so setting the same state twice does not start or stop the
    // monitor a second time.
    if (app.malwareScanningEnabled() == on)
        return;
    app.setMalwareScanningEnabled(on);
    // Scanning on while watching is off falls through both branches and leaves the monitor as it
    // is; scanning off stops it whatever the watch switch says. The watch setting itself is kept,
    // so turning scanning on again resumes watching.
    if (on && app.malwareMonitorEnabled())
        monitorControl().start();
    else if (!on)
        monitorControl().stop();
}

void SettingsViewModel::setWatchLaunchItems(bool on)
{
    AppSettings &app = AppSettings::shared();
    if (app.malwareMonitorEnabled() == on)
        return;
    app.setMalwareMonitorEnabled(on);
    // Watching switched on while scanning is off lands in the else branch: the choice is saved,
    // but the monitor starts only once setMalwareScanning(true) is called.
    if (on && app.malwareScanningEnabled())
        monitorControl().start();
    else
        monitorControl().stop();
}

void SettingsViewModel::updateFeedDefinitions()
{
    // One update at a time: a second press is ignored until the finished handler clears the flag.
    if (m_updatingFeed)
        return;
    m_updatingFeed = true;
    // The previous result is dropped before the signal, so an old line does not stand beside a
    // running update.
    m_feedStatus = {};
    Q_EMIT feedChanged();
    // The result comes back here, not to a view: closing the window does not lose it.
    auto *watcher = new QFutureWatcher<std::optional<int>>(this);
    connect(watcher, &QFutureWatcher<std::optional<int>>::finished, this, [this, watcher] {
        // A cancelled future can finish without a result, and reading one then is not allowed.
        // That case becomes nullopt and is reported like a failed download.
        const std::optional<int> count =
            watcher->future().isValid() && watcher->future().resultCount() > 0 ? watcher->result() : std::nullopt;
        // The handler runs inside the watcher's own signal, so deletion is put off to the event
        // loop.
        watcher->deleteLater();
        m_updatingFeed = false;
        // The test is whether a count is present, not whether it is above zero: a feed that yields
        // 0 entries is still shown as loaded.
        m_feedStatus = count ? LocalizedText(QStringLiteral("settings.scan.loaded"), {*count})
                             : LocalizedText(QStringLiteral("settings.scan.loadFailed"));
        Q_EMIT feedChanged();
    });
    // Set after the connection, so a future that is already finished still reaches the handler.
    watcher->setFuture(MalwareFeed::update(AppSettings::shared().malwareFeedURL()));
}

QString SettingsViewModel::lastRunText() const
{
    const QDateTime last = AppSettings::shared().lastScheduledScan();
    // With no valid date stored the text is empty, not a caption with a blank in it.
    if (!last.isValid())
        return QString();
    return localized(QStringLiteral("settings.scan.lastRun"), {abbreviatedDateTimeText(last)});
}

QString SettingsViewModel::xprotectCaption() const
{
    return localized(QStringLiteral("settings.scan.xprotectCaption"), {ProtectionStatus::shared().ruleCount()});
}

// --- Data -----------------------------------------------------------------------

QString SettingsViewModel::logSize() const
{
    const qint64 size = HistoryLog::fileSize();
    // Zero and negative sizes share one fixed text; only a positive size is formatted.
    return size <= 0 ? QStringLiteral("0 KB") : byteCountText(size);
}

bool SettingsViewModel::hasUndo() const { return TrashUndo::shared().lastOperation().has_value(); }

QString SettingsViewModel::undoLabel() const
{
    const auto operation = TrashUndo::shared().lastOperation();
    return operation ? LocalizedText::named(operation->label).text() : QString();
}

QString SettingsViewModel::undoSummary() const
{
    const auto operation = TrashUndo::shared().lastOperation();
    if (!operation)
        return QString();
    return localized(QStringLiteral("undo.summary"),
                     {int(operation->entries.size()), abbreviatedDateTimeText(operation->date)});
}

void SettingsViewModel::undoLast()
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return;
    // The getters ask for the last operation anew each time, so after this the label and summary
    // describe the operation before it, or turn empty when none is left.
    TrashUndo::shared().undoLast();
    Q_EMIT textsChanged();
}

// Built from the stores in memory and independent of any instance; `now` is passed in so that the
// result can be repeated. QJsonObject keeps its keys sorted, so the order of the lines below does
// not shape the file. An empty log still gives a "history" member, as an empty array.
QJsonObject SettingsViewModel::exportDocument(const QDateTime &now)
{
    const AISettings &ai = AISettings::shared();
    const ProgressTracker &progress = ProgressTracker::shared();
    const AppSettings &app = AppSettings::shared();
    QJsonArray history;
    for (const HistoryLog::Entry &entry : HistoryLog::read()) {
        history.append(QJsonObject{
            {QStringLiteral("date"), isoDate(entry.date)},
            {QStringLiteral("event"), entry.event},
            {QStringLiteral("freed"), entry.freed},
            {QStringLiteral("items"), entry.items},
        });
    }
    return QJsonObject{
        {QStringLiteral("aiInputTokens"), ai.totalInputTokens()},
        {QStringLiteral("aiOutputTokens"), ai.totalOutputTokens()},
        {QStringLiteral("assistantName"), QStringLiteral("Zelvie")},
        {QStringLiteral("exportedAt"), isoDate(now)},
        {QStringLiteral("history"), history},
        {QStringLiteral("itemsRemoved"), progress.itemsRemoved()},
        {QStringLiteral("language"), app.language()},
        {QStringLiteral("ramFreed"), progress.ramFreed()},
        {QStringLiteral("sessions"), progress.sessions()},
        {QStringLiteral("theme"), app.themeRaw()},
        {QStringLiteral("totalFreed"), progress.totalFreed()},
        {QStringLiteral("userName"), app.userName()},
    };
}

QUrl SettingsViewModel::homeFolder() { return QUrl::fromLocalFile(Folders::home()); }

QUrl SettingsViewModel::proposedExportFile()
{
    return QUrl::fromLocalFile(Folders::home() + QStringLiteral("/Brinmoor-Export.json"));
}

bool SettingsViewModel::exportTo(const QUrl &file)
{
    // Clears the message of an earlier attempt, so after a success no old error stays on show.
    setExportError({});
    if (!file.isLocalFile()) {
        // toDisplayString leaves a password out of the shown address.
        setExportError(LocalizedText(QStringLiteral("settings.data.exportFailed"), {file.toDisplayString()}));
        return false;
    }
    const QByteArray bytes = QJsonDocument(exportDocument(QDateTime::currentDateTimeUtc())).toJson(QJsonDocument::Indented);
    // Written beside the target and moved over it at the end: a failure never leaves a
    // cut file in place of the one the user chose.
    QSaveFile out(file.toLocalFile());
    // The steps run left to right and stop at the first failure. A short write, say 900 of 1000
    // bytes, counts as one, and commit() is then not reached; the temporary file is dropped when
    // `out` is destroyed and the target stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        const QString reason = out.errorString();
        setExportError(LocalizedText(QStringLiteral("settings.data.exportFailed"), {reason}));
        return false;
    }
    return true;
}

void SettingsViewModel::setExportError(const LocalizedText &text)
{
    if (m_exportError == text)
        return;
    m_exportError = text;
    Q_EMIT exportErrorChanged();
}

void SettingsViewModel::deleteHistory()
{
    QFile::remove(HistoryLog::filePath());
    // No signal of the log is connected here, so this is what makes logSize() read the file again.
    Q_EMIT textsChanged();
}

void SettingsViewModel::deleteEverything()
{
    setResetFailure({});
    const ResetOutcome outcome = resetAllData();
    // Quitting is left to whoever listens to quitRequested; this class only reports that nothing
    // remains.
    if (outcome.complete()) {
        Q_EMIT quitRequested();
        return;
    }
    // A key failure is reported alone and ends here, so the list of leftovers below is built only
    // when the keys are gone.
    if (!outcome.keysRemoved) {
        setResetFailure(LocalizedText(QStringLiteral("settings.data.keyFailed"), {outcome.keyFailure}));
        return;
    }
    // Each leftover stays a LocalizedText and goes into the outer message as an argument, so the
    // whole line can be rendered in another language later. With folder and login item left, the
    // two parts are joined by "; ".
    QList<LocalizedText> left;
    if (!outcome.folderRemoved)
        left << LocalizedText(QStringLiteral("settings.data.leftFolder"), {Folders::programFolder()});
    if (!outcome.defaultsRemoved)
        left << LocalizedText(QStringLiteral("settings.data.leftDefaults"));
    if (!outcome.loginItemRemoved)
        left << LocalizedText(QStringLiteral("settings.data.leftLoginItem"), {outcome.loginItemFailure});
    setResetFailure(LocalizedText(QStringLiteral("settings.data.resetLeft"),
                                  {LocalizedText::joined(left, QStringLiteral("; ")).asArgument()}));
    // The parts that were removed may have changed the log size and other captions even though the
    // reset is incomplete.
    Q_EMIT textsChanged();
}

void SettingsViewModel::setResetFailure(const LocalizedText &text)
{
    if (m_resetFailure == text)
        return;
    m_resetFailure = text;
    Q_EMIT resetFailureChanged();
}

// --- Full Disk Access and About ---------------------------------------------------

QString SettingsViewModel::bundlePath() const
{
    // A self-contained installation is represented by its install folder; otherwise the folder of
    // the running executable stands in. revealAppInFinder() uses the same path, so the shown and
    // the opened place match.
    const BrinmoorUpdater::Environment &installation = BrinmoorUpdater::shared().environment();
    if (BrinmoorUpdater::isSelfContained(installation))
        return installation.installFolder;
    return QCoreApplication::applicationDirPath();
}

void SettingsViewModel::revealAppInFinder() const { revealInFinder(bundlePath()); }

// The leading :: picks the free function; without it the name would resolve to this member, which
// would call itself without end.
void SettingsViewModel::openFullDiskAccessSettings() { ::openFullDiskAccessSettings(); }

bool SettingsViewModel::showsDockSetting() { return ::hasDock(); }

bool SettingsViewModel::showsStoreLookups() { return SystemFeatures::shared().hasAppStoreLookups(); }

bool SettingsViewModel::canOpenAccessSettings() { return ::canOpenFullDiskAccessSettings(); }

QString SettingsViewModel::appVersion()
{
    // The macro must be a string literal set by the build. The fallback covers only an empty one;
    // an undefined macro does not compile.
    static const QString version = QStringLiteral(BRINMOOR_VERSION);
    return version.isEmpty() ? QStringLiteral("0.1.0") : version;
}

QString SettingsViewModel::minimumSystemVersion()
{
#ifdef BRINMOOR_MINIMUM_SYSTEM_VERSION
    // Unlike the version, this macro is optional: undefined or empty, the value comes from
    // SystemFeatures.
    const QString declared = QStringLiteral(BRINMOOR_MINIMUM_SYSTEM_VERSION);
    if (!declared.isEmpty())
        return declared;
#endif
    return SystemFeatures::shared().minimumSystemVersion();
}
