/*
 * Drives the Protection screen: it runs the scans, holds their results in list models and carries
 * out what the user decides about a row. Work on the system goes mostly through the functions in
 * m_services; the slow ones run on a worker thread, and their continuations are bound to this
 * object, so models and flags change on its own thread. Two scans can overlap, and each has its
 * own way to drop an outdated result: a generation number for the screen scan, a cancellation
 * token for the malware scan. The rule counts and the number of open findings are passed on to
 * ProtectionStatus, which other screens share.
 */
#include "modules/protection/PrivacyViewModel.h"

#include "engine/RemovalService.h"
#include "settings/DemoMode.h"
#include "engine/Reveal.h"
#include "engine/TrashUndo.h"
#include "modules/protection/MalwareFindingListModel.h"
#include "modules/protection/PrivacyItemListModel.h"
#include "modules/protection/QuarantineListModel.h"
#include "modules/protection/SignatureDatabase.h"
#include "modules/protection/TraceTrash.h"
#include "modules/protection/XProtect.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/Folders.h"
#include "settings/AppSettings.h"
#include "settings/Localization.h"
#include "settings/NumberText.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent>

namespace {

// The undo records keep the title's key: the name reads in the language in use.
QString trashLabel() { return QStringLiteral("module.Protection"); }

// Carries the three results of a screen scan from the worker to the object's thread in one piece,
// so that they are shown together.
struct ScreenScanResult
{
    QList<PrivacyItem> traces;
    QList<MalwareFinding> findings;
    QList<PermissionEntry> permissions;
};

// The rules in use and the databases' lines and damaged ones, as the last pass over
// each database found them while it is unchanged; only a new or changed one is read.
RuleSources countRuleSources()
{
    const SignatureDatabase::Status count = SignatureDatabase::count(SignatureDatabase::databaseFiles());
    const XProtect::FolderRules &folders = XProtect::folderRules();
    RuleSources sources;
    sources.rules = XProtect::ruleCount();
    sources.ruleFiles = folders.files;
    sources.skippedRules = folders.skipped;
    sources.databaseLines = count.linesRead;
    // Puts rule files and databases into one list. Just the rule files have details in problems,
    // and rulesProblemText() uses that to tell which entries it can explain.
    sources.unreadable = folders.unreadable + count.unreadable;
    for (const XProtect::RuleFileProblem &problem : folders.problems)
        sources.problems.append({problem.path, problem.skipped, problem.error});
    return sources;
}

} // namespace

// The real functions behind the screen; another set can be given to the second constructor. None
// of them captures anything, so a scan can copy them and go on running after the view model is
// gone.
PrivacyViewModel::Services PrivacyViewModel::systemServices()
{
    Services services;
    services.scanTraces = [](bool includeLeftovers) { return PrivacyScanner::scan(includeLeftovers); };
    services.quickCheck = [] { return MalwareScanner::quickCheck(); };
    services.readPermissions = [] { return AppPermissions::readPermissions(); };
    services.malwareScan = [](MalwareScanScope scope, const MalwareScanner::Progress &progress,
                              const std::shared_ptr<MalwareScanCancellation> &cancellation) {
        return MalwareScanner::scan(scope, progress, cancellation);
    };
    services.ruleSources = [] { return countRuleSources(); };
    services.moveFindingToTrash = [](const QString &path) { return TrashUndo::moveToTrash(path, trashLabel()); };
    services.moveTraceToTrash = [](const QStringList &paths) { return TraceTrash::moveToTrash(paths, trashLabel()); };
    // Asks path by path and gives the first browser found to hold one. A trace with many parts is
    // thus in use as soon as one of its parts is.
    services.runningBrowser = [](const QStringList &paths) {
        for (const QString &path : paths)
            if (const auto family = BrowserProfileLock::holder(path, Folders::home()); family != BrowserProfileLock::Family::none)
                return family;
        return BrowserProfileLock::Family::none;
    };
    services.reveal = [](const QString &path) { revealInFinder(path); };
    services.loadQuarantine = [] { return QuarantineStore::items(); };
    services.restoreQuarantined = [](const QuarantineItem &item) { return QuarantineStore::restore(item); };
    services.deleteQuarantined = [](const QuarantineItem &item) { return QuarantineStore::deleteItem(item); };
    return services;
}

