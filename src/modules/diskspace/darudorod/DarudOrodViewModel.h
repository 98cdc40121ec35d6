#pragma once

#include "engine/FileScanner.h"
#include "engine/RemovalService.h"
#include "engine/ScanModels.h"
#include "settings/LocalizedText.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>
#include <mutex>

#include <sys/stat.h>

// Darud Orod: how much disk space each child of the folders in scope takes, one level
// at a time. The top level mixes the children of every root; opening a folder entry
// drills down (a breadcrumb per level), and every folder measured since the last scan
// is kept, so moving up and down the tree measures nothing twice.
//
// Lives on the main thread. Listing and measuring run on worker threads and publish
// back here; a scan or folder reload that a newer one has overtaken publishes nothing.
class DarudOrodViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY entriesChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY entriesChanged)
    Q_PROPERTY(QList<QUrl> roots READ roots WRITE setRoots NOTIFY rootsChanged)
    Q_PROPERTY(QVariantList breadcrumbs READ breadcrumbItems NOTIFY breadcrumbsChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isLoadingChildren READ isLoadingChildren NOTIFY isLoadingChildrenChanged)
    Q_PROPERTY(QString assistantSummary READ assistantSummary NOTIFY entriesChanged)
    Q_PROPERTY(QString rootTitle READ rootTitle NOTIFY textsChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY textsChanged)
    Q_PROPERTY(QVariantList legendCategories READ legendItems NOTIFY textsChanged)
    Q_PROPERTY(QString scanPhase READ scanPhase NOTIFY stateChanged)
    Q_PROPERTY(QString scanTitle READ scanTitle NOTIFY textsChanged)
    Q_PROPERTY(QString scanCaption READ scanCaption NOTIFY textsChanged)
    // Why the last move to the Trash did not happen (a protected location, or the move
    // failed); empty otherwise. The next move or dismissNotice() clears it.
    Q_PROPERTY(QString trashNotice READ trashNotice NOTIFY trashNoticeChanged)
    // What the last move to the Trash did, with Undo (RemovalService::forView).
    Q_PROPERTY(QVariantMap lastRemoval READ lastRemoval NOTIFY lastRemovalChanged)
    // What the screen says of a level without entries: empty, cannot be read (with the
    // size that is known), holds only symbolic links, or is gone. "" while entries show.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY emptyTextChanged)

