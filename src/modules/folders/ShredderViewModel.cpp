#include "modules/folders/ShredderViewModel.h"

#include "engine/FileScanner.h"
#include "engine/ProgressTracker.h"
#include "engine/RemovalQuestion.h"
#include "engine/ShredQueue.h"
#include "engine/Shredder.h"
#include "engine/TrashUndo.h"
#include "engine/TrashUsage.h"
#include "navigation/ViewModelRegistry.h"
#include "platform/DirectoryWalker.h"
#include "platform/FolderChooser.h"
#include "platform/TrashBin.h"
#include "settings/ByteCount.h"
#include "settings/DemoMode.h"
#include "settings/Localization.h"
#include "settings/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outcome lines, kept as their words and read in the language in use when shown.
LocalizedText shreddingBinText() { return LocalizedText(QStringLiteral("shredder.feedback.shreddingBin")); }
LocalizedText nothingShreddedText() { return LocalizedText(QStringLiteral("shredder.feedback.nothing")); }
LocalizedText alreadyEmptyText() { return LocalizedText(QStringLiteral("shredder.feedback.binEmpty")); }
LocalizedText emptiedText() { return LocalizedText(QStringLiteral("shredder.feedback.binEmptied")); }
LocalizedText couldNotEmptyText() { return LocalizedText(QStringLiteral("shredder.feedback.binFailed")); }
LocalizedText itemsLeftText(int left) { return LocalizedText(QStringLiteral("shredder.feedback.binLeft"), {left}); }

LocalizedText addFilesFirstText() { return LocalizedText(QStringLiteral("shredder.feedback.addFirst")); }

LocalizedText shreddedText(qint64 freed)
{
    return LocalizedText(QStringLiteral("shredder.feedback.shredded"), {LocalizedText::bytesArgument(freed)});
}

// A folder that is itself a folder, not a link to one.
bool isRealFolder(const QString &path)
{
    struct stat st;
    return FileSystem::linkStatus(path, &st) && S_ISDIR(st.st_mode);
}

// The names in a folder, hidden ones included, as bytes; false when it cannot be read.
bool listNames(const QString &folder, QList<QByteArray> *names)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(name);
    }
    ::closedir(dir);
    return true;
}

// The size a queued entry or a Trash entry counts: a folder's allocated file sizes
// (protected folders left out), a link 0, anything else its logical size, 0 when
// unreadable.
qint64 entrySize(const QString &path, const std::function<qint64(const QString &)> &measureFolder)
{
    struct stat st;
    if (!FileSystem::linkStatus(path, &st))
        return 0;
    if (S_ISDIR(st.st_mode))
        return measureFolder(path);
    // A symbolic link is only removed, its target kept: it frees nothing worth counting.
    if (S_ISLNK(st.st_mode))
        return 0;
    return std::max<qint64>(0, qint64(st.st_size));
}

qint64 measureFolder(const QString &path)
{
    return FileScanner::allocatedSize(path, false);
}

// Runs `work` on the thread pool and `done` with its result on `context`'s thread, not
// at all once `context` is gone.
template <class T>
void inBackground(QObject *context, std::function<T()> work, std::function<void(T)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)] {
        T result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done, result] {
                if (guard)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

// How many items the Trash folders still hold.
int itemsLeftInTrash()
{
    int left = 0;
    for (const QString &bin : trashFolders(TrashFolderUse::emptying)) {
        QList<QByteArray> names;
        if (isRealFolder(bin + QStringLiteral("/files")) && listNames(bin + QStringLiteral("/files"), &names))
            left += int(names.size());
    }
    return left;
}

} // namespace

MacBinResult shredMacBinContents()
{
    MacBinResult result;
    const QSet<QString> counted = TrashUndo::countedTrashItems();
    for (const QString &bin : trashFolders(TrashFolderUse::emptying)) {
        const QString files = bin + QStringLiteral("/files");
        QList<QByteArray> names;
        if (!isRealFolder(files) || !listNames(files, &names) || names.isEmpty())
            continue;
        const QString info = bin + QStringLiteral("/info");
        const bool hasInfo = isRealFolder(info);
        for (const QByteArray &name : std::as_const(names)) {
            // A name that has no exact text form cannot be named safely: the desktop's
            // tool is left to remove it.
            const auto text = FileSystem::decodeExactly(name.constData(), std::size_t(name.size()));
            if (!text) {
                ++result.failures;
                continue;
            }
            const QString path = files + QLatin1Char('/') + *text;
            const qint64 size = trashAllocatedSize(path);
            if (!secureShred(path).ok()) {
                ++result.failures;
                continue;
            }
            result.freed += size;
            if (counted.contains(path))
                result.counted += size;
            if (hasInfo)
                ::unlink(QFile::encodeName(info + QLatin1Char('/') + *text + QStringLiteral(".trashinfo")).constData());
        }
        result.foundItems = true;
    }
    return result;
}