PrivacyViewModel::PrivacyViewModel(QObject *parent)
    : PrivacyViewModel(systemServices(), parent)
{
}

// The connections are made before the first lists are loaded, so that the signals of that loading
// already reach the texts that depend on them. The models have this object as parent and are
// deleted with it.
PrivacyViewModel::PrivacyViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_items(new PrivacyItemListModel(this))
    , m_malware(new MalwareFindingListModel(this))
    , m_quarantined(new QuarantineListModel(this))
    , m_ignored(new QStringListModel(this))
{
    // The models report changes of their count; these are passed on as the view model's own
    // signals, which the derived texts and the shared status listen to.
    connect(m_items, &PrivacyItemListModel::countChanged, this, &PrivacyViewModel::itemsChanged);
    connect(m_malware, &MalwareFindingListModel::countChanged, this, &PrivacyViewModel::malwareChanged);
    connect(m_quarantined, &QuarantineListModel::countChanged, this, &PrivacyViewModel::quarantinedChanged);
    // The texts that depend on several values follow each of them.
    for (auto signal : {&PrivacyViewModel::malwareChanged, &PrivacyViewModel::hasScannedMalwareChanged,
                        &PrivacyViewModel::malwareScanningChanged, &PrivacyViewModel::isScanningChanged,
                        &PrivacyViewModel::malwareScanningEnabledChanged})
        connect(this, signal, this, &PrivacyViewModel::malwareStatusChanged);
    // Just these two, because phaseCaption() is built from the two counts and nothing else.
    for (auto signal : {&PrivacyViewModel::malwareChanged, &PrivacyViewModel::itemsChanged})
        connect(this, signal, this, &PrivacyViewModel::phaseCaptionChanged);
    // The setting can be changed outside this screen. Passed on like this it also renews the
    // status text, through the loop above.
    connect(&AppSettings::shared(), &AppSettings::malwareScanningEnabledChanged, this,
            &PrivacyViewModel::malwareScanningEnabledChanged);

    rereadIgnoredPaths();
    // Runs on the calling thread, unlike the scans, so the time the store takes to load delays the
    // constructor.
    reloadQuarantine();
    // The rule count is the shared one: every screen that shows it reads it there.
    connect(&ProtectionStatus::shared(), &ProtectionStatus::rulesChanged, this, &PrivacyViewModel::sourcesTextChanged);
    // A scan's findings stay the open ones until they are removed or ignored.
    connect(this, &PrivacyViewModel::malwareChanged, this, [this] {
        // Before a first scan the list is empty because nobody has looked, and reporting zero then
        // would overwrite the shared count with a number that means nothing.
        if (m_hasScannedMalware || m_hasScanned)
            ProtectionStatus::shared().setOpenFindings(malwareCount());
    });
    // The rule files are read once per process; that read stays off the main thread.
    if (m_services.ruleSources) {
        QPointer<PrivacyViewModel> self(this);
        // The service is copied into the worker and the continuation runs on this object's thread,
        // where the shared status is set.
        QtConcurrent::run(m_services.ruleSources).then(this, [this, self](const RuleSources &sources) {
            // A scan that finished first has newer counts.
            if (!self || m_malwareReport)
                return;
            ProtectionStatus::shared().setRules(sources);
        });
    }
}

// Asks the worker to stop but does not wait for it. The worker shares ownership of the token and
// has its own copy of the scan function, so it can finish after this object is gone.
PrivacyViewModel::~PrivacyViewModel()
{
    // A malware scan still running stops at its next look at the flag.
    if (m_malwareCancellation)
        m_malwareCancellation->cancel();
}

void PrivacyViewModel::registerModule()
{
    // Settings › Scanning counts the rules through the same store when it shows first.
    ProtectionStatus::shared().setRuleCounter([] { return countRuleSources(); });
    // Each view model made here works with the system services, since the one-argument constructor
    // puts them in.
    ViewModelRegistry::registerFactory(Module::privacy,
                                       [](QObject *parent) -> QObject * { return new PrivacyViewModel(parent); });
}