public:
    enum class State { idle, scanning, ready };

    // Lists and measures the children of one folder, off the main thread; the folder comes
    // as its key (keyOf(): its path, or the key of its bytes). Tests put in a scripted one.
    using Lister = std::function<QFuture<QList<DiskEntry>>(const QString &folder)>;

    // What demo mode shows instead of measuring: the sample home folder and the sample
    // entries of a level. The program hands in demo data's; without it demo mode shows
    // an empty level.
    struct Demo
    {
        QUrl home;
        std::function<QList<DiskEntry>(int level)> entries;
    };

    // Why a folder gave no entries, read from the folder itself.
    struct FolderNote
    {
        enum class Kind : std::uint8_t { empty, unreadable, onlyLinks, gone };
        Kind kind = Kind::empty;
        // The folder's own blocks: all that can be measured of a folder that cannot be read.
        qint64 knownBytes = 0;
        // The symbolic links it holds (never followed).
        int links = 0;
    };

    // The "video-space" scene's two steps, in milliseconds after creation.
    static constexpr int demoFirstLevelMs = 2500;
    static constexpr int demoSecondLevelMs = 7000;

    explicit DarudOrodViewModel(QObject *parent = nullptr);
    explicit DarudOrodViewModel(Lister lister, QObject *parent = nullptr);
    DarudOrodViewModel(Lister lister, Demo demo, QObject *parent = nullptr);
    ~DarudOrodViewModel() override;

    // Registers the factory with the main window (called once at start-up); the demo
    // data goes into every view model it makes.
    static void registerModule(Demo demo);

    // Blocking: what a folder that lists no entries holds, by its bytes. The view model
    // reads it on a worker thread whenever a level without entries is shown.
    static FolderNote describeFolder(const QByteArray &nativeFolder);
    QString emptyText() const;
    QString emptySymbol() const;

    State state() const { return m_state; }
    QString stateName() const;
    const QList<DiskEntry> &entries() const { return m_entries; }
    int entryCount() const { return int(m_entries.size()); }
    qint64 totalBytes() const;
    const QList<QUrl> &roots() const { return m_roots; }
    void setRoots(const QList<QUrl> &roots);
    const QList<DiskEntry> &breadcrumbs() const { return m_breadcrumbs; }
    void setBreadcrumbs(const QList<DiskEntry> &breadcrumbs);
    QVariantList breadcrumbItems() const;
    QString errorMessage() const { return m_errorMessage; }
    bool isLoadingChildren() const { return m_isLoadingChildren; }
    // The folder on screen: the last breadcrumb's, else the first root; empty without roots.
    QUrl currentFolderURL() const;
    // The same as the key its level is listed and cached by (keyOf()).
    QString currentFolderKey() const;
    // What an entry's level is listed and cached by: its id (its path, or the key of the
    // path's bytes when the path has no exact text form, FileSystem::pathKey).
    static QString keyOf(const DiskEntry &entry);
    // The cached children of a measured folder, by its path; nothing when not measured.
    std::optional<QList<DiskEntry>> cached(const QString &path) const;
    bool isCached(const QString &path) const { return m_cache.contains(path); }

    // One line per entry (the first 50), "name — size"; empty without entries.
    QString assistantSummary() const;
    QString rootTitle() const;
    QString currentTitle() const;
    // The categories present among all entries, in declaration order, at most seven.
    QList<int> legendCategoryValues() const;
    QVariantList legendItems() const;
    QString scanPhase() const;
    QString scanTitle() const;
    QString scanCaption() const;

    // The screen's search: the entries, in order, whose name or extension holds the
    // trimmed query (case ignored); all of them for a query of spaces.
    QList<DiskEntry> visibleEntries(const QString &query) const;
    static bool matches(const DiskEntry &entry, const QString &trimmedQuery);
    // The breadcrumb bar's summary: the match count while searching, else the level's
    // size and item count; and the message when nothing matches.
    QString summaryText(const QString &query) const;
    QString noMatchText(const QString &query) const;

    Q_INVOKABLE void scan();
    void scanFolder(const QUrl &folder);
    Q_INVOKABLE void scanFolderPath(const QString &path) { scanFolder(QUrl::fromLocalFile(path)); }
    Q_INVOKABLE void scanHome();
    // The folder chooser's answer: these folders become the roots, measured afresh.
    Q_INVOKABLE void scanFolders(const QList<QUrl> &folders);
    // "Choose Folders…": the desktop's chooser, several folders, confirmed with "Scan".
    // Folders chosen: scanFolders() and foldersChosen(); dismissed: nothing changes.
    Q_INVOKABLE void chooseFolders();
    Q_INVOKABLE void refresh();
    // The scan button: the level on screen again, or the home folder before any scope.
    Q_INVOKABLE void scanAction();
    Q_INVOKABLE void goToTop();
    Q_INVOKABLE void goToBreadcrumb(int index);
    void open(const DiskEntry &entry);
    Q_INVOKABLE void openEntry(const QVariantMap &entry);

    // The mounted volumes offered besides the home folder.
    static QList<QUrl> otherVolumes();
    // The same as {path, title} for the scope menu, read each time it opens.
    Q_INVOKABLE QVariantList volumeItems() const;

    // The context menus' actions. The move runs on a worker thread through the Trash
    // with undo, under the module's name; protected locations are refused, and a refused
    // or failed move says so in trashNotice, a move that worked in lastRemoval. What left
    // the disk leaves the map at once, and the folders above it shrink by its size.
    // Both take an entry's id: an item whose name is not valid text is never moved (the
    // Trash acts by text), and is revealed by the nearest folder above it with a text form.
    Q_INVOKABLE void reveal(const QString &path);
    Q_INVOKABLE void moveToTrash(const QString &path);
    // In the language in use, also after a change of language.
    QString trashNotice() const { return m_trashNotice.text(); }
    QVariantMap lastRemoval() const { return m_lastRemoval; }
    Q_INVOKABLE void dismissNotice() { setTrashNotice({}); }

    bool demoMode() const;

    // The files met by the measuring of one level: a file hard-linked in several places
    // counts at the first place measured.
    using LinkedFiles = FileScanner::LinkedFiles;

    // The children of one folder, measured: blocking, worker threads only. Hidden
    // entries are listed like any other, and so is a name that is not valid text (file
    // names are bytes): it shows replacement characters, its id keeps the bytes, and it
    // is measured and opened by them. Links and children that cannot be read are left
    // out. Each child measures what the disk holds for it as the disk-usage tool
    // counts it (see diskUsage()), so a level adds up to that tool's figure for its
    // folder, less the protected locations and the folder's own blocks. Largest first.
    // A folder that cannot be listed gives none.
    // The folder is given by its key (keyOf()) or by its bytes.
    static QList<DiskEntry> children(const QString &folder);
    static QList<DiskEntry> children(const QByteArray &nativeFolder);
    // The entry of one child, or nothing when it is a link or cannot be read.
    static std::optional<DiskEntry> makeEntry(const QString &path);
    static std::optional<DiskEntry> makeEntry(const QString &path, LinkedFiles &linked);
    static std::optional<DiskEntry> makeEntry(const QByteArray &nativePath, LinkedFiles &linked);
    // An entry for the item at these bytes, not measured: id, url (as shown), name.
    static DiskEntry entryAt(const QByteArray &nativePath, bool isDirectory);
    // The allocated bytes of an item whose status is `st`: its own blocks and, for a
    // folder, those of every entry below it (hidden ones, package contents, folders and
    // links included), each hard-linked file once. Protected locations count nothing.
    static qint64 diskUsage(const QString &path, const struct stat &st, LinkedFiles &linked);
    static qint64 diskUsage(const QByteArray &nativePath, const struct stat &st, LinkedFiles &linked);
    static void sortBySize(QList<DiskEntry> &entries);

    // An entry as the screen draws it: id, path, name, isDirectory, sizeBytes,
    // sizeText, category, color, help.
    static QVariantMap entryItem(const DiskEntry &entry);
    static DiskEntry entryFromItem(const QVariantMap &item);

