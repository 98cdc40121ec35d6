#pragma once

#include "engine/EmptyTrashConfirmation.h"
#include "engine/ScanModels.h"
#include "settings/LocalizedText.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "assistant/AIRecommendation.h"
class SmartScanListModel;
struct SmartScanCleanRun;
class ShredProgress;

// Everything the Smart Scan module knows: its phase, what the last scan found, what
// the user selected, and the progress and summary of a clean. Lives on the main
// thread; scans, volume reads and removals run on worker threads and report back here.
//
// The groups, the sizes and the per-category selection counts are computed once per
// change of the items or of the selection and kept, so a screen with tens of thousands
// of findings redraws without walking them again.
class SmartScanViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(qint64 removedBytes READ removedBytes NOTIFY stateChanged)
    Q_PROPERTY(int removedCount READ removedCount NOTIFY stateChanged)
    // Of the last move to the Trash: what was deleted for good because it lay in the
    // Trash already (it cannot be moved there again).
    Q_PROPERTY(qint64 purgedBytes READ purgedBytes NOTIFY stateChanged)
    Q_PROPERTY(int purgedCount READ purgedCount NOTIFY stateChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY itemsChanged)
    Q_PROPERTY(qint64 totalSize READ totalSize NOTIFY itemsChanged)
    Q_PROPERTY(qint64 safeSize READ safeSize NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList groupSummaries READ groupSummaries NOTIFY itemsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(qint64 selectedSize READ selectedSize NOTIFY selectionChanged)
    // The selected items of the Trash category: moving to the Trash deletes them for good.
    Q_PROPERTY(qint64 selectedTrashSize READ selectedTrashSize NOTIFY selectionChanged)
    Q_PROPERTY(int selectedTrashCount READ selectedTrashCount NOTIFY selectionChanged)
    Q_PROPERTY(QStringList aiSelectedCategories READ aiSelectedCategories NOTIFY aiSelectedCategoriesChanged)
    Q_PROPERTY(QString scanSummary READ scanSummary NOTIFY itemsChanged)
    Q_PROPERTY(QString aiRecommendation READ aiRecommendationText NOTIFY aiRecommendationChanged)
    Q_PROPERTY(bool hasAiRecommendation READ hasAiRecommendation NOTIFY aiRecommendationChanged)
    Q_PROPERTY(bool isLoadingAI READ isLoadingAI NOTIFY isLoadingAIChanged)
    Q_PROPERTY(bool aiEnabled READ aiEnabled NOTIFY aiEnabledChanged)
    Q_PROPERTY(AIRecommendation *explainer READ explainer CONSTANT)
    Q_PROPERTY(QString lastCleanMode READ lastCleanModeName NOTIFY lastCleanModeChanged)
    Q_PROPERTY(QString cleanStatus READ cleanStatus NOTIFY cleanStatusChanged)
    Q_PROPERTY(QString cleanNote READ cleanNoteText NOTIFY cleanNoteChanged)
    Q_PROPERTY(bool hasCleanNote READ hasCleanNote NOTIFY cleanNoteChanged)
    Q_PROPERTY(bool demoMode READ demoMode NOTIFY stateChanged)
    Q_PROPERTY(SmartScanListModel *list READ list CONSTANT)
    Q_PROPERTY(EmptyTrashConfirmation *emptyTrashConfirmation READ emptyTrashConfirmation CONSTANT)

public:
    enum class State { idle, scanning, ready, cleaning, done };
    enum class CleanMode { trash, permanent, shred };

    // How the parts that reach outside are done; tests replace them.
    struct Services
    {
        // The junk scan of all categories.
        std::function<QFuture<QList<ScanItem>>()> scan;
        // Free bytes of the home volume, read off the main thread; none when unreadable.
        std::function<QFuture<std::optional<qint64>>()> homeFree;
        // Demo mode's sample findings (the first twelve while `scanning`) and the ids of
        // those safe to delete; the program hands in demo data's builders. Without them
        // demo mode shows nothing.
        std::function<QList<ScanItem>(bool scanning)> demoItems;
        std::function<QSet<QString>(const QList<ScanItem> &)> demoSafeIDs;
        // What lies in the Trash, and emptying it (after the user confirmed).
        std::function<QFuture<TrashUsage>()> measureTrash;
        std::function<void()> emptyTrash;
    };

    // The "video-scan" scene's steps, in milliseconds after creation: the full list,
    // the clean starting, the clean done.
    static constexpr int demoReadyMs = 3000;
    static constexpr int demoCleaningMs = 5000;
    static constexpr int demoDoneMs = 6500;

    explicit SmartScanViewModel(QObject *parent = nullptr);
    SmartScanViewModel(Services services, QObject *parent = nullptr);
    ~SmartScanViewModel() override;

    // Registers the factory with the main window (called once at start-up); the two demo
    // builders go into every view model it makes.
    static void registerModule(std::function<QList<ScanItem>(bool scanning)> demoItems,
                               std::function<QSet<QString>(const QList<ScanItem> &)> demoSafeIDs);

    State state() const { return m_state; }
    QString stateName() const;
    qint64 removedBytes() const { return m_removedBytes; }
    int removedCount() const { return m_removedCount; }
    qint64 purgedBytes() const { return m_purgedBytes; }
    int purgedCount() const { return m_purgedCount; }
    const QList<ScanItem> &items() const { return m_items; }
    int itemCount() const { return int(m_items.size()); }
    const QSet<QString> &selectedItemIDs() const { return m_selected; }
    void setSelectedItemIDs(const QSet<QString> &ids);
    QStringList aiSelectedCategories() const { return m_aiSelected; }
    void setAiSelectedCategories(const QStringList &names);
    // The answer as it came, or why there is none in the language in use.
    std::optional<QString> aiRecommendation() const
    {
        return m_aiRecommendation ? std::optional<QString>(m_aiRecommendation->text()) : std::nullopt;
    }
    QString aiRecommendationText() const { return m_aiRecommendation ? m_aiRecommendation->text() : QString(); }
    bool hasAiRecommendation() const { return m_aiRecommendation.has_value(); }
    bool isLoadingAI() const { return m_isLoadingAI; }
    int aiGeneration() const { return m_aiGeneration; }
    bool aiEnabled() const;
    // The screen's own engine for "What do these mean?".
    AIRecommendation *explainer() const { return m_explainer; }
    CleanMode lastCleanMode() const { return m_lastCleanMode; }
    QString lastCleanModeName() const;
    // The line shown while cleaning, in the language in use.
    QString cleanStatus() const { return m_cleanStatus.text(); }
    // The note of the last clean, rendered in the current language when read.
    std::optional<QString> cleanNote() const;
    QString cleanNoteText() const { return cleanNote().value_or(QString()); }
    bool hasCleanNote() const { return m_cleanNote.has_value(); }
    bool demoMode() const;

    // The items by category, each largest first, the groups by category name.
    const QList<CategoryGroup> &groups() const { return m_groups; }
    int groupCount() const { return int(m_groups.size()); }
    qint64 totalSize() const { return m_totalSize; }
    qint64 safeSize() const { return m_safeSize; }
    qint64 selectedSize() const { return m_selectedSize; }
    int selectedCount() const { return int(m_selected.size()); }
    qint64 selectedTrashSize() const { return m_selectedTrashSize; }
    int selectedTrashCount() const { return m_selectedTrashCount; }
    // Selected items of the group at `index` (in groups() order).
    int groupSelectedCount(int index) const { return m_groupSelected.value(index); }
    qint64 groupTotal(int index) const { return m_groupTotals.value(index); }
    qint64 maxGroupBytes() const;
    // Per group: raw, name, count, total, for the demo scanning view.
    QVariantList groupSummaries() const;
    // The findings as text for the assistant.
    QString scanSummary() const;
    SmartScanListModel *list() const { return m_list.get(); }
    EmptyTrashConfirmation *emptyTrashConfirmation() const { return m_emptyTrash; }

    Q_INVOKABLE void scan();
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll() { setSelectedItemIDs({}); }
    void toggle(ScanCategory category);
    void toggle(const ScanItem &item);
    Q_INVOKABLE void toggleCategory(const QString &raw);
    Q_INVOKABLE void toggleItem(const QString &id);
    Q_INVOKABLE void clean(bool permanently);
    Q_INVOKABLE void shred();
    // Asks whether to empty the Trash for good, with what lies in it; emptying runs off
    // the main thread once confirmed, its result is not shown. Never in demo mode.
    Q_INVOKABLE void emptyTrash();
    // Asks the router for the settings window (the assistant's settings live there).
    Q_INVOKABLE void openAssistantSettings();

    // Asks the assistant which of the found categories are safe to remove; its answer
    // is shown and its DELETE line preselects safe items. Nothing is ever removed.
    Q_INVOKABLE void askAI();
    // Explains the eleven categories in plain language (the idle view's question).
    Q_INVOKABLE void explainCategories();
    // The answer as shown: every DELETE line left out.
    static QString stripDeleteLines(const QString &answer);
    // Selects the safe items of the categories the first DELETE line names.
    void applyDeleteLine(const QString &answer);
    // The fixed system prompt and the user message of askAI().
    static QString aiSystemPrompt();
    QString aiUserMessage() const;
    // Each category as "name: description", one a line.
    QString categoryExplanationText() const;

    // The summary note of a finished clean. `freeBefore`/`freeAfter` are absent when
    // the home volume could not be read.
    static QString summaryNote(qint64 freed, int removed, int failed, std::optional<qint64> freeBefore,
                               std::optional<qint64> freeAfter);
    // The text of each category (eleven, declaration order): name and description.
    Q_INVOKABLE QVariantList categoryTable() const;

Q_SIGNALS:
    void stateChanged();
    void itemsChanged();
    void selectionChanged();
    void aiSelectedCategoriesChanged();
    void aiRecommendationChanged();
    void isLoadingAIChanged();
    void aiEnabledChanged();
    void lastCleanModeChanged();
    void cleanStatusChanged();
    void cleanNoteChanged();
    // A clean finished (after its statistics were recorded and its sound played).
    void cleanFinished();

private:
    void setState(State state, qint64 removedBytes = 0, int removedCount = 0, qint64 purgedBytes = 0,
                  int purgedCount = 0);
    void setItems(QList<ScanItem> items);
    void setCleanStatus(const LocalizedText &text);
    void setAiRecommendation(const std::optional<LocalizedText> &text);
    void setLoadingAI(bool loading);
    void setCleanNote(const std::optional<QList<LocalizedText>> &note);
    void setLastCleanMode(CleanMode mode);
    void regroup();
    // Counts the selection per group; `announce` refreshes the list's selection roles.
    void recountSelection(bool announce = true);
    bool startClean(CleanMode mode);
    void cleanStep(std::shared_ptr<SmartScanCleanRun> run);
    void finishClean(std::shared_ptr<SmartScanCleanRun> run, std::optional<qint64> freeAfter);
    void applyDemo(bool scanning);
    // Demo mode's clean: the selected samples leave the list; nothing is touched.
    void finishDemoClean();
    void scheduleVideoScene();

    Services m_services;
    State m_state = State::idle;
    qint64 m_removedBytes = 0;
    int m_removedCount = 0;
    qint64 m_purgedBytes = 0;
    int m_purgedCount = 0;
    QList<ScanItem> m_items;
    QSet<QString> m_selected;
    QStringList m_aiSelected;
    std::optional<LocalizedText> m_aiRecommendation;
    bool m_isLoadingAI = false;
    int m_aiGeneration = 0;
    AIRecommendation *m_explainer = nullptr;
    CleanMode m_lastCleanMode = CleanMode::trash;
    LocalizedText m_cleanStatus;
    std::optional<QList<LocalizedText>> m_cleanNote;
    QString m_groupLanguage; // the language the groups are sorted for

    QList<CategoryGroup> m_groups;
    QHash<QString, int> m_groupOfItem; // item id -> group index
    QList<qint64> m_groupTotals;
    QList<int> m_groupSelected;
    qint64 m_totalSize = 0;
    qint64 m_safeSize = 0;
    qint64 m_selectedSize = 0;
    qint64 m_selectedTrashSize = 0;
    int m_selectedTrashCount = 0;
    EmptyTrashConfirmation *m_emptyTrash = nullptr;
    std::unique_ptr<SmartScanListModel> m_list;
};
