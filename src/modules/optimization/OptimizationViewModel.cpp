#include "modules/optimization/OptimizationViewModel.h"

#include "engine/CommandRunners.h"
#include "engine/Reveal.h"
#include "engine/TrashUndo.h"
#include "navigation/Module.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/DesktopServices.h"
#include "platform/DirectoryWalker.h"
#include "platform/Folders.h"
#include "platform/PrivateFile.h"
#include "platform/UserDefaults.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr double systemctlTimeout = 8.0;

QVariantMap itemForView(const OptimizationItem &item)
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), item.idText());
    map.insert(QStringLiteral("name"), item.name);
    map.insert(QStringLiteral("detail"), item.detail);
    map.insert(QStringLiteral("path"), item.path.value_or(QString()));
    map.insert(QStringLiteral("hasPath"), item.path.has_value());
    // "none", "on" or "off": the status mark.
    map.insert(QStringLiteral("state"), !item.enabled ? QStringLiteral("none")
                                        : *item.enabled ? QStringLiteral("on")
                                                        : QStringLiteral("off"));
    return map;
}

QVariantList listForView(const QList<OptimizationItem> &items)
{
    QVariantList list;
    list.reserve(items.size());
    for (const OptimizationItem &item : items)
        list.append(itemForView(item));
    return list;
}

bool existsNoFollow(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Renames without following a link and without replacing anything at `to`. Where the
// file system cannot refuse a replacement in the rename itself, a hard link of the entry
// (never its target) is made and the old name removed.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), 0) != 0)
        return false;
    if (::unlink(src.constData()) != 0) {
        ::unlink(dst.constData());
        return false;
    }
    return true;
}

// A single file name, never a way out of its folder.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

void reloadUserManager()
{
    runShell({QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("daemon-reload")},
             systemctlTimeout);
}

// Stops the unit and moves its file into the folder of disabled units, with the timer,
// path or socket units of its name: they are stopped first, so that they cannot start
// the service again, and go aside with it, so that none is left enabled and pointing at
// a unit that is gone. The unit's name is the file's own, never anything read from it;
// a name systemctl may not be handed is moved without a stop. Either all of them go
// aside or none does. Worker thread.
bool disableUnitFile(const QString &path, const QString &label)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = OptimizationScanner::launchAgentFolder();
    if (!isPlainName(name) || QDir::cleanPath(info.path()) != QDir::cleanPath(folder))
        return false;
    const QStringList triggers = OptimizationScanner::triggerUnits(folder, name);
    if (OptimizationScanner::isServiceUnitName(name))
        runShell(QStringList{QStringLiteral("systemctl"), QStringLiteral("--user"), QStringLiteral("stop"),
                             QStringLiteral("--")}
                     + triggers + QStringList{name},
                 systemctlTimeout);
    // The program's folder is private; the folder of disabled units inside it keeps the
    // default attributes, and each file keeps its own mode.
    Folders::ensureProgramFolder();
    const QString disabled = OptimizationViewModel::disabledFolder();
    QDir().mkdir(disabled);
    QStringList moved;
    for (const QString &file : QStringList{name} + triggers) {
        const QString destination = disabled + QLatin1Char('/') + file;
        // An earlier copy of the same name goes to the Trash, where it can be put back.
        const bool cleared = !existsNoFollow(destination) || TrashUndo::moveToTrash(destination, label);
        if (!cleared || !renameNoReplace(folder + QLatin1Char('/') + file, destination)) {
            for (auto it = moved.crbegin(); it != moved.crend(); ++it)
                renameNoReplace(disabled + QLatin1Char('/') + *it, folder + QLatin1Char('/') + *it);
            if (!moved.isEmpty())
                reloadUserManager();
            return false;
        }
        moved.append(file);
    }
    reloadUserManager();
    return true;
}