// Published values --------------------------------------------------------------------

QList<PrivacyItem> PrivacyViewModel::items() const { return m_items->items(); }
int PrivacyViewModel::itemCount() const { return m_items->rowCount(); }
QList<MalwareFinding> PrivacyViewModel::malware() const { return m_malware->items(); }
int PrivacyViewModel::malwareCount() const { return m_malware->rowCount(); }
QList<QuarantineItem> PrivacyViewModel::quarantined() const { return m_quarantined->items(); }
int PrivacyViewModel::quarantinedCount() const { return m_quarantined->rowCount(); }

// Empty when nothing is pending. The form without braces is the one the model's find() is given,
// so the result can go straight into removeMalware().
QString PrivacyViewModel::pendingMalwareId() const
{
    return m_pendingMalware ? m_pendingMalware->id.toString(QUuid::WithoutBraces) : QString();
}

QString PrivacyViewModel::quarantineCountText() const
{
    return localized(QStringLiteral("privacy.quarantine.count"), {quarantinedCount()});
}

bool PrivacyViewModel::malwareScanningEnabled() const
{
    return AppSettings::shared().malwareScanningEnabled();
}

// Builds the line from up to three pieces joined by a middle dot. The wording with findings takes
// their number as a fourth value; the clean one has no place for it.
QString PrivacyViewModel::reportLine(const MalwareScanReport &report)
{
    const QString scope = MalwareScanScopes::title(report.scope);
    const QString duration = decimalText(report.duration, 1) + QStringLiteral(" s");
    QString line = report.findings.isEmpty()
                       ? localized(QStringLiteral("privacy.malware.reportClean"), {scope, report.filesExamined, duration})
                       : localized(QStringLiteral("privacy.malware.report"),
                                   {scope, report.filesExamined, duration, int(report.findings.size())});
    // Shown only when the read budget left files unread: then the scan did less than
    // reading everything it could have, and the line says how much.
    if (report.contentCandidates > report.contentScanned)
        line += QStringLiteral(" \u00B7 ")
            + localized(QStringLiteral("privacy.malware.readBudget"), {report.contentScanned, report.contentCandidates});
    // Comes last and can follow the part about the read budget: with 300 of 500 files read and the
    // scan stopped, the line carries both.
    if (report.cancelled)
        line += QStringLiteral(" \u00B7 ") + localized(QStringLiteral("privacy.malware.cancelled"));
    return line;
}

QString PrivacyViewModel::malwareReportText() const
{
    return m_malwareReport ? reportLine(*m_malwareReport) : QString();
}

// The order of the tests is the order of importance. Switched off beats everything, and a running
// scan beats old findings. The screen scan counts as running too, as it includes the quick malware
// check.
QString PrivacyViewModel::malwareStatusText() const
{
    if (!malwareScanningEnabled())
        return localized(QStringLiteral("privacy.malwareOff"));
    if (m_malwareScanning || m_isScanning)
        return localized(QStringLiteral("privacy.malwareScanning"));
    if (m_hasScannedMalware && malwareCount() > 0)
        return localized(QStringLiteral("privacy.malwareFound"), {malwareCount()});
    if (m_hasScannedMalware)
        return localized(QStringLiteral("privacy.malwareNone"));
    return localized(QStringLiteral("privacy.malwareIntro"));
}

QString PrivacyViewModel::phaseCaption() const
{
    // The "nothing" wording needs both counts at zero; with 0 findings and 4 traces the other one
    // is used and shows both numbers.
    if (malwareCount() == 0 && itemCount() == 0)
        return localized(QStringLiteral("privacy.phase.none"));
    return localized(QStringLiteral("privacy.phase.found"), {malwareCount(), itemCount()});
}

QString PrivacyViewModel::sourcesText() const
{
    // Digest signatures count as rules beside the rule files' rules.
    return localized(QStringLiteral("privacy.sources"), {ProtectionStatus::shared().ruleCount()});
}

