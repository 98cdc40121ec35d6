#include "engine/RemovalPlan.h"

#include "engine/ByteSums.h"
#include "engine/ProtectedPaths.h"
#include "engine/ProtectionGuard.h"
#include "engine/TrashUndo.h"
#include "platform/DirectoryWalker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <cerrno>
#include <limits>

#include <sys/stat.h>

namespace {

using Walker = DirectoryWalker;

qint64 allocated(const struct stat &st) { return st.st_blocks > 0 ? qint64(st.st_blocks) * 512 : 0; }

// A file with several names met in the plan: how many of its names the plan holds,
// and which steps hold them.
struct LinkedFile
{
    nlink_t names = 0;
    nlink_t namesInPlan = 0;
    qint64 bytes = 0;
    QVarLengthArray<int, 2> steps;
};

using Inode = QPair<quint64, quint64>;

class Measure
{
public:
    QHash<Inode, LinkedFile> linked;
    QList<qint64> single; // the bytes of each step's files that have one name

    QSet<Inode> seenSingle;

    void add(int step, const struct stat &st)
    {
        if (st.st_nlink <= 1) {
            // One file met by two paths (a bind mount shows it twice) frees its blocks once.
            if (!seenSingle.contains(Inode(quint64(st.st_dev), quint64(st.st_ino)))) {
                seenSingle.insert(Inode(quint64(st.st_dev), quint64(st.st_ino)));
                single[step] = saturatingAdd(single[step], allocated(st));
            }
            return;
        }
        LinkedFile &f = linked[Inode(quint64(st.st_dev), quint64(st.st_ino))];
        f.names = st.st_nlink;
        f.bytes = allocated(st);
        ++f.namesInPlan;
        if (f.steps.isEmpty() || f.steps.back() != step)
            f.steps.append(step);
    }

    // The regular files of a folder, everything below it included (hidden files and
    // packages go with it); protected locations below it are not removed, so they count
    // nothing.
    void addFolder(int step, const QString &path)
    {
        Walker::Options options;
        options.skipHidden = false;
        options.enterPackages = true;
        options.statRegularFiles = true;
        ProtectionGuard guard(path);
        options.rootTag = guard.rootTag();
        Walker::walk(path, options, [&](const Walker::Entry &e) {
            if (guard.judge(e))
                return Walker::Action::skip;
            if (e.kind == Walker::Kind::regular && e.status)
                add(step, *e.status);
            return Walker::Action::descend;
        });
    }
};

} // namespace

qint64 RemovalPlan::diskBytes(const QList<FoundFile> &files)
{
    qint64 total = 0;
    QSet<Inode> counted;
    for (const FoundFile &f : files) {
        if (f.allocatedBytes < 0) {
            total = saturatingAdd(total, f.sizeBytes);
            continue;
        }
        if (f.names > 1 && (f.device || f.inode)) {
            const Inode inode(f.device, f.inode);
            if (counted.contains(inode))
                continue;
            counted.insert(inode);
        }
        total = saturatingAdd(total, f.allocatedBytes);
    }
    return total;
}

bool RemovalPlan::liesInTrash(const QString &path, const QStringList &trashFolders)
{
    for (const QString &folder : trashFolders) {
        const QString files = QDir::cleanPath(folder) + QStringLiteral("/files/");
        if (path.startsWith(files) && path.size() > files.size())
            return true;
    }
    return false;
}

RemovalPlan RemovalPlan::make(const QStringList &paths, const Options &options)
{
    QList<Item> items;
    items.reserve(paths.size());
    for (const QString &p : paths)
        items.append({p, {}});
    return make(items, options);
}

