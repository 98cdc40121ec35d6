#pragma once

#include "settings/LocalizedText.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QStringListModel>
#include <QUrl>

#include <functional>

// The settings window's state and operations. The window keeps one for its lifetime,
// so the selected tab, the two confirmations and a running feed update survive a
// rebuild of the content (a change of language) and its closing. Every control of the
// tabs writes straight into its store; what the tabs show beyond a store's own values
// (captions, labels, probes, the export, the reset) is computed here.
class SettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The tab on show: "general", "zelvie", "scanning", "data", "fda" or "about".
    Q_PROPERTY(QString selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool showAISettings READ showAISettings WRITE setShowAISettings NOTIFY showAISettingsChanged)
    Q_PROPERTY(bool confirmDeleteHistory READ confirmDeleteHistory WRITE setConfirmDeleteHistory NOTIFY confirmDeleteHistoryChanged)
    Q_PROPERTY(bool confirmResetAll READ confirmResetAll WRITE setConfirmResetAll NOTIFY confirmResetAllChanged)
    Q_PROPERTY(QString feedStatus READ feedStatus NOTIFY feedChanged)
    Q_PROPERTY(bool updatingFeed READ updatingFeed NOTIFY feedChanged)
    // "app.privacyMaskNetwork" (true when absent), the setting every address view reads.
    Q_PROPERTY(bool maskNetwork READ maskNetwork WRITE setMaskNetwork NOTIFY maskNetworkChanged)

    // Probes, taken when the content is built and whenever the window becomes active.
    Q_PROPERTY(bool trashReadable READ trashReadable NOTIFY probesChanged)
    Q_PROPERTY(bool fullDiskAccess READ fullDiskAccess NOTIFY probesChanged)
    // What the system offers: a dock to show the program in, a settings pane that grants
    // access to private files. A row or button without its place is not shown.
    Q_PROPERTY(bool showsDockSetting READ showsDockSetting NOTIFY probesChanged)
    Q_PROPERTY(bool showsStoreLookups READ showsStoreLookups CONSTANT)
    Q_PROPERTY(bool canOpenAccessSettings READ canOpenAccessSettings NOTIFY probesChanged)

    // General.
    Q_PROPERTY(QString themeCaption READ themeCaption NOTIFY textsChanged)
    Q_PROPERTY(QString startupStatus READ startupStatus NOTIFY textsChanged)
    Q_PROPERTY(bool startupFailed READ startupFailed NOTIFY textsChanged)

    // Assistant.
    Q_PROPERTY(QString disclosure READ disclosure NOTIFY textsChanged)
    Q_PROPERTY(QString inputTokensText READ inputTokensText NOTIFY textsChanged)
    Q_PROPERTY(QString outputTokensText READ outputTokensText NOTIFY textsChanged)
    Q_PROPERTY(QString costText READ costText NOTIFY textsChanged)

    // Scanning.
    Q_PROPERTY(QAbstractItemModel *exclusions READ exclusions CONSTANT)
    Q_PROPERTY(QAbstractItemModel *categories READ categories CONSTANT)
    Q_PROPERTY(QString lastRunText READ lastRunText NOTIFY textsChanged)
    Q_PROPERTY(QString xprotectCaption READ xprotectCaption NOTIFY textsChanged)

    // Data.
    Q_PROPERTY(QString logSize READ logSize NOTIFY textsChanged)
    Q_PROPERTY(bool hasUndo READ hasUndo NOTIFY textsChanged)
    Q_PROPERTY(QString undoLabel READ undoLabel NOTIFY textsChanged)
    Q_PROPERTY(QString undoSummary READ undoSummary NOTIFY textsChanged)
    Q_PROPERTY(QString exportError READ exportError NOTIFY exportErrorChanged)
    Q_PROPERTY(QString resetFailure READ resetFailure NOTIFY resetFailureChanged)

    // Full Disk Access and About.
    Q_PROPERTY(QString bundlePath READ bundlePath NOTIFY probesChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString minimumSystemVersion READ minimumSystemVersion CONSTANT)

