#pragma once

#include "modules/folders/FolderScan.h"
#include "settings/LocalizedText.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class FolderCleanerViewModel;

// The findings as one flat list for the screen: per category with items, a section row
// and then its items. Selection changes refresh only the rows' selection role; the rows
// are rebuilt when the items change.
class FolderCleanListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Clean Folders view model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "section" or "item"
        CategoryRole,                // raw value
        TitleRole,                   // the category's title
        SymbolRole,                  // the category's symbol
        ItemCountRole,               // items of the section
        SectionBytesRole,            // sum of the section's sizes
        ItemIdRole,
        NameRole,
        PathRole,
        SizeBytesRole,
        ModifiedRole,   // a date, invalid when none
        DiskImageRole,  // the file is a disk image (".dmg")
        SelectedRole,
        FirstInSectionRole,
        LastInSectionRole,
    };

    explicit FolderCleanListModel(FolderCleanerViewModel *vm);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void rebuild();
    void selectionChanged();

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        int group;
        int item; // -1: the section row
    };

    FolderCleanerViewModel *m_vm;
    QList<Row> m_rows;
};

// Everything the Clean Folders screen shows: the files of the last scan, the user's
// selection, a running scan's progress and the last message. Scans run on a worker
// thread; each carries its own cancellation object, and a result or progress report of
// a scan that is no longer the current one is dropped.
//
// Files are moved to the Trash on the main thread, each checked right before: it must
// not be protected and must still be the regular file that was listed (not a link put
// in its place). These moves are not recorded for undo; the statistics count them.
class FolderCleanerViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")

    Q_PROPERTY(bool isScanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(int examined READ examined NOTIFY progressChanged)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY progressChanged)
    Q_PROPERTY(QString message READ messageText NOTIFY messageChanged)
    Q_PROPERTY(bool hasMessage READ hasMessage NOTIFY messageChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    Q_PROPERTY(qint64 totalSize READ totalSize NOTIFY itemsChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(qint64 selectedSize READ selectedSize NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList zelvieItems READ zelvieItems NOTIFY itemsChanged)
    Q_PROPERTY(bool demoMode READ demoMode NOTIFY foldersChanged)
    Q_PROPERTY(QVariantList folders READ foldersForView NOTIFY foldersChanged)
    Q_PROPERTY(FolderCleanListModel *list READ list CONSTANT)

public:
    using Walk = std::function<QList<FolderCleanItem>(const QList<GrantedFolder> &,
                                                      const std::function<void(int, const QString &)> &,
                                                      const FolderCleanCancellation *)>;

    // What demo mode shows instead of the granted folders and their findings. The
    // program hands in demo data's builders; without them demo mode shows nothing.
    struct Demo
    {
        std::function<QList<FolderCleanItem>()> items;
        std::function<QList<GrantedFolder>()> folders;
    };

    explicit FolderCleanerViewModel(QObject *parent = nullptr);
    // Tests: a walk of their own instead of scanFolders().
    FolderCleanerViewModel(Walk walk, QObject *parent = nullptr);
    FolderCleanerViewModel(Walk walk, Demo demo, QObject *parent = nullptr);
    ~FolderCleanerViewModel() override;

    // Registers the factory with the main window (called once at start-up); the demo
    // builders go into every view model it makes.
    static void registerModule(Demo demo);

    const QList<FolderCleanItem> &items() const { return m_items; }
    const QSet<QString> &selectedIDs() const { return m_selected; }
    void setSelectedIDs(const QSet<QString> &ids);
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    int examined() const { return m_examined; }
    QString currentPath() const { return m_currentPath; }
    // The last message in the language in use (it is kept as key and arguments, so it
    // follows a change of language made after it was set).
    std::optional<QString> message() const;
    QString messageText() const { return message().value_or(QString()); }
    bool hasMessage() const { return m_message.has_value(); }
    int itemCount() const { return int(m_items.size()); }
    qint64 totalSize() const;
    int selectedCount() const { return int(m_selected.size()); }
    qint64 selectedSize() const;
    // Per category with items, in category order: the category and its items.
    using Group = std::pair<CleanCategory, QList<FolderCleanItem>>;
    const QList<Group> &groups() const { return m_groups; }
    QVariantList zelvieItems() const;
    FolderCleanListModel *list() const { return m_list.get(); }

    // "demo.mode", read now.
    bool demoMode() const;
    // The folders the screen shows, scans and trashes from: the samples in demo mode,
    // otherwise the granted-folder store's list. In the screen's list a granted folder
    // that is protected (granted before such folders were refused) is marked
    // "isProtected": the scan lists nothing from inside it.
    QList<GrantedFolder> shownFolders() const;
    QVariantList foldersForView() const;

    void scan(const QList<GrantedFolder> &folders);
    void trashSelected(const QList<GrantedFolder> &folders);
    void toggle(const FolderCleanItem &item);

    // The screen's operations, on the folders it shows.
    Q_INVOKABLE void scan() { scan(shownFolders()); }
    Q_INVOKABLE void trashSelected() { trashSelected(shownFolders()); }
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void toggleItem(const QString &id);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll() { setSelectedIDs({}); }
    // Opens the folder chooser (several folders at once) at a starting folder (none:
    // the chooser's own choice) and grants each folder chosen.
    Q_INVOKABLE void grantAccess(const QString &startingFolder);
    // The same, starting where the desktop mounts this user's drives.
    Q_INVOKABLE void grantDrive();
    // The same, starting at the folder of that name in the home folder; only for a
    // folder a scan may look into (a protected one sets the message instead).
    Q_INVOKABLE void grantHomeFolder(const QString &name);
    // Whether the screen offers a grant row for the folder of that name in the home
    // folder: not for a protected one (Desktop, Documents…), whose files are never
    // listed or moved.
    Q_INVOKABLE static bool offersHomeFolder(const QString &name);
    // Grants each chosen folder in order; one that cannot be kept, or a protected one
    // (nothing inside it would ever be listed), sets the message and is not granted.
    void grantChosen(const QStringList &paths);
    // Where the desktop mounts this user's drives: /run/media/<user> or /media/<user>,
    // whichever exists; empty when neither does.
    static QString drivesFolder();

Q_SIGNALS:
    void scanningChanged();
    void hasScannedChanged();
    void progressChanged();
    void messageChanged();
    void itemsChanged();
    void selectionChanged();
    void foldersChanged();

private:
    void applyDemo();
    void setItems(QList<FolderCleanItem> items);
    void setScanning(bool scanning);
    void setMessage(const std::optional<LocalizedText> &message);
    void setProgress(int examined, const QString &path);
    // Whether the file at the item's path is still the regular file that was listed.
    static bool stillListedFile(const FolderCleanItem &item);

    Walk m_walk;
    Demo m_demo;
    QList<FolderCleanItem> m_items;
    QList<Group> m_groups; // built once per change of the items
    QSet<QString> m_selected;
    bool m_isScanning = false;
    bool m_hasScanned = false;
    int m_examined = 0;
    QString m_currentPath;
    std::optional<LocalizedText> m_message;
    // The running scan's cancellation object; also the token its reports are matched by.
    std::shared_ptr<FolderCleanCancellation> m_cancellation;
    std::unique_ptr<FolderCleanListModel> m_list;
};