QString PrivacyViewModel::rulesText() const
{
    // Nothing read yet: where rule files and databases would be found.
    const RuleSources &sources = ProtectionStatus::shared().rules();
    // Unreadable files count as something read: with no rule files and one damaged database the
    // text gives the counts, and rulesProblemText() names the file.
    if (sources.ruleFiles == 0 && sources.databaseLines == 0 && sources.unreadable.isEmpty())
        return localized(QStringLiteral("privacy.rules.none"),
                         {Folders::programFile(QStringLiteral("Rules")), SignatureDatabase::folder()});
    return localized(QStringLiteral("privacy.rules.read"),
                     {sources.rules, sources.ruleFiles, sources.skippedRules, sources.databaseLines});
}

QString PrivacyViewModel::rulesProblemText() const
{
    const RuleSources &sources = ProtectionStatus::shared().rules();
    if (sources.unreadable.isEmpty())
        return QString();
    // Files that lost some rules are named with the count and the rule engine's line;
    // the others (databases, rule files not read at all) by name.
    QStringList names, lines;
    // The list of unreadable files leads, and problems just adds detail to it: a problem whose
    // path is not in that list is not shown.
    for (const QString &path : sources.unreadable) {
        const auto problem = std::find_if(sources.problems.cbegin(), sources.problems.cend(),
                                          [&](const ProtectionStatus::RuleFileProblem &p) { return p.path == path; });
        // No entry at all, or one with neither a count nor a message, leaves nothing to explain,
        // so the file joins the list of plain names.
        if (problem == sources.problems.cend() || (problem->skipped == 0 && problem->error.isEmpty())) {
            names.append(MalwareFinding::lastPathComponent(path));
            continue;
        }
        // A message without a count means the file as a whole was turned down. With skipped at 3
        // the other wording is used, with both the 3 and the message.
        if (problem->skipped == 0)
            lines.append(localized(QStringLiteral("privacy.rules.rejected"),
                                   {MalwareFinding::lastPathComponent(path), problem->error}));
        else
            lines.append(localized(QStringLiteral("privacy.rules.skipped"),
                                   {MalwareFinding::lastPathComponent(path), problem->skipped, problem->error}));
    }
    // Put in front although it is built last, since the names are complete only after the loop.
    // All of them share one line, while each explained file has its own.
    if (!names.isEmpty())
        lines.prepend(localized(QStringLiteral("privacy.rules.unreadable"), {names.join(QStringLiteral(", "))}));
    return lines.join(QLatin1Char('\n'));
}

// A copy of the current list as plain maps, made at each call. A caller that keeps it does not see
// later changes.
QVariantList PrivacyViewModel::zelvieMalware() const
{
    QVariantList out;
    for (const MalwareFinding &finding : m_malware->items())
        out.append(QVariantMap{{QStringLiteral("name"), finding.name},
                               {QStringLiteral("kind"), finding.kind},
                               {QStringLiteral("path"), finding.path}});
    return out;
}

// The size goes out as a number of bytes, not as formatted text, so the receiver can still add or
// compare it.
QVariantList PrivacyViewModel::zelviePrivacy() const
{
    QVariantList out;
    for (const PrivacyItem &item : m_items->items())
        out.append(QVariantMap{{QStringLiteral("name"), item.name},
                               {QStringLiteral("sizeBytes"), item.sizeBytes},
                               {QStringLiteral("path"), item.path}});
    return out;
}

QVariantList PrivacyViewModel::zelviePermissions() const
{
    QVariantList out;
    for (const PermissionEntry &entry : m_permissions)
        out.append(QVariantMap{{QStringLiteral("service"), entry.service},
                               {QStringLiteral("app"), entry.app},
                               {QStringLiteral("allowed"), entry.allowed}});
    return out;
}

// Setters -----------------------------------------------------------------------------

