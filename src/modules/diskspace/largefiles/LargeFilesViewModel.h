#pragma once

#include "engine/ScanModels.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

class LargeFilesListModel;
class LargeFilesSortedModel;

// The Large & Old Files module: a search below one folder for big files, or for big or
// old ones; the results with the user's ticks, filtered and ordered for the screen; and
// the moves of one file or the ticked ones to the Trash. Lives on the main thread; the
// search and the moves run on worker threads.
//
// Only the newest search applies its result, and `isScanning` stays true until it has.
// A file leaves the list when its move succeeded, or when nothing is left at its path;
// a file that failed to move and merely cannot be seen stays. Only what moved counts as
// freed.
class LargeFilesViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(QString mode READ modeRaw WRITE setModeRaw NOTIFY modeChanged)
    Q_PROPERTY(QString sort READ sortRaw WRITE setSortRaw NOTIFY sortChanged)
    Q_PROPERTY(QString typeFilter READ typeFilterRaw WRITE setTypeFilterRaw NOTIFY typeFilterChanged)
    Q_PROPERTY(QString typeFilterTitle READ typeFilterTitle NOTIFY typeFilterChanged)
    Q_PROPERTY(LargeFilesListModel *results READ resultList CONSTANT)
    Q_PROPERTY(LargeFilesSortedModel *sortedResults READ sortedList CONSTANT)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY filteredChanged)
    Q_PROPERTY(qint64 filteredTotalBytes READ filteredTotalBytes NOTIFY filteredChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(bool isTrashing READ isTrashing NOTIFY isTrashingChanged)
    Q_PROPERTY(QStringList selectedFileIDs READ selectedFileIDList WRITE setSelectedFileIDList NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(QString assistantSummary READ assistantSummary NOTIFY resultsChanged)
    // What the last move did, with Undo (message, canUndo, …): a row's own button moves
    // its file without a question, and this line offers to take it back.
    Q_PROPERTY(QVariantMap lastRemoval READ lastRemoval NOTIFY lastRemovalChanged)

public:
    enum class Mode { largest, oldest };
    enum class SortOption { size, date, name };

    static constexpr qint64 largestMinimumBytes = 104'857'600; // 100 MiB
    static constexpr qint64 oldestMinimumBytes = 10'485'760;   // 10 MiB
    static constexpr int oldAgeDays = 180;
    static constexpr int resultLimit = 500;
    static constexpr int summaryFiles = 40;

    // How the parts that reach outside are done; tests replace them. `find` and
    // `moveToTrash` block and run on worker threads.
    struct Services
    {
        std::function<QList<FoundFile>(const QString &folder, qint64 minimumBytes,
                                       const std::optional<QDateTime> &modifiedBefore, int limit)>
            find;
        // True when the file went to the Trash (under the given label).
        std::function<bool(const QString &path, const QString &label)> moveToTrash;
        std::function<void(const QString &path)> reveal;
        // Asks for one folder and answers with it (none: cancelled).
        std::function<void(QObject *context, std::function<void(const QStringList &)> answer)> chooseFolder;
        // The location menu's volumes: maps with "title" and "path".
        std::function<QVariantList()> volumes;
    };

    explicit LargeFilesViewModel(QObject *parent = nullptr);
    LargeFilesViewModel(Services services, QObject *parent = nullptr);

    // Registers the factory with the main window (called once at start-up).
    static void registerModule();
    static Services defaultServices();

    static QString rawValue(Mode mode);
    static QString rawValue(SortOption sort);
    static std::optional<Mode> modeFromRaw(const QString &raw);
    static std::optional<SortOption> sortFromRaw(const QString &raw);

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString modeRaw() const { return rawValue(m_mode); }
    void setModeRaw(const QString &raw);
    SortOption sort() const { return m_sort; }
    void setSort(SortOption sort);
    QString sortRaw() const { return rawValue(m_sort); }
    void setSortRaw(const QString &raw);
    FileTypeFilter typeFilter() const { return m_typeFilter; }
    void setTypeFilter(FileTypeFilter filter);
    QString typeFilterRaw() const { return m_typeFilter.rawValue(); }
    void setTypeFilterRaw(const QString &raw);
    QString typeFilterTitle() const { return m_typeFilter.title(); }

    LargeFilesListModel *resultList() const { return m_results; }
    LargeFilesSortedModel *sortedList() const { return m_sorted; }
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    bool isTrashing() const { return !m_moving.isEmpty(); }

    // What the last applied search found, in its order, minus what left since.
    const QList<FoundFile> &results() const;
    int resultCount() const;
    // Derived anew at every call.
    QList<FoundFile> filteredResults() const;
    QList<FoundFile> sortedResults() const;
    qint64 filteredTotalBytes() const;
    int filteredCount() const { return int(filteredResults().size()); }
    QList<FoundFile> junkLikeResults() const;
    QString assistantSummary() const;

    const QSet<QUuid> &selectedFileIDs() const;
    void setSelectedFileIDs(const QSet<QUuid> &ids);
    QStringList selectedFileIDList() const;
    void setSelectedFileIDList(const QStringList &ids);
    int selectedCount() const { return int(selectedFileIDs().size()); }

    // Whether nothing at all is left at the path. A file that cannot be seen (its folder
    // became unreadable, a link on the way loops) is not gone.
    static bool isGone(const QString &path);

    // The search's parameters for a mode, as of `now` (local time).
    static qint64 minimumBytes(Mode mode);
    static std::optional<QDateTime> cutoff(Mode mode, const QDateTime &now);

    // Starts a search below the folder for the current mode and returns at once.
    Q_INVOKABLE void scan(const QString &folder);
    Q_INVOKABLE void scanHome();
    // Asks for one folder, then searches it; a dismissed dialog starts nothing.
    Q_INVOKABLE void chooseFolderAndScan();

    Q_INVOKABLE void toggleSelection(const QString &fileID);
    // Ticks exactly the files the type filter lets through.
    Q_INVOKABLE void selectAll();
    // Moves one file to the Trash; its tick stays. No statistics.
    Q_INVOKABLE void trash(const QString &fileID);
    // Moves every ticked file, hidden by the filter or not, and records what moved.
    Q_INVOKABLE void trashSelected();
    // The question before the ticked files go (title, body, count, bytes…: see
    // RemovalQuestion::forView); what they free on disk, each file once.
    Q_INVOKABLE QVariantMap selectionQuestion() const;

    // The type filter menu's items in order: maps with "title" and "value" (the raw value).
    Q_INVOKABLE QVariantList typeFilterItems() const;
    // The mounted volumes for the Volumes menu, asked anew at every call.
    Q_INVOKABLE QVariantList volumeLocations() const;
    Q_INVOKABLE void reveal(const QString &path) const;

Q_SIGNALS:
    void modeChanged();
    void sortChanged();
    void typeFilterChanged();
    void resultsChanged();
    void filteredChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void isTrashingChanged();
    void selectionChanged();
    // A batch of moves is done and applied: how many files moved and their bytes.
    void trashFinished(int movedItems, qint64 freedBytes);
    void lastRemovalChanged();

private:
    struct MoveOutcome;
    void applyRules();
    void startMoves(const QList<FoundFile> &files, bool selection);
    void applyMoves(const QList<MoveOutcome> &outcomes, bool selection, const QString &label,
                    const QVariantMap &summary);
    QVariantMap m_lastRemoval;

public:
    QVariantMap lastRemoval() const { return m_lastRemoval; }

private:

    Services m_services;
    LargeFilesListModel *m_results;
    LargeFilesSortedModel *m_sorted;
    Mode m_mode = Mode::largest;
    SortOption m_sort = SortOption::size;
    FileTypeFilter m_typeFilter = FileTypeFilter::all;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    // Paths whose move runs now.
    QSet<QString> m_moving;
    // Paths that left by a move, with the number of the batch that took them: a search
    // that started before keeps them out of its result.
    QHash<QString, quint64> m_removedPaths;
    quint64 m_batchCount = 0;
};