// Moves a disabled unit back into the user unit folder, then the timer, path or socket
// units put aside with it; they never go back without it. Worker thread.
bool restoreUnitFile(const QString &name, const QString &label)
{
    if (!isPlainName(name))
        return false;
    const QString disabled = OptimizationViewModel::disabledFolder();
    const QString folder = OptimizationScanner::launchAgentFolder();
    QDir().mkpath(folder);
    bool allBack = true;
    bool anyBack = false;
    for (const QString &file : QStringList{name} + OptimizationScanner::triggerUnits(disabled, name)) {
        const QString target = folder + QLatin1Char('/') + file;
        // A unit put in its place since goes to the Trash, where it can be put back.
        const bool cleared = !existsNoFollow(target) || TrashUndo::moveToTrash(target, label);
        if (!cleared || !renameNoReplace(disabled + QLatin1Char('/') + file, target)) {
            allBack = false;
            if (!anyBack)
                break; // the service itself stays aside: so do its triggers
            continue;
        }
        anyBack = true;
    }
    if (anyBack)
        reloadUserManager();
    return allBack;
}

// --- Autostart entries ------------------------------------------------------------------

constexpr qint64 maximumEntryBytes = 64 * 1024;

bool isDesktopEntryName(const QString &name)
{
    return isPlainName(name) && name.size() > 8 && name.endsWith(QLatin1String(".desktop"));
}

QString writtenCopiesFolder()
{
    return OptimizationViewModel::disabledAutostartFolder() + QStringLiteral("/written");
}

// Present while the user's autostart folder is one that a hiding copy was written into
// after making it.
QString madeFolderNote()
{
    return writtenCopiesFolder() + QStringLiteral("/.made-autostart-folder");
}

// Takes away the autostart folder made for the hiding copies once it is empty again.
void removeMadeFolderWhenEmpty()
{
    if (existsNoFollow(madeFolderNote()) && ::rmdir(QFile::encodeName(OptimizationScanner::autostartFolder()).constData()) == 0)
        ::unlink(QFile::encodeName(madeFolderNote()).constData());
}

// Creates a file that is not there yet (never replacing anything, never through a
// link) with exactly these bytes; on any failure nothing is left behind.
bool writeNewFile(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = PrivateFile::writeAll(fd, bytes);
    if (::close(fd) != 0 || !written) {
        ::unlink(native.constData());
        return false;
    }
    return true;
}

// Whether the file at `path` holds exactly what the copy at `writtenCopy` holds.
bool holdsWrittenCopy(const QString &path, const QString &writtenCopy)
{
    const PrivateFile::ReadResult copy = PrivateFile::read(writtenCopy, maximumEntryBytes);
    const PrivateFile::ReadResult now = PrivateFile::read(path, maximumEntryBytes);
    return copy.ok() && now.ok() && copy.data == now.data;
}

// Disables the autostart entry at `path`, a file of the user's autostart folder or of a
// system autostart folder. The user's own entry is moved into the DisabledAutostart
// folder (its bytes, mode and times untouched); when a system entry of its name exists,
// which would start in its place, or when the entry is the system's, a copy of the
// system's entry with Hidden=true is written into the user's autostart folder and what
// was written is kept in the "written" folder. A system entry is never hidden over an
// entry the user has in the autostart folder. Worker thread.
bool disableAutostartEntry(const QString &path, const QString &label)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = QDir::cleanPath(info.path());
    if (!isDesktopEntryName(name))
        return false;
    const QString userFolder = OptimizationScanner::autostartFolder();
    const QString entry = userFolder + QLatin1Char('/') + name;
    const QStringList systemFolders = OptimizationScanner::systemAutostartFolders();
    const bool own = folder == QDir::cleanPath(userFolder);
    if (!own && !systemFolders.contains(folder))
        return false;
    if (!own && existsNoFollow(entry))
        return false; // the user has an entry of that name now: it is theirs
    std::optional<QString> systemEntry;
    for (const QString &f : systemFolders) {
        if (existsNoFollow(f + QLatin1Char('/') + name)) {
            systemEntry = f + QLatin1Char('/') + name;
            break;
        }
    }
    Folders::ensureProgramFolder();
    const QString saved = OptimizationViewModel::disabledAutostartFolder();
    if (!QDir().mkpath(writtenCopiesFolder()))
        return false;
    QString movedTo;
    if (own) {
        const QString destination = saved + QLatin1Char('/') + name;
        // An earlier copy of the same name goes to the Trash, where it can be put back.
        if (existsNoFollow(destination) && !TrashUndo::moveToTrash(destination, label))
            return false;
        if (!renameNoReplace(entry, destination))
            return false;
        movedTo = destination;
        if (!systemEntry)
            return true; // nothing of that name would start in its place
    }
    if (!systemEntry)
        return false;
    const PrivateFile::ReadResult original = PrivateFile::read(*systemEntry, maximumEntryBytes);
    const QByteArray copy = OptimizationScanner::hiddenCopy(original.ok() ? original.data : QByteArray());
    const QString writtenCopy = writtenCopiesFolder() + QLatin1Char('/') + name;
    // An autostart folder made for the copy is noted, so that the last restore takes it
    // away again.
    if (!QFileInfo(userFolder).isDir() && QDir().mkpath(userFolder))
        PrivateFile::replace(madeFolderNote(), QByteArray());
    if (PrivateFile::replace(writtenCopy, copy) && writeNewFile(entry, copy))
        return true;
    ::unlink(QFile::encodeName(writtenCopy).constData());
    if (!movedTo.isEmpty())
        renameNoReplace(movedTo, entry);
    return false;
}