// ---------------------------------------------------------------------------------

ShredIntake::ShredIntake(QObject *parent, Measure measure)
    : QObject(parent)
    , m_measure(measure ? std::move(measure) : Measure(measureFolder))
{
}

void ShredIntake::add(const QStringList &paths)
{
    m_pending.append(paths);
    if (!m_busy)
        next();
}

void ShredIntake::next()
{
    m_busy = true;
    const auto queued = [](const QString &path) {
        for (const ShredItem &item : ShredQueue::shared().items()) {
            if (item.path == path)
                return true;
        }
        return false;
    };
    while (!m_pending.isEmpty()) {
        const QString given = m_pending.takeFirst();
        if (given.isEmpty() || !QDir::isAbsolutePath(given))
            continue;
        const QString path = QDir::cleanPath(given);
        if (queued(path))
            continue;
        const QString name = path == QLatin1String("/") ? path : path.section(QLatin1Char('/'), -1);
        struct stat st;
        if (FileSystem::linkStatus(path, &st) && S_ISDIR(st.st_mode)) {
            // A folder is measured on a worker thread; the paths after it wait for it.
            const Measure measure = m_measure;
            inBackground<qint64>(
                this, [measure, path] { return measure(path); },
                [this, path, name](qint64 size) {
                    ShredQueue::shared().add(path, name, size);
                    next();
                });
            return;
        }
        ShredQueue::shared().add(path, name, entrySize(path, m_measure));
    }
    m_busy = false;
    Q_EMIT idle();
}

// ---------------------------------------------------------------------------------

ShredderViewModel::ShredderViewModel(QObject *parent)
    : ShredderViewModel(Services{}, parent)
{
}

ShredderViewModel::ShredderViewModel(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_intake(new ShredIntake(this))
{
    if (!m_services.shred)
        m_services.shred = [](const QString &path) { return secureShred(path); };
    if (!m_services.shredMacBin)
        m_services.shredMacBin = shredMacBinContents;
    connect(m_intake, &ShredIntake::idle, this, &ShredderViewModel::isAddingChanged);
    // The outcome line is read in the language in use, also one chosen after it.
    connect(Texts::shared(), &Texts::languageChanged, this, [this] {
        if (m_feedback)
            Q_EMIT feedbackChanged();
    });
}

ShredderViewModel::~ShredderViewModel() = default;

void ShredderViewModel::registerModule()
{
    ViewModelRegistry::registerFactory(Module::shredder,
                                       [](QObject *parent) -> QObject * { return new ShredderViewModel(parent); });
}

qint64 ShredderViewModel::totalQueuedBytes()
{
    return ShredQueue::shared().totalBytes();
}

void ShredderViewModel::setShredding(bool shredding)
{
    if (shredding == m_isShredding)
        return;
    m_isShredding = shredding;
    Q_EMIT isShreddingChanged();
}

void ShredderViewModel::setFeedback(const LocalizedText &text)
{
    if (m_feedback == text)
        return;
    m_feedback = text;
    Q_EMIT feedbackChanged();
}

void ShredderViewModel::hintEmptyQueue()
{
    setFeedback(addFilesFirstText());
}

void ShredderViewModel::shred()
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return;
    if (ShredQueue::shared().items().isEmpty() || m_isShredding)
        return;
    setShredding(true);
    const QList<ShredItem> snapshot = ShredQueue::shared().items();

    struct Outcome
    {
        qint64 freed = 0;
        qint64 allocated = 0; // what the statistics count: the disk's own figure
        QList<ShredItem> shredded;
        // Items refused because their content lives on under other names, and why.
        QStringList otherNames;
        LocalizedText otherNamesReason;
    };
    const auto shredOne = m_services.shred;
    inBackground<Outcome>(
        this,
        [snapshot, shredOne] {
            Outcome outcome;
            for (const ShredItem &item : snapshot) {
                const qint64 allocated = trashAllocatedSize(item.path);
                const ShredResult result = shredOne(item.path);
                if (result.ok()) {
                    outcome.freed += item.sizeBytes;
                    outcome.allocated += allocated;
                    outcome.shredded.append(item);
                } else if (result.error->code == ShredError::otherNames) {
                    outcome.otherNames.append(item.name);
                    outcome.otherNamesReason = result.error->description();
                }
            }
            return outcome;
        },
        [this](Outcome outcome) {
            for (const ShredItem &item : std::as_const(outcome.shredded))
                ShredQueue::shared().remove(item.id);
            ProgressTracker::shared().record(outcome.allocated, outcome.shredded.size());
            setShredding(false);
            LocalizedText text = outcome.freed >= 1 ? shreddedText(outcome.freed) : nothingShreddedText();
            // A file left alone for its other names is named, with the reason: "shredded"
            // must not be read as covering it.
            if (!outcome.otherNames.isEmpty())
                text = LocalizedText::joined(
                    {text,
                     LocalizedText::joined({LocalizedText::plain(outcome.otherNames.join(QStringLiteral(", "))),
                                            outcome.otherNamesReason},
                                           QStringLiteral(": "))},
                    QStringLiteral(" \u2014 "));
            setFeedback(text);
            Q_EMIT jobFinished();
        });
}

