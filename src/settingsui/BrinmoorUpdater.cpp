/*
 * Finds a newer version through the feed and replaces the running installation with it. A check
 * fetches the manifest, validates it and keeps it in m_available; an install takes that manifest,
 * prepares a locked staging folder beside the installation, lets a job fill it, then swaps and
 * quits. m_installRunning keeps the two apart: while it is set, no check starts or publishes and
 * no repair begins. Status and failure text change through setStatus and setFailed, so that a new
 * status never shows an old failure. The start-up repair deals with what an interrupted swap left
 * behind.
 */
#include "settingsui/BrinmoorUpdater.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "settings/Localization.h"
#include "settings/Texts.h"
#include "settingsui/UpdateBuildSettings.h"
#include "settingsui/UpdateInstallJob.h"
#include "settingsui/UpdateSwap.h"
#include "settingsui/UpdateTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

BrinmoorUpdater *sharedInstance = nullptr;

const QString feedKey = QStringLiteral("app.updateFeedURL");
const QString automaticKey = QStringLiteral("app.autoUpdateCheck");
const QString lastCheckKey = QStringLiteral("app.lastUpdateCheck");
constexpr qint64 checkIntervalMs = 86400LL * 1000;

// lstat describes a link itself, not its target, so the checks built on this refuse a symbolic
// link even when it leads to a proper file or folder. Nothing is returned on any error, a missing
// path included.
std::optional<struct stat> lstatOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st;
}

bool isOwnRealFolder(const QString &path)
{
    const auto st = lstatOf(path);
    return st && S_ISDIR(st->st_mode) && st->st_uid == ::geteuid();
}

bool isRegularFile(const QString &path)
{
    const auto st = lstatOf(path);
    return st && S_ISREG(st->st_mode);
}