enum class RestoreOutcome { restored, failed, leftAsItIs };

// Puts a disabled autostart entry back: the hiding copy goes while it holds exactly
// what was written (anything else there is the user's), then the user's own entry moves
// back; something the user put in its place since goes to the Trash first. A hiding
// copy the user changed, with no entry of theirs to put back, is left as it is.
// Worker thread.
RestoreOutcome restoreAutostartEntry(const QString &name, const QString &label)
{
    if (!isDesktopEntryName(name))
        return RestoreOutcome::failed;
    const QString saved = OptimizationViewModel::disabledAutostartFolder() + QLatin1Char('/') + name;
    const QString writtenCopy = writtenCopiesFolder() + QLatin1Char('/') + name;
    const QString entry = OptimizationScanner::autostartFolder() + QLatin1Char('/') + name;
    const bool hasSaved = existsNoFollow(saved);
    const bool hasCopy = existsNoFollow(writtenCopy);
    if (!hasSaved && !hasCopy)
        return RestoreOutcome::failed;
    const bool ours = hasCopy && existsNoFollow(entry) && holdsWrittenCopy(entry, writtenCopy);
    if (ours && ::unlink(QFile::encodeName(entry).constData()) != 0)
        return RestoreOutcome::failed;
    if (hasSaved) {
        QDir().mkpath(OptimizationScanner::autostartFolder());
        if (existsNoFollow(entry) && !TrashUndo::moveToTrash(entry, label))
            return RestoreOutcome::failed;
        if (!renameNoReplace(saved, entry))
            return RestoreOutcome::failed;
        ::unlink(QFile::encodeName(writtenCopy).constData());
        return RestoreOutcome::restored;
    }
    const bool changed = !ours && existsNoFollow(entry);
    ::unlink(QFile::encodeName(writtenCopy).constData());
    removeMadeFolderWhenEmpty();
    return changed ? RestoreOutcome::leftAsItIs : RestoreOutcome::restored;
}

struct FolderName
{
    QString name;
    bool isFolder = false;
};

// The entries of a folder, hidden ones included, "." and ".." left out; a name that
// does not come back to its own bytes cannot be acted on and is left out.
QList<FolderName> folderNames(const QString &folder)
{
    QList<FolderName> names;
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return names;
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return names;
    }
    while (const dirent *e = ::readdir(dir)) {
        const char *raw = e->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0)))
            continue;
        const std::optional<QString> name = FileSystem::decodeExactly(raw, std::strlen(raw));
        if (!name || !isPlainName(*name))
            continue;
        struct stat st {};
        const bool isFolder = ::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        names.append({*name, isFolder});
    }
    ::closedir(dir);
    return names;
}

QString moduleTitle()
{
    return localized(QStringLiteral("module.Optimization"));
}

} // namespace

