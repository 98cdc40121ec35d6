/*
 * Scans the granted folders on a worker thread, keeps the files found by category together with
 * the set of selected ids, and moves the selected files to the Trash. The list model stores only
 * positions and reads the items back from the view model, so setItems rebuilds it whenever the
 * groups change. A scan is known by its cancellation token: progress and results are queued to the
 * main thread and count only while that token is the current one. In demo mode samples take the
 * place of folders and results, and trashing does nothing.
 */
#include "modules/folders/FolderCleanerViewModel.h"

#include "engine/ProgressTracker.h"
#include "engine/RemovalPlan.h"
#include "engine/RemovalService.h"
#include "engine/ProtectedPaths.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/FolderChooser.h"
#include "platform/TrashBin.h"
#include "platform/UserDefaults.h"
#include "settings/ByteCount.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// Zero can occur after a successful move, for instance when another name of the file stays and no
// blocks are freed.
QVariant sizeArgument(qint64 bytes)
{
    return bytes == 0 ? QVariant(QStringLiteral("0 KB")) : LocalizedText::bytesArgument(bytes);
}

} // namespace

// ---------------------------------------------------------------------------------
// The list the screen shows

FolderCleanListModel::FolderCleanListModel(FolderCleanerViewModel *vm)
    : m_vm(vm)
{
}

int FolderCleanListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> FolderCleanListModel::roleNames() const
{
    // QML delegates bind to these names. Roles that describe a single file return nothing on
    // section rows.
    return {
        {KindRole, "kind"},
        {CategoryRole, "category"},
        {TitleRole, "title"},
        {SymbolRole, "symbol"},
        {ItemCountRole, "itemCount"},
        {SectionBytesRole, "sectionBytes"},
        {ItemIdRole, "itemId"},
        {NameRole, "name"},
        {PathRole, "path"},
        {SizeBytesRole, "sizeBytes"},
        {ModifiedRole, "modified"},
        {DiskImageRole, "isDiskImage"},
        {SelectedRole, "selected"},
        {FirstInSectionRole, "firstInSection"},
        {LastInSectionRole, "lastInSection"},
    };
}

QVariant FolderCleanListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A row is a pair of positions, group and item, with item -1 for the section header. The
    // positions are valid only for the groups the last rebuild saw.
    const Row row = m_rows.at(index.row());
    const auto &groups = m_vm->groups();
    if (row.group < 0 || row.group >= groups.size())
        return {};
    const auto &group = groups.at(row.group);
    const bool section = row.item < 0;
    switch (role) {
    case KindRole: return section ? QStringLiteral("section") : QStringLiteral("item");
    case CategoryRole: return CleanCategories::rawValue(group.first);
    case TitleRole: return CleanCategories::title(group.first);
    case SymbolRole: return CleanCategories::symbol(group.first);
    case ItemCountRole: return int(group.second.size());
    // Summed on each read, and only for headers; a file row gets 0.
    case SectionBytesRole: {
        qint64 total = 0;
        if (section) {
            for (const FolderCleanItem &item : group.second)
                total += item.size;
        }
        return total;
    }
    default: break;
    }
    if (section)
        return {};
    const FolderCleanItem &item = group.second.at(row.item);
    switch (role) {
    case ItemIdRole: return item.id;
    case NameRole: return item.name;
    case PathRole: return item.path();
    case SizeBytesRole: return item.size;
    case ModifiedRole: return item.modified;
    // section returns the whole name when there is no dot, so the second test is needed:
    // "Setup.DMG" is a disk image, a file named just "dmg" is not.
    case DiskImageRole: return item.name.section(QLatin1Char('.'), -1).toLower() == QLatin1String("dmg")
                               && item.name.contains(QLatin1Char('.'));
    case SelectedRole: return m_vm->selectedIDs().contains(item.id);
    case FirstInSectionRole: return row.item == 0;
    case LastInSectionRole: return row.item == group.second.size() - 1;
    default: return {};
    }
}

void FolderCleanListModel::rebuild()
{
    const int before = int(m_rows.size());
    beginResetModel();
    m_rows.clear();
    const auto &groups = m_vm->groups();
    for (int g = 0; g < groups.size(); ++g) {
        // Each header comes directly before its files. Two groups with 2 and 1 files give (0,-1),
        // (0,0), (0,1), (1,-1), (1,0): five rows.
        m_rows.append(Row{g, -1});
        for (int i = 0; i < groups.at(g).second.size(); ++i)
            m_rows.append(Row{g, i});
    }
    endResetModel();
    if (before != m_rows.size())
        Q_EMIT countChanged();
}