// Creating or renaming entries in a folder takes both write and search permission on it, hence the
// two flags.
bool isWritableFolder(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

BrinmoorUpdater &BrinmoorUpdater::shared()
{
    if (!sharedInstance)
        sharedInstance = new BrinmoorUpdater();
    return *sharedInstance;
}

BrinmoorUpdater *BrinmoorUpdater::create(QQmlEngine *, QJSEngine *)
{
    BrinmoorUpdater *updater = &shared();
    QQmlEngine::setObjectOwnership(updater, QQmlEngine::CppOwnership);
    return updater;
}

// References and pointers handed out by shared() or create() dangle after this; callers must fetch
// the instance again.
void BrinmoorUpdater::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

BrinmoorUpdater::BrinmoorUpdater()
    : m_env(productionEnvironment())
    , m_publicKey(builtInPublicKey())
{
    const UserDefaults &d = UserDefaults::standard();
    m_feedURL = d.stringValue(feedKey).value_or(defaultFeedURL());
    m_automatic = d.boolValue(automaticKey).value_or(true);
    // The status line, a failure's text too, is read in the language in use.
    connect(Texts::shared(), &Texts::languageChanged, this, &BrinmoorUpdater::statusChanged);
}

BrinmoorUpdater::~BrinmoorUpdater()
{
    releaseStaging();
}

BrinmoorUpdater::Environment BrinmoorUpdater::productionEnvironment()
{
    Environment env;
    env.executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // For /opt/x/bin/brinmoor the folder is "bin" and installFolder becomes /opt/x. An executable
    // in a folder of another name leaves installFolder empty, which isSelfContained() refuses, so
    // neither install nor repair touches anything.
    const QDir bin = QFileInfo(env.executable).dir();
    if (bin.dirName() == QLatin1String("bin"))
        env.installFolder = QFileInfo(bin.absolutePath()).dir().absolutePath();
    env.processId = QCoreApplication::applicationPid();
    env.quit = [] { QCoreApplication::quit(); };
    env.canWrite = &isWritableFolder;
    return env;
}

void BrinmoorUpdater::setEnvironment(const Environment &environment)
{
    m_env = environment;
}

QString BrinmoorUpdater::builtInPublicKey()
{
    return QString::fromLatin1(UpdateBuildSettings::publicKeyBase64());
}

QString BrinmoorUpdater::defaultFeedURL()
{
    const QString host = QString::fromLatin1(UpdateBuildSettings::feedHost());
    if (host.isEmpty())
        return QString();
    return QStringLiteral("https://%1/downloads/brinmoor/update.json").arg(host);
}

QString BrinmoorUpdater::statusName() const
{
    switch (m_status) {
    case Status::upToDate: return QStringLiteral("upToDate");
    case Status::available: return QStringLiteral("available");
    case Status::failed: return QStringLiteral("failed");
    case Status::idle: return QStringLiteral("idle");
    case Status::checking: return QStringLiteral("checking");
    case Status::downloading: return QStringLiteral("downloading");
    case Status::installing: return QStringLiteral("installing");
    }
    return QStringLiteral("idle");
}

QString BrinmoorUpdater::statusText() const
{
    switch (m_status) {
    case Status::idle:
        return localized(QStringLiteral("updates.status.version"), {currentVersion()});
    case Status::checking:
        return localized(QStringLiteral("updates.status.checking"));
    case Status::upToDate:
        return localized(QStringLiteral("updates.status.latest"), {m_statusPayload});
    case Status::available:
        return localized(QStringLiteral("updates.status.available"), {m_statusPayload});
    case Status::downloading:
        return localized(QStringLiteral("updates.status.downloading"));
    case Status::installing:
        return localized(QStringLiteral("updates.status.installing"));
    case Status::failed:
        return m_failure.text();
    }
    return QString();
}

QString BrinmoorUpdater::currentVersion() const
{
    // With no version set, "0" stands in, so a feed version such as 1.0 counts as newer.
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0") : version;
}

void BrinmoorUpdater::setFeedURL(const QString &url)
{
    // Stored before the comparison, so that setting the address already in use, perhaps the
    // built-in default, still writes it to the user defaults.
    UserDefaults::standard().setString(feedKey, url);
    if (m_feedURL == url)
        return;
    m_feedURL = url;
    Q_EMIT feedURLChanged();
}

void BrinmoorUpdater::setAutomatic(bool on)
{
    UserDefaults::standard().setBool(automaticKey, on);
    if (m_automatic == on)
        return;
    m_automatic = on;
    Q_EMIT automaticChanged();
}

void BrinmoorUpdater::setStatus(Status status, const QString &payload)
{
    if (m_status == status && m_statusPayload == payload && m_failure.isEmpty())
        return;
    m_status = status;
    m_statusPayload = payload;
    m_failure = {};
    Q_EMIT statusChanged();
}

void BrinmoorUpdater::setFailed(const LocalizedText &failure)
{
    if (m_status == Status::failed && m_failure == failure)
        return;
    m_status = Status::failed;
    m_statusPayload.clear();
    m_failure = failure;
    Q_EMIT statusChanged();
}

void BrinmoorUpdater::setAvailable(const std::optional<Manifest> &manifest)
{
    if (m_available == manifest)
        return;
    m_available = manifest;
    Q_EMIT availableChanged();
}

void BrinmoorUpdater::setInstallRunning(bool running)
{
    if (m_installRunning == running)
        return;
    m_installRunning = running;
    Q_EMIT installRunningChanged();
}

QNetworkAccessManager *BrinmoorUpdater::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

void BrinmoorUpdater::checkIfDue()
{
    if (!m_automatic)
        return;
    const auto last = UserDefaults::standard().dateValue(lastCheckKey);
    // Strictly more than a day must have passed: at exactly 86400000 ms the check is not due, one
    // millisecond later it is. Without a valid stored date it is due at once.
    if (last && last->isValid() && Clock::now().toMSecsSinceEpoch() - last->toMSecsSinceEpoch() <= checkIntervalMs)
        return;
    // Queued, so the caller returns before the check runs; the timer is dropped if the updater is
    // destroyed first.
    QTimer::singleShot(0, this, &BrinmoorUpdater::check);
}

void BrinmoorUpdater::check()
{
    // An install under way keeps its status: Install must not come back mid-install.
    if (m_installRunning)
        return;
    // Raised before the address is examined, so that even a check that fails right here outdates
    // an earlier one. If check 1 is still loading when check 2 begins, the answer to 1 finds 1
    // against 2 and is dropped.
    const quint64 generation = ++m_checkGeneration;
    const QString address = m_feedURL.trimmed();
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid()) {
        setFailed(LocalizedText(QStringLiteral("updates.error.noFeed")));
        return;
    }
    // Without a key built in no manifest can be verified: updates are off, so the
    // feed is not even asked.
    if (m_publicKey.isEmpty()) {
        setFailed(LocalizedText(QStringLiteral("updates.error.noKey")));
        return;
    }
    if (!isAllowedUpdateURL(url)) {
        setFailed(LocalizedText(QStringLiteral("updates.error.https")));
        return;
    }
    setStatus(Status::checking);

    UpdateTransfer::Limits limits;
    limits.transferTimeoutMs = m_env.transferTimeoutMs;
    limits.totalTimeoutMs = m_env.feedTotalTimeoutMs;
    limits.maximumBytes = m_env.feedMaximumBytes;
    // Shared by both callbacks, because the pieces arrive after this method has returned; the last
    // callback to go frees the buffer.
    auto body = std::make_shared<QByteArray>();
    UpdateTransfer::get(
        network(), url, limits, this,
        [body](const QByteArray &piece) {
            body->append(piece);
            return true;
        },
        [this, generation, body](const UpdateTransfer::Outcome &outcome) {
            // Only the newest check publishes, and never over an install.
            if (generation != m_checkGeneration || m_installRunning)
                return;
            if (!outcome.ok) {
                setFailed(outcome.error);
                return;
            }
            if (outcome.status != 200) {
                setFailed(LocalizedText(QStringLiteral("updates.error.feedStatus"), {outcome.status}));
                return;
            }
            const auto manifest = Manifest::fromJson(*body);
            if (!manifest) {
                setFailed(LocalizedText(QStringLiteral("updates.error.invalidFeed")));
                return;
            }
            try {
                validate(*manifest);
            } catch (const UpdaterError &error) {
                setFailed(error.text());
                return;
            }
            // Reached only with a validated manifest. A failed check leaves the old date, so the
            // next checkIfDue() can try again without waiting a day.
            UserDefaults::standard().setDate(lastCheckKey, Clock::now());
            // Only a higher version is offered: 1.10 against 1.9 gives 1, while 1.2 against 1.2.0
            // gives 0 and counts as up to date, as does a lower one.
            if (compareVersions(manifest->version, currentVersion()) == 1) {
                // The manifest is set before the status, so a handler of statusChanged that sees
                // "available" can already read it.
                setAvailable(manifest);
                setStatus(Status::available, manifest->version);
            } else {
                setAvailable(std::nullopt);
                setStatus(Status::upToDate, currentVersion());
            }
        });
}

