#pragma once

#include "engine/DuplicateRecords.h"
#include "engine/ScanModels.h"
#include "modules/diskspace/duplicates/SimilarFileFinder.h"

class AIRecommendation;
namespace DuplicateRemoval {
struct Plan;
struct Outcome;
}

#include <QHash>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

// The Duplicates module: the exact-duplicate and similar-image results side by side,
// each with its scanning and has-scanned flag, the filtered and sorted lists the screen
// shows, the copy to keep in each group, and the removals (one file, or every extra copy
// of every group). Lives on the main thread; finders and removals run on worker threads.
//
// Only the newest scan of each kind applies its result, and only then does its flag
// clear. Only files that really left the disk leave the lists and count as freed.
class DuplicateFinderViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(QString mode READ modeRaw WRITE setModeRaw NOTIFY modeChanged)
    Q_PROPERTY(QString sort READ sortRaw WRITE setSortRaw NOTIFY sortChanged)
    Q_PROPERTY(QString typeFilter READ typeFilterRaw WRITE setTypeFilterRaw NOTIFY typeFilterChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(bool isScanningSimilar READ isScanningSimilar NOTIFY scanningChanged)
    Q_PROPERTY(bool hasScannedSimilar READ hasScannedSimilar NOTIFY hasScannedChanged)
    Q_PROPERTY(bool isRemoving READ isRemoving NOTIFY removingChanged)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY groupsChanged)
    Q_PROPERTY(int similarGroupCount READ similarGroupCount NOTIFY groupsChanged)
    Q_PROPERTY(QVariantList sortedGroups READ sortedGroupsForView NOTIFY groupsChanged)
    Q_PROPERTY(QVariantList sortedSimilarGroups READ sortedSimilarGroupsForView NOTIFY groupsChanged)
    Q_PROPERTY(qint64 wastedBytes READ wastedBytes NOTIFY groupsChanged)
    Q_PROPERTY(qint64 largestGroupWaste READ largestGroupWaste NOTIFY groupsChanged)
    Q_PROPERTY(QVariantMap pendingDelete READ pendingDeleteForView NOTIFY pendingDeleteChanged)
    Q_PROPERTY(bool pendingDeleteIsSimilar READ pendingDeleteIsSimilar NOTIFY pendingDeleteChanged)
    Q_PROPERTY(QString assistantSummary READ assistantSummary NOTIFY groupsChanged)
    Q_PROPERTY(QString attributionContext READ attributionContext NOTIFY groupsChanged)
    // What the last removal did: message, removed, bytes, failed, refused, canUndo,
    // problems; empty before the first removal and after a new scan.
    Q_PROPERTY(QVariantMap lastRemoval READ lastRemoval NOTIFY lastRemovalChanged)