void PrivacyViewModel::setScanning(bool scanning)
{
    // The signal goes out for a real change alone; the other two setters work the same way. The
    // status text is rebuilt on these signals, so repeated calls cost nothing.
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

void PrivacyViewModel::setMalwareScanning(bool scanning)
{
    if (m_malwareScanning == scanning)
        return;
    m_malwareScanning = scanning;
    emit malwareScanningChanged();
}

void PrivacyViewModel::setHasScannedMalware(bool scanned)
{
    if (m_hasScannedMalware == scanned)
        return;
    m_hasScannedMalware = scanned;
    emit hasScannedMalwareChanged();
}

void PrivacyViewModel::setMalware(const QList<MalwareFinding> &findings)
{
    m_malware->setItems(findings);
    // Set here directly and not left to the malwareChanged connection: scan() calls this before it
    // sets m_hasScanned, so on the first scan that connection still holds the count back.
    ProtectionStatus::shared().setOpenFindings(malwareCount());
    // The pending finding may have left with the old list.
    if (m_pendingMalware && !m_malware->find(pendingMalwareId())) {
        m_pendingMalware.reset();
        emit pendingMalwareChanged();
    }
}

void PrivacyViewModel::rereadIgnoredPaths()
{
    const QStringList paths = MalwareScanner::ignoredPaths();
    // Compared first so that an unchanged list neither resets the model nor sends a signal.
    if (paths == m_ignored->stringList())
        return;
    m_ignored->setStringList(paths);
    emit ignoredPathsChanged();
}

// The screen scan ---------------------------------------------------------------------

void PrivacyViewModel::startScan()
{
    // scan() does not set this itself, it just clears it at the end. Code that calls scan()
    // directly therefore gets the results without the screen showing a scan as running.
    setScanning(true);
    scan();
}

QFuture<void> PrivacyViewModel::scan()
{
    // Makes the result of any earlier scan outdated. If a second scan starts while the first runs,
    // the first comes back with 1 against a counter of 2 and is dropped.
    const quint64 generation = ++m_scanGeneration;
    // The settings are read here, on the caller's thread, and handed over as values. The worker
    // uses these and the copied services and does not touch this object.
    const bool includeLeftovers = AppSettings::shared().privacyIncludeLeftovers();
    const bool checkMalware = AppSettings::shared().malwareScanningEnabled();
    const Services services = m_services;
    QPointer<PrivacyViewModel> self(this);
    return QtConcurrent::run([services, includeLeftovers, checkMalware] {
               ScreenScanResult result;
               if (services.scanTraces)
                   result.traces = services.scanTraces(includeLeftovers);
               // With malware scanning switched off the findings stay empty, and showing this
               // result then clears the findings listed before.
               if (checkMalware && services.quickCheck)
                   result.findings = services.quickCheck();
               if (services.readPermissions)
                   result.permissions = services.readPermissions();
               return result;
           })
        .then(this, [this, self, generation](const ScreenScanResult &result) {
            // A newer screen scan has started since: its result is the one to show.
            if (!self || generation != m_scanGeneration)
                return;
            m_items->setItems(result.traces);
            setMalware(result.findings);
            m_permissions = result.permissions;
            emit permissionsChanged();
            // Set once and not taken back: it tells "no permissions found" apart from "not read
            // yet".
            if (!m_hasLoadedPermissions) {
                m_hasLoadedPermissions = true;
                emit hasLoadedPermissionsChanged();
            }
            // Sent for every new result: the assistant takes it as "results changed".
            m_hasScanned = true;
            emit hasScannedChanged();
            // Set even when the malware check was skipped. The status text still comes out right,
            // because it asks about the setting first.
            setHasScannedMalware(true);
            reloadQuarantine();
            // Last, so that all the results are in place when the scan stops showing as running.
            // An outdated result does not get this far and leaves the flag to the newer scan.
            setScanning(false);
        });
}

// The malware scan --------------------------------------------------------------------

void PrivacyViewModel::startMalwareScan(const QString &scope)
{
    // Any text other than "full", an empty one included, starts the quick scan.
    startMalwareScan(scope == QLatin1String("full") ? MalwareScanScope::full : MalwareScanScope::quick);
}

void PrivacyViewModel::startMalwareScan(MalwareScanScope scope)
{
    if (m_malwareScanning)
        return;
    // The token serves two ends: it carries the request to stop, and being the one stored in
    // m_malwareCancellation marks its scan as the current one.
    const auto token = MalwareScanCancellation::make();
    m_malwareCancellation = token;
    setMalwareScanning(true);
    m_malwareExamined = 0;
    m_malwareCurrentPath.clear();
    emit malwareProgressChanged();
    // Clears the old findings, a pending one included, and sets the shared count to zero until the
    // new result is in. The previous report is kept until the new one replaces it.
    setMalware({});
    setHasScannedMalware(false);

    const auto scan = m_services.malwareScan;
    QPointer<PrivacyViewModel> self(this);
    // Called by the scan, possibly on a worker thread, so it does nothing but queue a call. The
    // call goes to the application object, which outlives this one, and tests the pointer there,
    // on the main thread, where the view model cannot be deleted between the test and the use.
    MalwareScanner::Progress progress = [self, token](qint64 examined, const QString &path) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, examined, path] {
                if (self)
                    self->reportMalwareProgress(token, examined, path);
            },
            Qt::QueuedConnection);
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    QtConcurrent::run(pool, [scan, scope, progress, token] {
        // Without a scan service the result is an empty report that still names the scope asked
        // for, so the rest runs as after a scan that found nothing.
        if (!scan) {
            MalwareScanReport empty;
            empty.scope = scope;
            return empty;
        }
        return scan(scope, progress, token);
    }).then(this, [this, self, token](const MalwareScanReport &report) {
        // Cancelled, or overtaken by a newer scan: this result reaches nothing.
        if (!self || token != m_malwareCancellation || token->isCancelled())
            return;
        setMalware(report.findings);
        m_malwareReport = report;
        emit malwareReportChanged();
        // The scan read the rule files and databases afresh: its counts are the newest.
        if (!report.cancelled) {
            // Starts from the shared counts and replaces just the two values the report brings, so
            // the number of rules and the details of the problems stay as they were.
            RuleSources sources = ProtectionStatus::shared().rules();
            sources.databaseLines = report.databaseLines;
            sources.unreadable = report.unreadableRules;
            ProtectionStatus::shared().setRules(sources);
        }
        setHasScannedMalware(true);
        // Taken from the report, since the last progress message may have come before the last
        // files were counted.
        m_malwareExamined = report.filesExamined;
        emit malwareProgressChanged();
        setMalwareScanning(false);
        // Ends this scan's claim to be the current one. Progress messages still in the queue no
        // longer match the stored token and are dropped.
        m_malwareCancellation.reset();
        reloadQuarantine();
    });
}