RemovalPlan RemovalPlan::make(const QList<Item> &items, const Options &options)
{
    RemovalPlan plan;
    const QStringList trashFolders = options.trashFolders.isEmpty() ? TrashUndo::userTrashFolders() : options.trashFolders;
    Measure measure;
    QSet<QString> seen;
    // Whether each step's item is itself a regular file with several names.
    QList<bool> linkedFileItem;

    QSet<QString> chosen;
    for (const Item &item : items)
        if (!item.path.isEmpty())
            chosen.insert(QDir::cleanPath(item.path));
    // An item inside a chosen folder goes with it: the folder's step counts its bytes.
    const auto insideChosenFolder = [&chosen](const QString &path) {
        for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0; slash = path.lastIndexOf(QLatin1Char('/'), slash - 1))
            if (chosen.contains(path.left(slash)))
                return true;
        return false;
    };

    for (const Item &item : items) {
        const QString path = QDir::cleanPath(item.path);
        // The same item chosen twice is one step.
        if (item.path.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        Step step;
        step.path = path;
        step.name = item.name.isEmpty() ? QFileInfo(path).fileName() : item.name;
        step.action = options.mode == Mode::shred           ? Action::shred
                      : options.mode == Mode::deleteForGood ? Action::deleteForGood
                                                            : Action::trash;
        const int index = int(plan.m_steps.size());
        measure.single.append(0);
        linkedFileItem.append(false);

        struct stat st;
        if (!path.startsWith(QLatin1Char('/'))) {
            step.action = Action::refused;
            step.reason = Reason::gone;
        } else if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            // Only "no such entry" proves it went; an unreadable folder on the way hides
            // the item without removing it, and the act itself will say what failed.
            if (errno == ENOENT || errno == ENOTDIR) {
                step.action = Action::refused;
                step.reason = Reason::gone;
            }
        } else if (isProtectedPath(path)) {
            step.action = Action::refused;
            step.reason = Reason::protectedLocation;
        } else if (const QString program = options.runningProgram ? options.runningProgram(path) : QString();
                   !program.isEmpty()) {
            step.action = Action::refused;
            step.reason = Reason::programRunning;
            step.program = program;
        } else {
            if (options.mode == Mode::trash && liesInTrash(path, trashFolders))
                step.action = Action::deleteForGood;
            if (!options.measure) {
                // Counted by the module that asked.
                linkedFileItem[index] = S_ISREG(st.st_mode) && st.st_nlink > 1;
            } else if (insideChosenFolder(path)) {
                // Measured with the folder that holds it.
            } else if (S_ISDIR(st.st_mode)) {
                measure.addFolder(index, path);
            } else if (S_ISREG(st.st_mode)) {
                measure.add(index, st);
                linkedFileItem[index] = st.st_nlink > 1;
            }
            // A symbolic link or a special file frees nothing worth counting.
        }
        plan.m_steps.append(step);
    }

    QList<qint64> bytes = measure.single;
    for (const LinkedFile &f : std::as_const(measure.linked)) {
        if (f.namesInPlan >= f.names) {
            // Every name goes: the data is freed once, with the first step that named it.
            bytes[f.steps.front()] = saturatingAdd(bytes[f.steps.front()], f.bytes);
            continue;
        }
        for (const int s : f.steps)
            plan.m_steps[s].keepsOtherNames = true;
    }
    for (int i = 0; i < plan.m_steps.size(); ++i) {
        Step &step = plan.m_steps[i];
        if (step.action == Action::refused)
            continue;
        step.bytes = bytes[i];
        // Overwriting a file whose other names stay would destroy what they still hold.
        if (step.action == Action::shred && linkedFileItem[i] && step.keepsOtherNames) {
            step.action = Action::refused;
            step.reason = Reason::otherNames;
            step.bytes = 0;
        }
    }
    return plan;
}

int RemovalPlan::count(Action action) const
{
    return int(std::count_if(m_steps.cbegin(), m_steps.cend(), [action](const Step &s) { return s.action == action; }));
}

qint64 RemovalPlan::bytes(Action action) const
{
    qint64 total = 0;
    for (const Step &s : m_steps)
        if (s.action == action)
            total = saturatingAdd(total, s.bytes);
    return total;
}

qint64 RemovalPlan::freedBytes() const
{
    qint64 total = 0;
    for (const Step &s : m_steps)
        if (s.action != Action::refused)
            total = saturatingAdd(total, s.bytes);
    return total;
}

int RemovalPlan::actionable() const { return int(m_steps.size()) - count(Action::refused); }

bool RemovalPlan::irreversible() const { return count(Action::deleteForGood) > 0 || count(Action::shred) > 0; }

QStringList RemovalPlan::firstNames(int limit) const
{
    QStringList names;
    for (const Step &s : m_steps) {
        if (names.size() >= limit)
            break;
        if (s.action != Action::refused)
            names.append(s.name);
    }
    return names;
}

QList<RemovalPlan::Step> RemovalPlan::acting() const
{
    QList<Step> out;
    for (const Step &s : m_steps)
        if (s.action != Action::refused)
            out.append(s);
    return out;
}

QList<RemovalPlan::Step> RemovalPlan::refused() const
{
    QList<Step> out;
    for (const Step &s : m_steps)
        if (s.action == Action::refused)
            out.append(s);
    return out;
}