struct OptimizationViewModel::ScanLists
{
    QList<OptimizationItem> agents;
    QList<OptimizationItem> consumers;
    QList<OptimizationItem> loginItems;
    QList<OptimizationItem> backgroundItems;
    std::optional<QHash<QString, QString>> unavailableTasks; // none: not read
};

OptimizationViewModel::Services
OptimizationViewModel::defaultServices(std::function<QList<QList<OptimizationItem>>()> demoItems)
{
    Services s;
    s.launchAgents = &OptimizationScanner::launchAgents;
    s.heavyProcesses = &OptimizationScanner::heavyProcesses;
    s.loginItems = &OptimizationScanner::loginItems;
    s.backgroundItems = &OptimizationScanner::backgroundItems;
    s.runTask = &OptimizationScanner::runTask;
    s.unavailableTasks = &OptimizationScanner::unavailableTasks;
    s.demoItems = std::move(demoItems);
    return s;
}

OptimizationViewModel::OptimizationViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_language(currentLanguage())
{
    if (demoMode())
        applyDemo();
    // The lists carry texts read in one language (reasons, notes, task results): after
    // a change of language they are shown again in the new one.
    const auto follow = [this] {
        if (currentLanguage() == m_language)
            return;
        m_language = currentLanguage();
        emit tasksChanged();
        if (m_hasScanned && !demoMode())
            scan();
        else
            loadDisabled();
    };
    connect(Texts::shared(), &Texts::languageChanged, this, follow);
}

OptimizationViewModel::~OptimizationViewModel() = default;

void OptimizationViewModel::registerModule(std::function<QList<QList<OptimizationItem>>()> demoItems)
{
    ViewModelRegistry::registerFactory(Module::optimization, [demoItems](QObject *parent) -> QObject * {
        return new OptimizationViewModel(defaultServices(demoItems), parent);
    });
}

QString OptimizationViewModel::disabledFolder()
{
    return Folders::programFile(QStringLiteral("DisabledLaunchItems"));
}

QString OptimizationViewModel::disabledAutostartFolder()
{
    return Folders::programFile(QStringLiteral("DisabledAutostart"));
}

bool OptimizationViewModel::demoMode() const
{
    return DemoMode::isOn();
}

void OptimizationViewModel::applyDemo()
{
    QList<QList<OptimizationItem>> lists = m_services.demoItems ? m_services.demoItems() : QList<QList<OptimizationItem>>{};
    lists.resize(4);
    setLists(lists[0], lists[1], lists[2], lists[3]);
    if (!m_hasScanned) {
        m_hasScanned = true;
        emit hasScannedChanged();
    }
}

void OptimizationViewModel::setLists(QList<OptimizationItem> agents, QList<OptimizationItem> consumers,
                                     QList<OptimizationItem> loginItems, QList<OptimizationItem> backgroundItems)
{
    m_agents = std::move(agents);
    m_consumers = std::move(consumers);
    m_loginItems = std::move(loginItems);
    m_backgroundItems = std::move(backgroundItems);
    emit listsChanged();
}

void OptimizationViewModel::setScanning(bool scanning)
{
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged();
}

void OptimizationViewModel::setFeedback(const QString &text, bool failed)
{
    m_feedback = text;
    m_feedbackFailed = failed;
    emit feedbackChanged();
}

void OptimizationViewModel::setBusy(const QString &id, bool busy)
{
    if (busy ? m_busy.contains(id) : !m_busy.contains(id))
        return;
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    emit busyChanged();
}

int OptimizationViewModel::foundCount() const
{
    return int(m_agents.size() + m_consumers.size() + m_loginItems.size() + m_backgroundItems.size());
}

bool OptimizationViewModel::isIdle() const
{
    return m_pending == 0;
}