public:
    explicit SettingsViewModel(QObject *parent = nullptr);
    ~SettingsViewModel() override;

    // The tabs in their order.
    static QStringList tabIds();
    // A tab's label in the current language ("Zelvie" in every language).
    Q_INVOKABLE static QString tabLabel(const QString &tab);
    Q_INVOKABLE static QString tabSymbol(const QString &tab);

    QString selectedTab() const { return m_selectedTab; }
    // Ignores anything that is not a tab.
    void setSelectedTab(const QString &tab);
    bool showAISettings() const { return m_showAISettings; }
    // True opens (or raises) the assistant settings window, then the request falls back
    // to false, so the next request opens it again.
    void setShowAISettings(bool show);
    bool confirmDeleteHistory() const { return m_confirmDeleteHistory; }
    void setConfirmDeleteHistory(bool show);
    bool confirmResetAll() const { return m_confirmResetAll; }
    void setConfirmResetAll(bool show);
    QString feedStatus() const { return m_feedStatus.text(); }
    bool updatingFeed() const { return m_updatingFeed; }
    bool maskNetwork() const;
    void setMaskNetwork(bool on);

    bool trashReadable() const { return m_trashReadable; }
    bool fullDiskAccess() const { return m_fullDiskAccess; }
    static bool showsDockSetting();
    // Only where the system has an app store whose versions can be looked up.
    static bool showsStoreLookups();
    static bool canOpenAccessSettings();
    // Takes both probes again (and re-reads what the tabs show from files).
    Q_INVOKABLE void refresh();

    // --- General ---------------------------------------------------------------
    // The value of a 0…1 slider in percent, truncated toward zero (0.57 gives 56).
    Q_INVOKABLE static int percent(double fraction);
    // A slider's label: the key's text with the percentage as its one argument.
    Q_INVOKABLE static QString percentLabel(const QString &key, double fraction);
    // The value label of a limit row: the value truncated toward zero, then the suffix
    // without a space ("85°C"; a stored 120 reads "120°C").
    Q_INVOKABLE static QString limitLabel(double value, const QString &suffix);
    QString themeCaption() const;
    QString startupStatus() const;
    bool startupFailed() const;
    // Empties the clipboard, then puts exactly `text` on it as plain text.
    Q_INVOKABLE static void copyToClipboard(const QString &text);

    // --- Assistant -------------------------------------------------------------
    QString disclosure() const;
    QString inputTokensText() const;
    QString outputTokensText() const;
    QString costText() const;
    // "$0.0000": the currency, then the cost with four decimals and a point.
    static QString costText(const QString &currency, double cost);
    // Input, cache-hit input and output totals to 0, in this order; nothing else.
    Q_INVOKABLE void resetUsage();

    // --- Scanning --------------------------------------------------------------
    QStringListModel *exclusions() { return &m_exclusions; }
    QStringListModel *categories() { return &m_categories; }
    // Appends each chosen folder that is not excluded yet (the standardised path,
    // compared as whole text), saving after each append.
    Q_INVOKABLE void addExcludedFolders(const QList<QUrl> &folders);
    Q_INVOKABLE void removeExcludedFolder(const QString &path);
    // A category of the scheduled scan on (appended at the end when missing) or off
    // (every equal entry removed); the whole list is stored either way.
    Q_INVOKABLE void setCategoryScheduled(const QString &raw, bool on);
    Q_INVOKABLE static QString categoryName(const QString &raw);
    // The two malware switches with their effect on the real-time monitor: watching on
    // (with scanning on) starts it, anything else stops it; scanning off stops a running
    // monitor and scanning on starts it when watching is on.
    Q_INVOKABLE void setMalwareScanning(bool on);
    Q_INVOKABLE void setWatchLaunchItems(bool on);
    // Downloads the signature feed at "app.malwareFeedURL"; the result line follows.
    Q_INVOKABLE void updateFeedDefinitions();
    QString lastRunText() const;
    QString xprotectCaption() const;

    // What starts and stops the real-time monitor; tests put recorders in.
    struct MonitorControl
    {
        std::function<void()> start;
        std::function<void()> stop;
    };
    static void setMonitorControl(MonitorControl control);

    // --- Data ------------------------------------------------------------------
    QString logSize() const;
    bool hasUndo() const;
    QString undoLabel() const;
    QString undoSummary() const;
    Q_INVOKABLE void undoLast();
    // The export document at `now`: twelve members, history oldest first.
    static QJsonObject exportDocument(const QDateTime &now);
    // Writes the export to the chosen file in one step (an existing file is replaced
    // only by a complete new one). False with `exportError` set on failure.
    Q_INVOKABLE bool exportTo(const QUrl &file);
    QString exportError() const { return m_exportError.text(); }
    // The file the save dialog proposes.
    Q_INVOKABLE static QUrl proposedExportFile();
    // Where the folder dialog of the exclusions opens: the home folder.
    Q_INVOKABLE static QUrl homeFolder();
    Q_INVOKABLE void deleteHistory();
    // Removes the keyring's keys, then the program's folder, then the settings; quits
    // when all of it went, else shows what is left in `resetFailure`.
    Q_INVOKABLE void deleteEverything();
    QString resetFailure() const { return m_resetFailure.text(); }

    // --- Full Disk Access and About -------------------------------------------
    QString bundlePath() const;
    Q_INVOKABLE void revealAppInFinder() const;
    Q_INVOKABLE static void openFullDiskAccessSettings();
    static QString appVersion();
    static QString minimumSystemVersion();
    // Whether the home Trash's "files" folder can be listed.
    static bool probeTrashReadable();

Q_SIGNALS:
    void selectedTabChanged();
    void showAISettingsChanged();
    void confirmDeleteHistoryChanged();
    void confirmResetAllChanged();
    void feedChanged();
    void maskNetworkChanged();
    void probesChanged();
    void textsChanged();
    void exportErrorChanged();
    void resetFailureChanged();
    // Everything was removed: the program should quit now.
    void quitRequested();

private:
    void syncExclusions();
    // Kept as key and arguments: shown in the language in use, also after a switch.
    void setExportError(const LocalizedText &text);
    void setResetFailure(const LocalizedText &text);

    QString m_selectedTab = QStringLiteral("general");
    bool m_showAISettings = false;
    bool m_confirmDeleteHistory = false;
    bool m_confirmResetAll = false;
    LocalizedText m_feedStatus; // read in the language in use
    bool m_updatingFeed = false;
    bool m_trashReadable = false;
    bool m_fullDiskAccess = false;
    QStringListModel m_exclusions;
    QStringListModel m_categories;
    LocalizedText m_exportError;
    LocalizedText m_resetFailure;
};