void FolderCleanListModel::selectionChanged()
{
    // An empty list has no first or last index to report.
    if (m_rows.isEmpty())
        return;
    // Covers all rows, since the selection may have changed anywhere, but names only the one role
    // so that views need not read the others again.
    Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

// ---------------------------------------------------------------------------------
// The view model

FolderCleanerViewModel::FolderCleanerViewModel(QObject *parent)
    : FolderCleanerViewModel(Walk{}, parent)
{
}

FolderCleanerViewModel::FolderCleanerViewModel(Walk walk, QObject *parent)
    : FolderCleanerViewModel(std::move(walk), Demo{}, parent)
{
}

// The other constructors end up here. The list model receives `this` before construction is
// complete and may only store the pointer at that point.
FolderCleanerViewModel::FolderCleanerViewModel(Walk walk, Demo demo, QObject *parent)
    : QObject(parent)
    , m_walk(std::move(walk))
    , m_demo(std::move(demo))
    , m_list(std::make_unique<FolderCleanListModel>(this))
{
    // An empty Walk, as the shorter constructors and the registered factory pass, means the real
    // scan of the disk.
    if (!m_walk)
        m_walk = [](const QList<GrantedFolder> &folders, const std::function<void(int, const QString &)> &progress,
                    const FolderCleanCancellation *cancellation) { return scanFolders(folders, progress, cancellation); };
    connect(&FolderAccessStore::shared(), &FolderAccessStore::foldersChanged, this,
            &FolderCleanerViewModel::foldersChanged);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        // What shownFolders returns depends on demo mode, so a switch of the mode changes the
        // folders too. An empty key names no particular setting and is treated as a possible
        // switch.
        if (key.isEmpty() || key == DemoMode::modeKey)
            Q_EMIT foldersChanged();
    });
    // The message is rendered when read: a change of language shows it in the new one.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (m_message)
            Q_EMIT messageChanged();
    });
    // Demo mode starts with its results in place, without a call to scan.
    if (demoMode())
        applyDemo();
}

FolderCleanerViewModel::~FolderCleanerViewModel()
{
    // A walk still running stops at its next check; its result finds no one.
    if (m_cancellation)
        m_cancellation->cancel();
}

void FolderCleanerViewModel::registerModule(Demo demo)
{
    // The factory holds its own copy of demo, since it is called long after this function has
    // returned.
    ViewModelRegistry::registerFactory(Module::folderCleaner, [demo](QObject *parent) -> QObject * {
        return new FolderCleanerViewModel(Walk{}, demo, parent);
    });
}

bool FolderCleanerViewModel::demoMode() const
{
    return DemoMode::isOn();
}

QList<GrantedFolder> FolderCleanerViewModel::shownFolders() const
{
    if (demoMode())
        return m_demo.folders ? m_demo.folders() : QList<GrantedFolder>();
    return FolderAccessStore::shared().folders();
}

QVariantList FolderCleanerViewModel::foldersForView() const
{
    QVariantList out;
    const bool demo = demoMode();
    for (const GrantedFolder &folder : shownFolders()) {
        QVariantMap map = folder.toMap();
        // The Downloads entry and demo samples are never marked as protected; a granted folder is
        // judged anew at each read.
        map.insert(QStringLiteral("isProtected"),
                   !demo && !folder.isBuiltInDownloads && isProtectedPath(folder.path()));
        out.append(map);
    }
    return out;
}

// Adds up the listed file sizes. The space a clean really frees can be smaller, see trashSelected.
qint64 FolderCleanerViewModel::totalSize() const
{
    qint64 total = 0;
    for (const FolderCleanItem &item : m_items)
        total += item.size;
    return total;
}

qint64 FolderCleanerViewModel::selectedSize() const
{
    qint64 total = 0;
    for (const FolderCleanItem &item : m_items) {
        // Ids without a matching item add nothing, so a leftover id in the selection cannot
        // inflate the sum.
        if (m_selected.contains(item.id))
            total += item.size;
    }
    return total;
}


