#pragma once

#include "platform/BrowserProfileLock.h"

#include "engine/ProtectionStatus.h"
#include "modules/protection/AppPermissions.h"
#include "modules/protection/MalwareFindingListModel.h"
#include "modules/protection/MalwareRecords.h"
#include "modules/protection/MalwareScanner.h"
#include "modules/protection/PrivacyItemListModel.h"
#include "modules/protection/PrivacyScanner.h"
#include "modules/protection/QuarantineListModel.h"
#include "modules/protection/QuarantineStore.h"

#include <QFuture>
#include <QObject>
#include <QVariantMap>
#include <QQmlEngine>
#include <QStringListModel>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// The Protection module's state and every action of its screen that changes something:
// the screen scan (traces, the quick malware check and the app permissions in one pass),
// the on-demand malware scan with its progress and report, ignoring findings, moving
// findings and traces to the Trash, marking revoked permissions and the quarantine.
// Lives on the main thread; scans run on workers and report back here. Every screen scan
// and every malware scan carries its own token, so a late result or progress report of
// an older run never touches a newer one.
// What the rule files and the malware databases gave: kept in the one store every
// screen reads the rule count from.
using RuleSources = ProtectionStatus::Rules;

class PrivacyViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(PrivacyItemListModel *items READ itemList CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(QString traceRefusal READ traceRefusal NOTIFY traceRefusalChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(MalwareFindingListModel *malware READ malwareList CONSTANT)
    Q_PROPERTY(int malwareCount READ malwareCount NOTIFY malwareChanged)
    Q_PROPERTY(bool hasScannedMalware READ hasScannedMalware NOTIFY hasScannedMalwareChanged)
    Q_PROPERTY(QString pendingMalwareId READ pendingMalwareId NOTIFY pendingMalwareChanged)
    Q_PROPERTY(bool hasPendingMalware READ hasPendingMalware NOTIFY pendingMalwareChanged)
    Q_PROPERTY(bool hasLoadedPermissions READ hasLoadedPermissions NOTIFY hasLoadedPermissionsChanged)
    Q_PROPERTY(int permissionCount READ permissionCount NOTIFY permissionsChanged)
    Q_PROPERTY(QAbstractItemModel *ignoredPaths READ ignoredPathList CONSTANT)
    Q_PROPERTY(int ignoredCount READ ignoredCount NOTIFY ignoredPathsChanged)
    Q_PROPERTY(QuarantineListModel *quarantined READ quarantineList CONSTANT)
    Q_PROPERTY(int quarantinedCount READ quarantinedCount NOTIFY quarantinedChanged)
    Q_PROPERTY(QString quarantineCountText READ quarantineCountText NOTIFY quarantinedChanged)
    Q_PROPERTY(bool malwareScanning READ malwareScanning NOTIFY malwareScanningChanged)
    Q_PROPERTY(qint64 malwareExamined READ malwareExamined NOTIFY malwareProgressChanged)
    Q_PROPERTY(QString malwareCurrentPath READ malwareCurrentPath NOTIFY malwareProgressChanged)
    Q_PROPERTY(bool hasMalwareReport READ hasMalwareReport NOTIFY malwareReportChanged)
    Q_PROPERTY(QString malwareReportText READ malwareReportText NOTIFY malwareReportChanged)
    Q_PROPERTY(bool malwareScanningEnabled READ malwareScanningEnabled NOTIFY malwareScanningEnabledChanged)
    Q_PROPERTY(QString malwareStatusText READ malwareStatusText NOTIFY malwareStatusChanged)
    Q_PROPERTY(QString phaseCaption READ phaseCaption NOTIFY phaseCaptionChanged)
    Q_PROPERTY(QString sourcesText READ sourcesText NOTIFY sourcesTextChanged)
    Q_PROPERTY(QString rulesText READ rulesText NOTIFY sourcesTextChanged)
    Q_PROPERTY(QString rulesProblemText READ rulesProblemText NOTIFY sourcesTextChanged)
    Q_PROPERTY(QVariantList zelvieMalware READ zelvieMalware NOTIFY malwareChanged)
    Q_PROPERTY(QVariantList zelviePrivacy READ zelviePrivacy NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList zelviePermissions READ zelviePermissions NOTIFY permissionsChanged)
    // The last removal's result line (message, canUndo, problems…).
    Q_PROPERTY(QVariantMap lastRemoval READ lastRemoval NOTIFY lastRemovalChanged)

public:
    // How the parts that reach outside are done; tests replace them. The blocking ones
    // run on workers.
    struct Services
    {
        std::function<QList<PrivacyItem>(bool includeLeftovers)> scanTraces;
        std::function<QList<MalwareFinding>()> quickCheck;
        std::function<QList<PermissionEntry>()> readPermissions;
        std::function<MalwareScanReport(MalwareScanScope, const MalwareScanner::Progress &,
                                        const std::shared_ptr<MalwareScanCancellation> &)>
            malwareScan;
        // The rules in use, the rule files and digest databases: what was read, skipped
        // and unreadable. What it gives goes to the shared ProtectionStatus.
        std::function<RuleSources()> ruleSources;
        // Main thread: a finding's file, and a trace's files and folders (with their
        // database companions) in one batch.
        std::function<bool(const QString &path)> moveFindingToTrash;
        std::function<bool(const QStringList &paths)> moveTraceToTrash;
        // The browser family whose running process holds one of a trace's paths.
        std::function<BrowserProfileLock::Family(const QStringList &paths)> runningBrowser;
        std::function<void(const QString &path)> reveal;
        std::function<QList<QuarantineItem>()> loadQuarantine; // under the store's lock
        std::function<bool(const QuarantineItem &)> restoreQuarantined;
        std::function<bool(const QuarantineItem &)> deleteQuarantined;
    };

    explicit PrivacyViewModel(QObject *parent = nullptr);
    PrivacyViewModel(Services services, QObject *parent = nullptr);
    ~PrivacyViewModel() override;

    // Registers the factory with the main window (called once at start-up).
    static void registerModule();
    // The services of the running system.
    static Services systemServices();

    PrivacyItemListModel *itemList() const { return m_items; }
    QList<PrivacyItem> items() const;
    int itemCount() const;
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    MalwareFindingListModel *malwareList() const { return m_malware; }
    QList<MalwareFinding> malware() const;
    int malwareCount() const;
    bool hasScannedMalware() const { return m_hasScannedMalware; }
    QString pendingMalwareId() const;
    bool hasPendingMalware() const { return m_pendingMalware.has_value(); }
    std::optional<MalwareFinding> pendingMalware() const { return m_pendingMalware; }
    QList<PermissionEntry> permissions() const { return m_permissions; }
    int permissionCount() const { return int(m_permissions.size()); }
    bool hasLoadedPermissions() const { return m_hasLoadedPermissions; }
    QAbstractItemModel *ignoredPathList() const { return m_ignored; }
    QStringList ignoredPaths() const { return m_ignored->stringList(); }
    int ignoredCount() const { return m_ignored->rowCount(); }
    QuarantineListModel *quarantineList() const { return m_quarantined; }
    QList<QuarantineItem> quarantined() const;
    int quarantinedCount() const;
    QString quarantineCountText() const;
    bool malwareScanning() const { return m_malwareScanning; }
    qint64 malwareExamined() const { return m_malwareExamined; }
    QString malwareCurrentPath() const { return m_malwareCurrentPath; }
    std::optional<MalwareScanReport> malwareReport() const { return m_malwareReport; }
    bool hasMalwareReport() const { return m_malwareReport.has_value(); }
    QString malwareReportText() const;
    bool malwareScanningEnabled() const;
    QString malwareStatusText() const;
    QString phaseCaption() const;
    QString sourcesText() const;
    // The rule files' and databases' counts, and the ones that could not be read ("" when none).
    QString rulesText() const;
    QString rulesProblemText() const;
    RuleSources ruleSources() const { return ProtectionStatus::shared().rules(); }
    QVariantList zelvieMalware() const;
    QVariantList zelviePrivacy() const;
    QVariantList zelviePermissions() const;

    // The report line of a malware scan: scope, files, duration, findings, cancelled.
    static QString reportLine(const MalwareScanReport &report);

    // The scan button: isScanning at once, then the screen scan.
    Q_INVOKABLE void startScan();
    // The screen scan: traces, then the quick check (when malware scanning is on), then
    // the permissions, published together; then the quarantine is reloaded and
    // isScanning ends. Only the newest screen scan publishes.
    QFuture<void> scan();

    Q_INVOKABLE void startMalwareScan(const QString &scope); // "quick" or "full"
    void startMalwareScan(MalwareScanScope scope);
    Q_INVOKABLE void cancelMalwareScan();
    // The running scan's progress; from any thread. Reports of a scan that is no longer
    // the running one are dropped.
    void reportMalwareProgress(const std::shared_ptr<MalwareScanCancellation> &token, qint64 examined,
                               const QString &path);

    Q_INVOKABLE void reveal(const QString &path);
    Q_INVOKABLE void ignore(const QString &findingId);
    Q_INVOKABLE void unignore(const QString &path);
    // The finding waiting for the remove confirmation; an empty id clears it.
    Q_INVOKABLE void setPendingMalware(const QString &findingId);
    // The confirmation's "Move to Trash": removes the pending finding and clears it.
    Q_INVOKABLE void confirmPendingMalware();
    // Moves the finding's file to the Trash. The row leaves when the move succeeded (one
    // item counted) or when the file is gone anyway (nothing counted); a failed move
    // keeps it. Returns whether it moved.
    Q_INVOKABLE bool removeMalware(const QString &findingId);
    // Moves a trace's files and folders (and a database's companions) to the Trash; the
    // row leaves when they moved or when none of them is there any more.
    // A trace of a browser that is running is refused (its files are open), with
    // `traceRefusal` saying so.
    Q_INVOKABLE bool trash(const QString &itemId);
    QString traceRefusal() const { return m_traceRefusal; }
    QVariantMap lastRemoval() const { return m_lastRemoval; }
    // Every entry with this client and service becomes a denied copy with a new id.
    void markRevoked(const QString &bundleID, const QString &rawService);

    Q_INVOKABLE void reloadQuarantine();
    QFuture<void> restoreQuarantined(const QString &itemId);
    QFuture<void> deleteQuarantined(const QString &itemId);
    // The quarantine card's buttons (deleting asks nothing first).
    Q_INVOKABLE void restoreQuarantinedItem(const QString &itemId) { restoreQuarantined(itemId); }
    Q_INVOKABLE void deleteQuarantinedItem(const QString &itemId) { deleteQuarantined(itemId); }

Q_SIGNALS:
    void traceRefusalChanged();
    void lastRemovalChanged();
    void itemsChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void malwareChanged();
    void hasScannedMalwareChanged();
    void pendingMalwareChanged();
    void permissionsChanged();
    void hasLoadedPermissionsChanged();
    void ignoredPathsChanged();
    void quarantinedChanged();
    void malwareScanningChanged();
    void malwareProgressChanged();
    void malwareReportChanged();
    void malwareScanningEnabledChanged();
    void malwareStatusChanged();
    void phaseCaptionChanged();
    void sourcesTextChanged();

private:
    void setScanning(bool scanning);
    void setMalwareScanning(bool scanning);
    void setHasScannedMalware(bool scanned);
    void setMalware(const QList<MalwareFinding> &findings);
    void rereadIgnoredPaths();
    QFuture<void> quarantineAction(const QString &itemId, std::function<bool(const QuarantineItem &)> action);

    Services m_services;
    PrivacyItemListModel *m_items;
    MalwareFindingListModel *m_malware;
    QuarantineListModel *m_quarantined;
    QStringListModel *m_ignored;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    QString m_traceRefusal;
    QVariantMap m_lastRemoval;
    bool m_hasScannedMalware = false;
    std::optional<MalwareFinding> m_pendingMalware;
    QList<PermissionEntry> m_permissions;
    bool m_hasLoadedPermissions = false;
    bool m_malwareScanning = false;
    qint64 m_malwareExamined = 0;
    QString m_malwareCurrentPath;
    std::optional<MalwareScanReport> m_malwareReport;
    // The running malware scan's token; also what tells its result from a newer scan's.
    std::shared_ptr<MalwareScanCancellation> m_malwareCancellation;
    quint64 m_scanGeneration = 0;
};