// Takes effect on the screen at once, without waiting for the worker. Forgetting the token is what
// makes a late result or progress message go nowhere, and it lets a new scan start while the old
// one winds down. The findings cleared at the start do not come back. With no scan running nothing
// changes.
void PrivacyViewModel::cancelMalwareScan()
{
    if (m_malwareCancellation)
        m_malwareCancellation->cancel();
    m_malwareCancellation.reset();
    setMalwareScanning(false);
}

void PrivacyViewModel::reportMalwareProgress(const std::shared_ptr<MalwareScanCancellation> &token, qint64 examined,
                                             const QString &path)
{
    // Messages wait in the event queue, so one can arrive after its scan was cancelled or
    // replaced; it must not overwrite the newer scan's numbers.
    if (token != m_malwareCancellation)
        return;
    m_malwareExamined = examined;
    // The last report carries no path; the one before it stays shown.
    if (!path.isEmpty())
        m_malwareCurrentPath = path;
    emit malwareProgressChanged();
}

// Findings and traces -----------------------------------------------------------------

void PrivacyViewModel::reveal(const QString &path)
{
    if (m_services.reveal && !path.isEmpty())
        m_services.reveal(path);
}

void PrivacyViewModel::ignore(const QString &findingId)
{
    const MalwareFinding *finding = m_malware->find(findingId);
    if (!finding)
        return;
    // The pointer leads into the model, and removing the row would leave it dangling. The copy
    // keeps path and id usable for the calls that follow.
    const MalwareFinding copy = *finding;
    MalwareScanner::ignore(copy.path);
    m_malware->removeId(copy.id);
    rereadIgnoredPaths();
}