Q_SIGNALS:
    void stateChanged();
    void entriesChanged();
    void rootsChanged();
    void breadcrumbsChanged();
    void errorMessageChanged();
    void isLoadingChildrenChanged();
    // The titles, the legend and the scan button's texts: after a change of the roots,
    // the breadcrumbs, the level, the state or the language.
    void textsChanged();
    // The user confirmed the folder chooser with at least one folder.
    void foldersChosen();
    void trashNoticeChanged();
    void lastRemovalChanged();
    void emptyTextChanged();
    // A move to the Trash has ended (moved or not); tests wait for it.
    void trashMoveFinished(bool moved);

private:
    void setState(State state);
    void setEntries(QList<DiskEntry> entries);
    void setLoadingChildren(bool loading);
    void setTrashNotice(const LocalizedText &text);
    void finishMove(const RemovalService::Result &result, const QString &name);
    // Takes an item that left the disk out of every level known, and shrinks the
    // folders above it by its size.
    void forgetEntry(const QString &path);
    void clearError();
    void showFolder(const DiskEntry &entry);
    void loadChildren(const QString &folder);
    void reloadFolder(const QString &folder);
    void measureRoots(quint64 generation, QList<QUrl> roots, int index, QList<DiskEntry> gathered);
    void scheduleDemoScene();
    // After a level is published: when it has no entries, reads why.
    void describeIfEmpty();
    QList<DiskEntry> demoEntries(int level) const;

    Lister m_lister;
    State m_state = State::idle;
    QList<DiskEntry> m_entries;
    QList<QUrl> m_roots;
    QList<DiskEntry> m_breadcrumbs;
    QString m_errorMessage;
    LocalizedText m_trashNotice;
    QVariantMap m_lastRemoval;
    bool m_isLoadingChildren = false;
    QHash<QString, QList<DiskEntry>> m_cache;
    // Scans and folder reloads: only the newest publishes.
    quint64 m_generation = 0;
    // Bumped when a scan empties the cache: a drill-down started before it is not cached.
    quint64 m_cacheEpoch = 0;
    Demo m_demo;
    // The note of the empty level on show, and the folder it was read for.
    std::optional<FolderNote> m_note;
    QString m_noteFolder;
};