public:
    enum class Mode { exact, similar };
    enum class SortOption { largestWaste, newest, oldest, name };

    static constexpr qint64 exactMinSize = 1'000'000;
    static constexpr qint64 exactMaxFiles = 3000;
    static constexpr qint64 similarMinSize = 20'000;
    static constexpr qint64 similarMaxFiles = 2000;
    static constexpr int summaryGroups = 40;
    static constexpr int attributionGroups = 30;

    // How the parts that reach outside are done; tests replace them. The finders and
    // the removals are blocking and run on worker threads.
    struct Services
    {
        std::function<QList<DuplicateGroup>(const QString &root)> findExact;
        std::function<QList<SimilarFileFinder::Group>(const QString &root)> findSimilar;
        // True when the file went to the Trash (under the given label).
        std::function<bool(const QString &path, const QString &label)> moveToTrash;
        // True when the file was overwritten and removed.
        std::function<bool(const QString &path)> shred;
        // Asks for folders and answers with the chosen ones (none: cancelled).
        std::function<void(QObject *context, std::function<void(const QStringList &)> answer)> chooseFolders;
    };

    // The sample groups demo mode shows (the program hands in demo data's builder).
    using DemoGroups = std::function<QList<DuplicateGroup>()>;

    explicit DuplicateFinderViewModel(QObject *parent = nullptr);
    DuplicateFinderViewModel(Services services, DemoGroups demoGroups, QObject *parent = nullptr);
    ~DuplicateFinderViewModel() override;

    // Registers the factory with the main window (called once at start-up).
    static void registerModule(DemoGroups demoGroups);
    // The finders, removals and folder chooser of the running program.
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

    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    bool isScanningSimilar() const { return m_isScanningSimilar; }
    bool hasScannedSimilar() const { return m_hasScannedSimilar; }
    bool isRemoving() const { return m_removalsRunning > 0; }
    bool demoMode() const;

    const QList<DuplicateGroup> &groups() const { return m_groups; }
    const QList<SimilarFileFinder::Group> &similarGroups() const { return m_similarGroups; }
    int groupCount() const { return int(m_groups.size()); }
    int similarGroupCount() const { return int(m_similarGroups.size()); }

    // Derived anew at every call.
    QList<DuplicateGroup> filteredGroups() const;
    QList<SimilarFileFinder::Group> filteredSimilarGroups() const;
    QList<DuplicateGroup> sortedGroups() const;
    QList<SimilarFileFinder::Group> sortedSimilarGroups() const;
    qint64 wastedBytes() const;
    qint64 largestGroupWaste() const;
    QString assistantSummary() const;
    // Which program made each group: the first groups with every member's path, paths
    // below the home folder written "~/…".
    QString attributionContext() const;

    // The lists as the cards show them: per group its id, sizeBytes, wastedBytes,
    // totalBytes, keeperID and files (id, path, name, sizeBytes, modified, isKeeper,
    // removable, pathIsText, sameFileAs). A member is not removable by itself when its
    // path has no exact text form (pathIsText false), or when another member is the
    // same file (sameFileAs: that member's path).
    QVariantList sortedGroupsForView() const;
    QVariantList sortedSimilarGroupsForView() const;

    const std::optional<DuplicateFile> &pendingDelete() const { return m_pendingDelete; }
    bool pendingDeleteIsSimilar() const { return m_pendingDeleteIsSimilar; }
    void setPendingDelete(const std::optional<DuplicateFile> &file, bool similar);
    QVariantMap pendingDeleteForView() const;

    // Scans the folder for identical files (demo mode: shows the samples again).
    Q_INVOKABLE void scan(const QString &root);
    // The home folder's exact scan.
    Q_INVOKABLE void scanHome();
    // Asks for folders, then scans them for identical files (never the samples).
    Q_INVOKABLE void chooseFoldersAndScan();
    // The exact scan of several folders, one after another, each group found within one
    // of them. Folders chosen twice, or inside another chosen one, are scanned once, as
    // the outer folder.
    void scanExact(const QStringList &roots);
    Q_INVOKABLE void scanSimilar(const QString &root);
    Q_INVOKABLE void scanSimilarHome();

    Q_INVOKABLE void setKeeper(const QString &groupID, const QString &fileID);
    Q_INVOKABLE void setSimilarKeeper(const QString &groupID, const QString &fileID);
    void setKeeper(const QString &groupID, const QUuid &fileID);
    void setSimilarKeeper(const QUuid &groupID, const QUuid &fileID);

    // The single delete: asking (the file of a card, when it is removable) and the
    // confirmation's answers.
    Q_INVOKABLE void requestDelete(const QString &fileID, bool similar);
    Q_INVOKABLE void cancelPendingDelete();
    Q_INVOKABLE void confirmPendingDelete(bool shred);
    // Moves every copy but the keeper of every group of both lists to the Trash. The
    // keeper is the chosen member, else the first identical copy, or the similar image
    // with the most pixels (then the larger file, then the older). The kept file under
    // another name, and a path without an exact text form, stay.
    Q_INVOKABLE void trashAllDuplicates();
    // The question before trashAllDuplicates(): how many copies of what size go, the
    // first names, what is kept and why.
    Q_INVOKABLE QVariantMap removeAllQuestion() const;
    QVariantMap lastRemoval() const { return m_lastRemoval; }

    // The mounted volumes for the location menu, asked anew at every call: maps with
    // "title" (the last path component, the whole path when that is empty) and "path".
    Q_INVOKABLE QVariantList volumeLocations() const;
    // Shows a row's file in the file manager.
    Q_INVOKABLE void reveal(const QString &path) const;
    // A new engine for the attribution panel, owned by `owner` (the panel), asking with
    // the panel's own system prompt.
    Q_INVOKABLE AIRecommendation *newAttributionEngine(QObject *owner) const;
    static QString attributionSystemPrompt();

    // The outermost of the given folders, each once, in the order given.
    static QStringList outermostFolders(const QStringList &folders);
    // A path as it may leave the machine: "~/…" below the home folder.
    static QString homeRelative(const QString &path);

Q_SIGNALS:
    void modeChanged();
    void sortChanged();
    void typeFilterChanged();
    void scanningChanged();
    void hasScannedChanged();
    void groupsChanged();
    void pendingDeleteChanged();
    void removingChanged();
    void lastRemovalChanged();
    // A removal is done and its outcome applied.
    void removalFinished(int removedItems, qint64 freedBytes);

private:
    void applyExact(quint64 generation, quint64 removalMark, QList<DuplicateGroup> groups);
    void applySimilar(quint64 generation, quint64 removalMark, QList<SimilarFileFinder::Group> groups);
    // Demo mode's removal: nothing happens, and the screen hears that nothing was removed.
    void finishDemoRemoval();
    void forgetLastRemoval();
    void startRemoval(DuplicateRemoval::Plan plan);
    void applyRemoval(const DuplicateRemoval::Outcome &outcome);

    Services m_services;
    DemoGroups m_demoGroups;
    Mode m_mode = Mode::exact;
    SortOption m_sort = SortOption::largestWaste;
    FileTypeFilter m_typeFilter = FileTypeFilter::all;
    QList<DuplicateGroup> m_groups;
    QList<SimilarFileFinder::Group> m_similarGroups;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    bool m_isScanningSimilar = false;
    bool m_hasScannedSimilar = false;
    std::optional<DuplicateFile> m_pendingDelete;
    bool m_pendingDeleteIsSimilar = false;
    quint64 m_exactGeneration = 0;
    quint64 m_similarGeneration = 0;
    // Paths removed by this view model, with the number of the removal that took them:
    // a scan that started before keeps them out of its result.
    QHash<QString, quint64> m_removedPaths;
    quint64 m_removalCount = 0;
    QVariantMap m_lastRemoval;
    int m_removalsRunning = 0;
};