void PrivacyViewModel::unignore(const QString &path)
{
    MalwareScanner::unignore(path);
    rereadIgnoredPaths();
    // The file can be flagged again: scan at once.
    startScan();
}

void PrivacyViewModel::setPendingMalware(const QString &findingId)
{
    // An empty or unknown id gives no finding and so withdraws whatever was pending. When nothing
    // was pending either, no signal is sent.
    const MalwareFinding *finding = findingId.isEmpty() ? nullptr : m_malware->find(findingId);
    if (!finding && !m_pendingMalware)
        return;
    if (finding)
        m_pendingMalware = *finding;
    else
        m_pendingMalware.reset();
    emit pendingMalwareChanged();
}

void PrivacyViewModel::confirmPendingMalware()
{
    if (!m_pendingMalware)
        return;
    // Read before the reset, because pendingMalwareId() takes it from the pending finding.
    // Clearing that first means nothing stays pending, whether or not the removal succeeds.
    const QString id = pendingMalwareId();
    m_pendingMalware.reset();
    emit pendingMalwareChanged();
    removeMalware(id);
}

bool PrivacyViewModel::removeMalware(const QString &findingId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return false;
    const MalwareFinding *finding = m_malware->find(findingId);
    if (!finding)
        return false;
    // Planned, moved, recorded once (only what really went to the Trash) and reported.
    const bool moved = RemovalService::moveRow(*m_malware, findingId, {finding->path, finding->name}, trashLabel(),
                                               m_services.moveFindingToTrash, &m_lastRemoval);
    // Sent after a failed move too, so that the screen takes up the outcome in that case as well.
    // The early returns above leave the last removal as it was.
    emit lastRemovalChanged();
    return moved;
}

bool PrivacyViewModel::trash(const QString &itemId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return false;
    const PrivacyItem *item = m_items->find(itemId);
    if (!item)
        return false;
    // Copied out of the model because the row is removed further down, and because the item
    // pointer should not be relied on while files are moved.
    const QUuid id = item->id;
    const QString itemName = item->name;
    const QStringList targets = item->targets();
    // A running browser has these files open: moving them would take them from under
    // it (and it would write them anew).
    const auto holder = [this](const QStringList &paths) {
        return m_services.runningBrowser ? m_services.runningBrowser(paths) : BrowserProfileLock::Family::none;
    };
    const auto browserName = [&itemName](BrowserProfileLock::Family family) {
        // "Firefox Cookies" -> "Firefox": the trace's name starts with its browser's.
        QString browser = itemName.section(QLatin1Char(' '), 0, -2);
        // A name of a single word has nothing before its last word, so the browser's family
        // supplies the name instead.
        if (browser.isEmpty())
            browser = family == BrowserProfileLock::Family::firefox ? QStringLiteral("Firefox") : QStringLiteral("Chromium");
        return browser;
    };
    const BrowserProfileLock::Family running = holder(targets);
    const QString refusal = running != BrowserProfileLock::Family::none
                                ? localized(QStringLiteral("privacy.refuse.running"), {browserName(running)})
                                : QString();
    // Also clears an earlier refusal: once the browser is closed the text is empty again, and the
    // signal tells the screen to take the message away.
    if (m_traceRefusal != refusal) {
        m_traceRefusal = refusal;
        emit traceRefusalChanged();
    }
    if (!refusal.isEmpty())
        return false;

    // The trace's parts with the companions of a live database: planned together (what
    // each frees, once per file), moved together in one batch or not at all.
    QList<RemovalPlan::Item> parts;
    // Two targets can lead to the same file when one is a companion of the other. Listed twice, it
    // would be planned and counted twice.
    QStringList seen;
    for (const QString &target : targets) {
        for (const QString &path : QStringList{QDir::cleanPath(target)} + TraceTrash::companions(target)) {
            if (seen.contains(path))
                continue;
            seen.append(path);
            // The trace's name goes to the file itself when it is the single target. Companions
            // and the parts of a larger trace get an empty name, as the trace's name would not
            // describe them.
            parts.append({path, path == QDir::cleanPath(target) && targets.size() == 1 ? itemName : QString()});
        }
    }
    RemovalPlan::Options options;
    // A browser that started since the check above still keeps its files.
    options.runningProgram = [&](const QString &path) {
        const BrowserProfileLock::Family family = holder({path});
        return family == BrowserProfileLock::Family::none ? QString() : browserName(family);
    };
    const RemovalService::Result result = RemovalService::carryOutTogether(
        RemovalPlan::make(parts, options), trashLabel(),
        [this](const QStringList &paths) { return m_services.moveTraceToTrash && m_services.moveTraceToTrash(paths); });
    // Recorded whatever the outcome, and before the row is touched, so the returns below do not
    // skip it.
    RemovalService::record(result);
    m_lastRemoval = RemovalService::forView(result);
    emit lastRemovalChanged();
    const bool moved = result.removed() > 0;
    // The row stays while any of its parts is still there.
    if (!moved && result.leftPaths().size() != int(result.outcomes.size()))
        return false;
    // Also reached when nothing was moved but leftPaths() has as many entries as there are
    // outcomes. The row then goes while the method still returns false, so the return value tells
    // whether something was moved, not whether the row is gone.
    m_items->removeId(id);
    return moved;
}