bool BrinmoorUpdater::isSelfContained(const Environment &env)
{
    if (env.installFolder.isEmpty() || env.executable.isEmpty())
        return false;
    const QDir folder(env.installFolder);
    const QString executable = folder.filePath(QLatin1String(executablePath));
    const QString parent = QFileInfo(folder.absolutePath()).dir().absolutePath();
    // The parent must be the user's own as well, since the staging folder is made there and the
    // swap renames within it. Comparing the resolved paths ensures that the folder to be replaced
    // is the one this process runs from, not merely a similar one.
    return isOwnRealFolder(folder.absolutePath()) && isOwnRealFolder(parent)
           && isRegularFile(folder.filePath(QLatin1String(markerFileName))) && isRegularFile(executable)
           && QFileInfo(executable).canonicalFilePath() == QFileInfo(env.executable).canonicalFilePath();
}

QString BrinmoorUpdater::findApp(const QString &folder)
{
    const QString app = QDir(folder).filePath(QLatin1String(appFolderName));
    const auto st = lstatOf(app);
    if (!st || !S_ISDIR(st->st_mode))
        return QString();
    const QDir dir(app);
    if (!isRegularFile(dir.filePath(QLatin1String(markerFileName))))
        return QString();
    const QString executable = dir.filePath(QLatin1String(executablePath));
    const auto exe = lstatOf(executable);
    // The archive must have kept the owner's execute bit, or the relaunch could not start the new
    // version.
    if (!exe || !S_ISREG(exe->st_mode) || !(exe->st_mode & S_IXUSR))
        return QString();
    // The executable's folder must be a real one too: a link would lead out of the tree.
    const auto bin = lstatOf(QFileInfo(executable).absolutePath());
    if (!bin || !S_ISDIR(bin->st_mode))
        return QString();
    return app;
}