QVariantList FolderCleanerViewModel::zelvieItems() const
{
    QVariantList out;
    out.reserve(m_items.size());
    for (const FolderCleanItem &item : m_items) {
        out.append(QVariantMap{{QStringLiteral("name"), item.name},
                               {QStringLiteral("sizeBytes"), item.size},
                               {QStringLiteral("kind"), QStringLiteral("file")},
                               {QStringLiteral("category"), CleanCategories::rawValue(item.category)},
                               {QStringLiteral("path"), item.path()}});
    }
    return out;
}

void FolderCleanerViewModel::setItems(QList<FolderCleanItem> items)
{
    m_items = std::move(items);
    m_groups.clear();
    // Groups follow the fixed order of the categories, files keep their order within a group, and
    // a category without files gets no header.
    for (CleanCategory category : CleanCategories::all) {
        QList<FolderCleanItem> members;
        for (const FolderCleanItem &item : std::as_const(m_items)) {
            if (item.category == category)
                members.append(item);
        }
        if (!members.isEmpty())
            m_groups.append({category, members});
    }
    // The rows must match the new groups before itemsChanged tells others to read them.
    m_list->rebuild();
    Q_EMIT itemsChanged();
}

void FolderCleanerViewModel::setSelectedIDs(const QSet<QString> &ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    // The rows are told before the general signal goes out. Nothing is sent when the set is
    // unchanged, so callers may set it freely.
    m_list->selectionChanged();
    Q_EMIT selectionChanged();
}

void FolderCleanerViewModel::setScanning(bool scanning)
{
    if (scanning == m_isScanning)
        return;
    m_isScanning = scanning;
    Q_EMIT scanningChanged();
}

std::optional<QString> FolderCleanerViewModel::message() const
{
    if (!m_message)
        return std::nullopt;
    return m_message->text();
}

void FolderCleanerViewModel::setMessage(const std::optional<LocalizedText> &message)
{
    if (message == m_message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
}

void FolderCleanerViewModel::setProgress(int examined, const QString &path)
{
    if (examined == m_examined && path == m_currentPath)
        return;
    m_examined = examined;
    m_currentPath = path;
    Q_EMIT progressChanged();
}

void FolderCleanerViewModel::applyDemo()
{
    QList<FolderCleanItem> items = m_demo.items ? m_demo.items() : QList<FolderCleanItem>();
    QSet<QString> ids;
    // Ids and count are taken first, because the move into setItems empties this list. Everything
    // found starts out selected.
    for (const FolderCleanItem &item : items)
        ids.insert(item.id);
    const int count = int(items.size());
    setItems(std::move(items));
    setSelectedIDs(ids);
    if (m_examined != count) {
        m_examined = count;
        Q_EMIT progressChanged();
    }
    if (!m_hasScanned) {
        m_hasScanned = true;
        Q_EMIT hasScannedChanged();
    }
}

void FolderCleanerViewModel::scan(const QList<GrantedFolder> &folders)
{
    // Tested before m_isScanning, so demo mode answers with samples even while a real walk is
    // still running.
    if (demoMode()) {
        applyDemo();
        return;
    }
    if (m_isScanning)
        return;
    // Shared ownership: the worker can go on asking the token after a cancel, or after the view
    // model is gone.
    auto token = std::make_shared<FolderCleanCancellation>();
    m_cancellation = token;
    setScanning(true);
    setProgress(0, QString());
    setMessage(std::nullopt);
    // Results of the previous scan go at once, so they cannot be selected or trashed while the
    // walk runs.
    setItems({});
    setSelectedIDs({});

    // The worker only carries this pointer along. It is tested and used in the queued calls, on
    // the main thread, and those use the application object as context because the view model may
    // be destroyed in the meantime.
    QPointer<FolderCleanerViewModel> self(this);
    const auto progress = [self, token](int examined, const QString &path) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, examined, path] {
                // A report of a scan that is no longer the running one changes nothing.
                if (self && self->m_cancellation == token)
                    self->setProgress(examined, path);
            },
            Qt::QueuedConnection);
    };
    // A copy, so the worker never reads a member of the view model.
    const Walk walk = m_walk;
    QThreadPool::globalInstance()->start([self, token, walk, folders, progress] {
        QList<FolderCleanItem> found = walk(folders, progress, token.get());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, token, found = std::move(found)]() mutable {
                if (!self || self->m_cancellation != token)
                    return; // cancelled, or a newer scan runs: the result is dropped
                // Once the token is gone, a later cancel finds nothing to stop and no further
                // report of this scan can overwrite the final count.
                self->m_cancellation.reset();
                QSet<QString> ids;
                for (const FolderCleanItem &item : found)
                    ids.insert(item.id);
                const int count = int(found.size());
                self->setItems(std::move(found));
                self->setSelectedIDs(ids);
                if (!self->m_hasScanned) {
                    self->m_hasScanned = true;
                    Q_EMIT self->hasScannedChanged();
                }
                // Comes after items, selection and hasScanned, so whoever reacts to the end of
                // scanning finds the results in place.
                self->setScanning(false);
                // The counter ends on the number of files found: a walk that examined 5000 entries
                // and found 12 files leaves 12.
                if (self->m_examined != count) {
                    self->m_examined = count;
                    Q_EMIT self->progressChanged();
                }
            },
            Qt::QueuedConnection);
    });
}