// Updates the list shown and does not change the permission itself. App and service both have to
// match, and each entry that matches is changed.
void PrivacyViewModel::markRevoked(const QString &bundleID, const QString &rawService)
{
    QList<PermissionEntry> next = m_permissions;
    bool changed = false;
    for (PermissionEntry &entry : next) {
        if (entry.bundleID != bundleID || entry.rawService != rawService)
            continue;
        // A new id makes the entry count as a different one for whoever compares or keys the
        // entries by it.
        entry.id = QUuid::createUuid();
        entry.allowed = false;
        changed = true;
    }
    if (!changed)
        return;
    // The changes were made on a copy, so the published list is replaced in one step, and left
    // untouched when nothing matched.
    m_permissions = next;
    emit permissionsChanged();
}

// The quarantine ----------------------------------------------------------------------

void PrivacyViewModel::reloadQuarantine()
{
    // Runs on the calling thread. Without a load service the list is taken as empty.
    const QList<QuarantineItem> list = m_services.loadQuarantine ? m_services.loadQuarantine() : QList<QuarantineItem>();
    // This is called after scans and after each action, often with nothing changed; the comparison
    // spares the model a reset then.
    if (list == m_quarantined->items())
        return;
    m_quarantined->setItems(list);
}

QFuture<void> PrivacyViewModel::quarantineAction(const QString &itemId,
                                                 std::function<bool(const QuarantineItem &)> action)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return QtFuture::makeReadyFuture();
    const QuarantineItem *found = m_quarantined->find(itemId);
    // An id that is not in the list hints that the list is out of date, so it is read again. The
    // caller gets a finished future and need not treat this case apart.
    if (!found || !action) {
        reloadQuarantine();
        return QtFuture::makeReadyFuture();
    }
    // The worker gets its own copy, since the model may be refilled while the action is still
    // running.
    const QuarantineItem item = *found;
    QPointer<PrivacyViewModel> self(this);
    // The store moves files: off the main thread. Whatever it did, the list shown is
    // the manifest as it now stands.
    return QtConcurrent::run([action, item] { action(item); }).then(this, [this, self] {
        if (self)
            reloadQuarantine();
    });
}

QFuture<void> PrivacyViewModel::restoreQuarantined(const QString &itemId)
{
    // This and the delete below differ in the service they pass; the demo check, the worker and
    // the reload are shared.
    return quarantineAction(itemId, m_services.restoreQuarantined);
}

QFuture<void> PrivacyViewModel::deleteQuarantined(const QString &itemId)
{
    return quarantineAction(itemId, m_services.deleteQuarantined);
}