void BrinmoorUpdater::install()
{
    if (!m_available || m_installRunning)
        return;
    // A copy, so that the steps below do not depend on m_available while signals are being
    // handled.
    const Manifest manifest = *m_available;
    const QUrl download(manifest.downloadURL, QUrl::StrictMode);
    if (!download.isValid() || !isAllowedUpdateURL(download))
        return;

    // From here on each failure must go through failInstall(), which clears the flag again; a
    // plain return would block checks and installs until the program ends.
    setInstallRunning(true);
    setStatus(Status::downloading);

    try {
        validate(manifest);
    } catch (const UpdaterError &error) {
        failInstall(error.text());
        return;
    }
    // A manifest may lack the checksum and still be offered, but not installed: the request below
    // reads the optional's value and the download is verified against it.
    if (!manifest.sha256) {
        failInstall(LocalizedText(QStringLiteral("updates.error.installNoChecksum")));
        return;
    }
    if (!isSelfContained(m_env)) {
        failInstall(LocalizedText(QStringLiteral("updates.error.notSelfContained")));
        return;
    }
    // The new version is staged beside the installation, so the swap only renames.
    const QString target = QDir(m_env.installFolder).absolutePath();
    const QString parent = QFileInfo(target).dir().absolutePath();
    const auto canWrite = m_env.canWrite ? m_env.canWrite : std::function<bool(const QString &)>(&isWritableFolder);
    // The parent receives the staging folder and the renames. The installation itself must be
    // writable too, because moving a folder under another parent changes its ".." entry, which
    // Linux allows only with write permission on that folder.
    for (const QString &folder : {parent, target}) {
        if (!canWrite(folder)) {
            failInstall(LocalizedText(QStringLiteral("updates.error.cannotWrite"), {folder}));
            return;
        }
    }
    const QString staging = QDir(parent).filePath(UpdateSwap::newStagingName());
    // mkdir fails if the name exists, so a folder already there is never reused, and mode 0700
    // keeps other users out of the staged files.
    if (::mkdir(QFile::encodeName(staging).constData(), 0700) != 0) {
        // Saved at once, as later calls may overwrite errno. Permission errors and a read-only
        // file system name the parent folder; others, such as a full disk, show the system's own
        // text.
        const int error = errno;
        failInstall(error == EACCES || error == EPERM || error == EROFS
                        ? LocalizedText(QStringLiteral("updates.error.cannotWrite"), {parent})
                        : LocalizedText::plain(systemError(error)));
        return;
    }
    // Held until the install fails or the program ends: the start-up repair of another
    // copy of the program leaves the folder alone meanwhile.
    m_stagingLock = UpdateSwap::lockStaging(staging);
    if (m_stagingLock < 0) {
        const int error = errno;
        QDir(staging).removeRecursively();
        failInstall(LocalizedText::plain(systemError(error)));
        return;
    }

    UpdateInstallJob::Request request;
    request.url = download;
    // Lower case is the form hexString() produces, so a checksum written in capitals in the
    // manifest still matches.
    request.expectedSha256 = manifest.sha256->toLower();
    request.stagingFolder = staging;
    request.transferTimeoutMs = m_env.transferTimeoutMs;
    request.totalTimeoutMs = m_env.archiveTotalTimeoutMs;
    request.maximumBytes = m_env.archiveMaximumBytes;
    request.maximumEntries = m_env.maximumEntries;
    request.maximumUnpackedBytes = m_env.maximumUnpackedBytes;
    UpdateInstallJob::start(request, this, [this, staging](const UpdateInstallJob::Result &result) {
        if (result.app.isEmpty()) {
            // Nothing of a failed install stays beside the installation.
            discardStaging(staging);
            // Comes after the clean-up because it signals that no install is running. A handler
            // could start a new one right away, and a later releaseStaging() would then close the
            // new install's lock.
            failInstall(result.error);
            return;
        }
        finishInstall(staging);
    });
}