void OptimizationViewModel::scan()
{
    if (demoMode()) {
        applyDemo();
        return;
    }
    const quint64 generation = ++m_scanGeneration;
    setScanning(true);
    ++m_pending;
    const Services services = m_services;
    auto *watcher = new QFutureWatcher<ScanLists>(this);
    connect(watcher, &QFutureWatcher<ScanLists>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        --m_pending;
        if (generation != m_scanGeneration)
            return; // a newer pass is under way; its lists win
        ScanLists lists = watcher->result();
        setLists(std::move(lists.agents), std::move(lists.consumers), std::move(lists.loginItems),
                 std::move(lists.backgroundItems));
        if (lists.unavailableTasks && *lists.unavailableTasks != m_unavailableTasks) {
            m_unavailableTasks = std::move(*lists.unavailableTasks);
            emit tasksChanged();
        }
        if (!m_hasScanned) {
            m_hasScanned = true;
            emit hasScannedChanged();
        }
        setScanning(false);
        loadDisabled();
    });
    // The four readers one after another, never at the same time.
    watcher->setFuture(QtConcurrent::run([services] {
        ScanLists lists;
        lists.agents = services.launchAgents ? services.launchAgents() : QList<OptimizationItem>{};
        lists.consumers = services.heavyProcesses ? services.heavyProcesses() : QList<OptimizationItem>{};
        lists.loginItems = services.loginItems ? services.loginItems() : QList<OptimizationItem>{};
        lists.backgroundItems = services.backgroundItems ? services.backgroundItems() : QList<OptimizationItem>{};
        if (services.unavailableTasks)
            lists.unavailableTasks = services.unavailableTasks();
        return lists;
    }));
}