// Does not wait for the worker. Dropping the token makes its result count for nothing, and a new
// scan may start while the old walk is still winding down. The list stays empty, as scan left it,
// and hasScanned keeps its value.
void FolderCleanerViewModel::cancel()
{
    if (m_cancellation)
        m_cancellation->cancel();
    m_cancellation.reset();
    setScanning(false);
}

void FolderCleanerViewModel::toggle(const FolderCleanItem &item)
{
    toggleItem(item.id);
}

void FolderCleanerViewModel::toggleItem(const QString &id)
{
    // Works on a copy, because setSelectedIDs compares with the current set and would see no
    // change in a set altered in place. remove returns false for an id that was not selected,
    // which is then added.
    QSet<QString> ids = m_selected;
    if (!ids.remove(id))
        ids.insert(id);
    setSelectedIDs(ids);
}

void FolderCleanerViewModel::selectAll()
{
    QSet<QString> ids;
    for (const FolderCleanItem &item : std::as_const(m_items))
        ids.insert(item.id);
    setSelectedIDs(ids);
}

void FolderCleanerViewModel::grantChosen(const QStringList &paths)
{
    // Each path is judged alone: a refused one does not stop the rest. There is one message at a
    // time, so the last refusal is the one shown.
    for (const QString &path : paths) {
        if (isProtectedPath(path)) {
            setMessage(LocalizedText(QStringLiteral("folders.access.protected"), {QDir::cleanPath(path).section(QLatin1Char('/'), -1)}));
            continue;
        }
        if (!FolderAccessStore::shared().add(path))
            setMessage(LocalizedText(QStringLiteral("folders.access.failed"), {QDir::cleanPath(path).section(QLatin1Char('/'), -1)}));
    }
}