QVariantMap ShredderViewModel::shredQuestion() const
{
    QList<RemovalPlan::Item> items;
    for (const ShredItem &item : ShredQueue::shared().items())
        items.append({item.path, item.name});
    RemovalPlan::Options options;
    options.mode = RemovalPlan::Mode::shred;
    return RemovalQuestion::forView(RemovalPlan::make(items, options));
}

QString ShredderViewModel::queueNote(const QString &path) const
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return localized(QStringLiteral("removal.reason.gone"));
    if (S_ISREG(st.st_mode) && st.st_nlink > 1)
        return localized(QStringLiteral("removal.reason.otherNames"));
    return {};
}

void ShredderViewModel::emptyMacBin()
{
    // Demo mode shows samples: nothing on this disk is touched or recorded.
    if (DemoMode::isOn())
        return;
    if (m_isShredding)
        return;
    setShredding(true);
    setFeedback(shreddingBinText());
    TrashUndo::countedTrashItems(); // the undo store starts here, on its own thread
    inBackground<MacBinResult>(this, m_services.shredMacBin, [this](MacBinResult result) { finishMacBin(result); });
}

void ShredderViewModel::finishMacBin(const MacBinResult &result)
{
    ProgressTracker::shared().record(result.freed - std::clamp<qint64>(result.counted, 0, result.freed), 0);
    // What was shredded out of the Trash can no longer be undone.
    TrashUndo::shared().forgetEmptied();
    setShredding(false);
    if (result.failures == 0 && result.foundItems) {
        setFeedback(result.freed >= 1 ? shreddedText(result.freed) : alreadyEmptyText());
        Q_EMIT jobFinished();
        return;
    }
    // What is left goes to the desktop's tool; it waits for the tool, so it runs on a
    // worker thread.
    // The tool's word is not taken for it: the Trash is emptied when nothing is left in it.
    inBackground<int>(
        this,
        [] {
            if (TrashBin::shared().emptyWithDesktopTool() != TrashBin::ToolResult::succeeded)
                return -1;
            return itemsLeftInTrash();
        },
        [this](int left) {
            setFeedback(left == 0 ? emptiedText() : left < 0 ? couldNotEmptyText() : itemsLeftText(left));
            Q_EMIT jobFinished();
        });
}

void ShredderViewModel::chooseFilesToShred()
{
    FolderChooser::Request request;
    request.mode = FolderChooser::Mode::Files;
    request.multiple = true;
    request.acceptLabel = QStringLiteral("Add");
    FolderChooser::shared().choose(request, this, [this](const QStringList &paths) { addPaths(paths); });
}

void ShredderViewModel::addDropped(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    addPaths(paths);
}

void ShredderViewModel::addPaths(const QStringList &paths)
{
    const bool wasBusy = m_intake->isBusy();
    m_intake->add(paths);
    if (wasBusy != m_intake->isBusy())
        Q_EMIT isAddingChanged();
}