// Takes over once the staging folder holds the unpacked application. On success m_installRunning
// and the lock stay set until the program ends, so nothing else starts in the meantime.
void BrinmoorUpdater::finishInstall(const QString &stagingFolder)
{
    setStatus(Status::installing);
    const QString target = QDir(m_env.installFolder).absolutePath();
    // The new version takes the installation's place in one step while this program
    // still runs (its files stay open); the old copy is left in the staging folder
    // for the next start to remove. The relaunch script runs before the swap, so that
    // a swap cut short by the program's end is put right without the program.
    const QString error = UpdateSwap::swapAndRelaunch(target, stagingFolder, m_env.processId);
    if (!error.isEmpty()) {
        // A move that could not be put back keeps its marker and the old copy: those
        // stay for the relaunch script and the start-up repair.
        if (QFileInfo::exists(QDir(stagingFolder).filePath(QLatin1String(UpdateSwap::markerName))))
            releaseStaging();
        else
            discardStaging(stagingFolder);
        failInstall(LocalizedText::plain(error));
        return;
    }
    // The callback is copied, so a later setEnvironment() does not change how this install ends.
    // The delay, 400 ms by default, keeps the event loop running long enough for the "installing"
    // status to be drawn.
    const auto quit = m_env.quit;
    QTimer::singleShot(m_env.quitDelayMs, this, [quit] {
        if (quit)
            quit();
    });
}

void BrinmoorUpdater::discardStaging(const QString &stagingFolder)
{
    // Removed while the lock is still held, so that another copy's repair does not work on the
    // same folder at the same time.
    QDir(stagingFolder).removeRecursively();
    releaseStaging();
}

void BrinmoorUpdater::releaseStaging()
{
    // Zero is a valid descriptor, so only negative values mean that no lock is held. Resetting to
    // -1 makes a second call harmless; otherwise it could close a descriptor that has since been
    // reused.
    if (m_stagingLock >= 0)
        ::close(m_stagingLock);
    m_stagingLock = -1;
}

int BrinmoorUpdater::repairInstallation()
{
    if (m_installRunning || !isSelfContained(m_env))
        return 0;
    return UpdateSwap::repair(QDir(m_env.installFolder).absolutePath());
}

void BrinmoorUpdater::startRepair()
{
    if (m_installRunning || !isSelfContained(m_env))
        return;
    // Removing an old copy can take a while: never on the main thread.
    const QString target = QDir(m_env.installFolder).absolutePath();
    // The path is captured by value and no member is touched, so the task does not depend on the
    // updater still being alive.
    QThreadPool::globalInstance()->start([target] { UpdateSwap::repair(target); });
}

void BrinmoorUpdater::failInstall(const LocalizedText &failure)
{
    // The status changes while the install still counts as running, so a check started by a
    // statusChanged handler returns without overwriting the failure.
    setFailed(failure);
    setInstallRunning(false);
}