void OptimizationViewModel::loadDisabled()
{
    QList<DisabledLaunchItem> items;

    // Units: every entry counts, hidden ones included. A timer, path or socket unit kept
    // beside the service of its name is listed with that service, not on its own.
    const QString folder = disabledFolder();
    const QString agents = OptimizationScanner::launchAgentFolder();
    QSet<QString> unitNames;
    for (const FolderName &entry : folderNames(folder))
        unitNames.insert(entry.name);
    QSet<QString> companions;
    for (const QString &name : std::as_const(unitNames)) {
        if (OptimizationScanner::isServiceUnitName(name)) {
            for (const QString &trigger : OptimizationScanner::triggerUnits(folder, name))
                companions.insert(trigger);
        }
    }
    for (const QString &name : std::as_const(unitNames)) {
        if (companions.contains(name))
            continue;
        DisabledLaunchItem item;
        item.name = name;
        item.savedPath = folder + QLatin1Char('/') + name;
        item.originalPath = agents + QLatin1Char('/') + name;
        if (OptimizationScanner::isServiceUnitName(name))
            item.companions = OptimizationScanner::triggerUnits(folder, name);
        if (!item.companions.isEmpty())
            item.note = localized(QStringLiteral("opt.disabled.together"), {item.companions.join(QStringLiteral(", "))});
        items.append(item);
    }

    // Autostart entries: the user's own ones moved aside, and those hidden by a copy.
    const QString autostart = OptimizationScanner::autostartFolder();
    const QString saved = disabledAutostartFolder();
    QSet<QString> moved;
    for (const FolderName &entry : folderNames(saved)) {
        if (!entry.isFolder && isDesktopEntryName(entry.name))
            moved.insert(entry.name);
    }
    QSet<QString> entries = moved;
    for (const FolderName &entry : folderNames(writtenCopiesFolder())) {
        if (!entry.isFolder && isDesktopEntryName(entry.name))
            entries.insert(entry.name);
    }
    for (const QString &name : std::as_const(entries)) {
        DisabledLaunchItem item;
        item.kind = DisabledLaunchItem::Kind::autostart;
        item.name = name;
        item.originalPath = autostart + QLatin1Char('/') + name;
        item.savedPath = moved.contains(name) ? saved + QLatin1Char('/') + name : item.originalPath;
        item.note = localized(moved.contains(name) ? QStringLiteral("opt.disabled.ownAutostart")
                                                   : QStringLiteral("opt.disabled.systemAutostart"));
        items.append(item);
    }

    QCollator collator(localizationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(items.begin(), items.end(), [&](const DisabledLaunchItem &a, const DisabledLaunchItem &b) {
        const int c = collator.compare(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    m_disabledItems = std::move(items);
    emit disabledItemsChanged();
}

void OptimizationViewModel::runTask(const QString &taskId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    if (m_runningTask)
        return; // one task at a time, whichever it is
    const MaintenanceTask *task = MaintenanceTask::find(taskId);
    if (!task || !m_services.runTask || m_unavailableTasks.contains(taskId))
        return;
    m_runningTask = taskId;
    m_taskResults.remove(taskId);
    m_failedTasks.remove(taskId);
    emit tasksChanged();
    ++m_pending;
    const MaintenanceTask copy = *task;
    const auto run = m_services.runTask;
    auto *watcher = new QFutureWatcher<OptimizationScanner::TaskOutcome>(this);
    connect(watcher, &QFutureWatcher<OptimizationScanner::TaskOutcome>::finished, this, [this, watcher, taskId] {
        watcher->deleteLater();
        --m_pending;
        const OptimizationScanner::TaskOutcome outcome = watcher->result();
        m_taskResults.insert(taskId, outcome);
        if (!outcome.succeeded)
            m_failedTasks.insert(taskId);
        m_runningTask.reset();
        emit tasksChanged();
    });
    watcher->setFuture(QtConcurrent::run([run, copy] { return run(copy); }));
}

void OptimizationViewModel::disable(const QString &itemId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    auto byId = [&](const OptimizationItem &i) { return i.idText() == itemId; };
    QList<OptimizationItem> *list = &m_agents;
    auto it = std::find_if(m_agents.cbegin(), m_agents.cend(), byId);
    if (it == m_agents.cend()) {
        list = &m_loginItems;
        it = std::find_if(m_loginItems.cbegin(), m_loginItems.cend(), byId);
    }
    if (it == list->cend() || !it->path || m_busy.contains(itemId))
        return; // no path: nothing to disable, not even a message
    const QString path = *it->path;
    const QString name = it->name;
    const bool autostart = list == &m_loginItems;
    setBusy(itemId, true);
    ++m_pending;
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, itemId, name, autostart] {
        watcher->deleteLater();
        --m_pending;
        const bool moved = watcher->result();
        if (moved) {
            // Only what really stopped starting leaves the list.
            QList<OptimizationItem> &items = autostart ? m_loginItems : m_agents;
            const auto before = items.size();
            items.erase(std::remove_if(items.begin(), items.end(),
                                       [&](const OptimizationItem &i) { return i.idText() == itemId; }),
                        items.end());
            if (items.size() != before)
                emit listsChanged();
        }
        setFeedback(localized(moved ? QStringLiteral("opt.feedback.disabled") : QStringLiteral("opt.feedback.disableFail"),
                              {name}),
                    !moved);
        setBusy(itemId, false);
        loadDisabled();
        emit moveFinished();
    });
    const QString label = moduleTitle();
    watcher->setFuture(QtConcurrent::run([path, label, autostart] {
        return autostart ? disableAutostartEntry(path, label) : disableUnitFile(path, label);
    }));
}

void OptimizationViewModel::restore(const QString &disabledId)
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (demoMode())
        return;
    const auto it = std::find_if(m_disabledItems.cbegin(), m_disabledItems.cend(), [&](const DisabledLaunchItem &i) {
        return i.id.toString(QUuid::WithoutBraces) == disabledId;
    });
    if (it == m_disabledItems.cend() || m_busy.contains(disabledId))
        return;
    const QString name = it->name;
    const bool autostart = it->kind == DisabledLaunchItem::Kind::autostart;
    setBusy(disabledId, true);
    ++m_pending;
    auto *watcher = new QFutureWatcher<RestoreOutcome>(this);
    connect(watcher, &QFutureWatcher<RestoreOutcome>::finished, this, [this, watcher, disabledId, name] {
        watcher->deleteLater();
        --m_pending;
        const RestoreOutcome outcome = watcher->result();
        switch (outcome) {
        case RestoreOutcome::restored:
            setFeedback(localized(QStringLiteral("opt.feedback.restored"), {name}), false);
            break;
        case RestoreOutcome::failed:
            setFeedback(localized(QStringLiteral("opt.feedback.restoreFail"), {name}), true);
            break;
        case RestoreOutcome::leftAsItIs:
            setFeedback(localized(QStringLiteral("opt.feedback.autostartChanged"), {name}), true);
            break;
        }
        setBusy(disabledId, false);
        loadDisabled();
        scan();
        emit moveFinished();
    });
    const QString label = moduleTitle();
    watcher->setFuture(QtConcurrent::run([name, label, autostart] {
        if (autostart)
            return restoreAutostartEntry(name, label);
        return restoreUnitFile(name, label) ? RestoreOutcome::restored : RestoreOutcome::failed;
    }));
}

void OptimizationViewModel::openLoginItemsSettings()
{
    const QString autostart = Folders::configHome() + QStringLiteral("/autostart");
    const QString folder = QFileInfo(autostart).isDir() ? autostart : Folders::configHome();
    DesktopServices::shared().openUrl(QUrl::fromLocalFile(folder));
}

void OptimizationViewModel::reveal(const QString &path)
{
    if (!path.isEmpty())
        revealInFinder(path);
}

QString OptimizationViewModel::assistantSummary() const
{
    QStringList blocks;
    auto block = [&](const char *heading, const QList<OptimizationItem> &items, bool withDetail) {
        if (items.isEmpty())
            return;
        QStringList lines{QString::fromLatin1(heading)};
        for (const OptimizationItem &i : items)
            lines.append(QStringLiteral("• ") + i.name
                         + (withDetail ? QStringLiteral(" (") + i.detail + QLatin1Char(')') : QString()));
        blocks.append(lines.join(QLatin1Char('\n')));
    };
    block("Login items:", m_loginItems, false);
    block("Background items:", m_backgroundItems, false);
    block("Launch agents:", m_agents, false);
    block("Heavy CPU consumers:", m_consumers, true);
    return blocks.join(QStringLiteral("\n\n"));
}

QVariantList OptimizationViewModel::agentsForView() const { return listForView(m_agents); }
QVariantList OptimizationViewModel::consumersForView() const { return listForView(m_consumers); }
QVariantList OptimizationViewModel::loginItemsForView() const { return listForView(m_loginItems); }
QVariantList OptimizationViewModel::backgroundItemsForView() const { return listForView(m_backgroundItems); }

QHash<QString, QString> OptimizationViewModel::taskResults() const
{
    QHash<QString, QString> texts;
    for (auto it = m_taskResults.cbegin(); it != m_taskResults.cend(); ++it)
        texts.insert(it.key(), it->key.isEmpty() ? it->text : localized(it->key));
    return texts;
}

QVariantMap OptimizationViewModel::taskResultsForView() const
{
    QVariantMap map;
    const QHash<QString, QString> texts = taskResults();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QStringList OptimizationViewModel::failedTaskList() const
{
    QStringList list(m_failedTasks.cbegin(), m_failedTasks.cend());
    list.sort();
    return list;
}

QVariantMap OptimizationViewModel::unavailableTasksForView() const
{
    QVariantMap map;
    for (auto it = m_unavailableTasks.cbegin(); it != m_unavailableTasks.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantList OptimizationViewModel::maintenanceTasksForView()
{
    QVariantList list;
    for (const MaintenanceTask &t : MaintenanceTask::all()) {
        QVariantMap map;
        map.insert(QStringLiteral("id"), t.id);
        map.insert(QStringLiteral("icon"), t.icon);
        map.insert(QStringLiteral("requiresAdmin"), t.requiresAdmin);
        list.append(map);
    }
    return list;
}

QVariantList OptimizationViewModel::disabledItemsForView() const
{
    QVariantList list;
    for (const DisabledLaunchItem &i : m_disabledItems) {
        QVariantMap map;
        map.insert(QStringLiteral("id"), i.id.toString(QUuid::WithoutBraces));
        map.insert(QStringLiteral("name"), i.name);
        map.insert(QStringLiteral("savedPath"), i.savedPath);
        map.insert(QStringLiteral("note"), i.note);
        list.append(map);
    }
    return list;
}

QStringList OptimizationViewModel::busyIdList() const
{
    return QStringList(m_busy.cbegin(), m_busy.cend());
}