QString FolderCleanerViewModel::drivesFolder()
{
    // The account name of the real user id comes first; the environment variable is used only when
    // there is no such entry.
    const struct passwd *entry = ::getpwuid(::getuid());
    const QString user = entry && entry->pw_name ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
    if (user.isEmpty())
        return {};
    // The first folder that exists wins, "/run/media/<user>" before "/media/<user>". With neither,
    // the result is empty and the chooser gets no starting folder.
    for (const QString &base : {QStringLiteral("/run/media/"), QStringLiteral("/media/")}) {
        const QString folder = base + user;
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return {};
}

void FolderCleanerViewModel::grantDrive()
{
    grantAccess(drivesFolder());
}

namespace {

QString homeFolderNamed(const QString &name)
{
    return QDir::cleanPath(realHomeFolderURL().toLocalFile() + QLatin1Char('/') + name);
}

} // namespace

bool FolderCleanerViewModel::offersHomeFolder(const QString &name)
{
    // Expects a single path component, so an empty name or one with a slash is refused; the full
    // path built from it then decides about protection.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !isProtectedPath(homeFolderNamed(name));
}

void FolderCleanerViewModel::grantHomeFolder(const QString &name)
{
    // Checked here as well, so that a call without a prior offersHomeFolder gets a message instead
    // of a chooser.
    if (!offersHomeFolder(name)) {
        setMessage(LocalizedText(QStringLiteral("folders.access.protected"), {name}));
        return;
    }
    grantAccess(homeFolderNamed(name));
}

void FolderCleanerViewModel::grantAccess(const QString &startingFolder)
{
    FolderChooser::Request request;
    request.mode = FolderChooser::Mode::Folders;
    request.multiple = true;
    request.acceptLabel = localized(QStringLiteral("folders.access.choose"));
    request.startFolder = startingFolder;
    // startingFolder is only where the chooser opens. The user may pick other folders, so
    // grantChosen tests each returned path itself.
    FolderChooser::shared().choose(request, this, [this](const QStringList &paths) { grantChosen(paths); });
}

bool FolderCleanerViewModel::stillListedFile(const FolderCleanItem &item)
{
    // An inode of 0 means the item carries no identity to compare with, so it counts as changed.
    if (item.inode == 0)
        return false;
    struct stat st;
    // lstat does not follow links: a symbolic link put in the file's place is seen as a link and
    // fails the regular-file test below.
    if (::lstat(QFile::encodeName(item.path()).constData(), &st) != 0)
        return false;
    // Inode numbers are unique only within one file system, hence the device as well. A file
    // edited in place still matches; one replaced by another file under the same name does not.
    return S_ISREG(st.st_mode) && quint64(st.st_dev) == item.device && quint64(st.st_ino) == item.inode;
}

void FolderCleanerViewModel::trashSelected(const QList<GrantedFolder> &folders)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    Q_UNUSED(folders) // there is no per-folder access to open here: every folder is reachable as it is
    QList<FolderCleanItem> chosen;
    for (const FolderCleanItem &item : std::as_const(m_items)) {
        if (m_selected.contains(item.id))
            chosen.append(item);
    }
    if (chosen.isEmpty())
        return;

    // The moves go through the undo store: the clean can be undone as one, and the
    // Trash knows its items were counted when it is emptied.
    const QString label = QStringLiteral("module.Clean Folders");
    // What each move frees comes from the plan of the whole clean: blocks on disk, a
    // file with another name that stays frees nothing, two names of one file free it once.
    // Each file is judged again as it lies now (a file swapped since the scan stays),
    // then the removal road moves what is left of the plan.
    QList<RemovalPlan::Item> still;
    // Points into `chosen`, which must not be changed while this table is in use. The key is the
    // cleaned path, because outcomes are matched to items by the path of their step.
    QHash<QString, const FolderCleanItem *> byPath;
    for (const FolderCleanItem &item : std::as_const(chosen)) {
        const QString path = item.path();
        // A skipped file never enters the plan, so it keeps its row and its selection.
        if (isProtectedPath(path) || !stillListedFile(item)) {
            setMessage(LocalizedText(QStringLiteral("folders.trashFailed"), {item.name}));
            continue;
        }
        still.append({path, item.name});
        byPath.insert(QDir::cleanPath(path), &item);
    }
    const RemovalService::Result result = RemovalService::carryOut(RemovalPlan::make(still, {}), label);
    QSet<QString> moved;
    qint64 listed = 0; // the listed sizes: moving only empty files says nothing
    qint64 allocated = 0; // what the statistics count and the message says: the disk's own figure
    for (const RemovalService::Outcome &o : result.outcomes) {
        const FolderCleanItem *item = byPath.value(o.step.path);
        if (!item)
            continue;
        if (o.state == RemovalService::State::removed) {
            moved.insert(item->id);
            // The two sums can differ: two names of one 4 MB file, both moved, give 8 MB listed
            // but 4 MB freed.
            listed += item->size;
            allocated += o.step.bytes;
        } else {
            setMessage(LocalizedText(QStringLiteral("folders.trashFailed"), {item->name}));
        }
    }

    if (!moved.isEmpty()) {
        QList<FolderCleanItem> left;
        for (const FolderCleanItem &item : std::as_const(m_items)) {
            if (!moved.contains(item.id))
                left.append(item);
        }
        setItems(std::move(left));
        // Only moved ids leave the selection; files that failed stay listed and selected for
        // another try.
        setSelectedIDs(m_selected - moved);
    }
    // Tests the listed size, not the freed one: a 4 MB file whose other name stays frees nothing
    // but is still reported, with "0 KB". This message replaces a failure text set above.
    if (listed > 0) {
        ProgressTracker::shared().record(allocated, moved.size(), label);
        setMessage(LocalizedText(QStringLiteral("folders.trashed"), {int(moved.size()), sizeArgument(allocated)}));
    }
}
