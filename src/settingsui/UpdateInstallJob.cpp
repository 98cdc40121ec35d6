/*
 * Downloads an update archive, checks it and unpacks it on a worker thread, then reports the
 * result on the caller's side. Control runs from start through run, the transfer callbacks and
 * downloaded to finish, and a failure on the way goes straight to finish. One open descriptor,
 * m_fd, carries the data: the transfer writes through it and the unpacking reads through it, so
 * the archive is not reopened by name in between. The digest is compared before unpacking begins.
 */
#include "settingsui/UpdateInstallJob.h"

#include "engine/FileDigest.h"
#include "settings/Localization.h"
#include "settingsui/BrinmoorUpdater.h"
#include "settingsui/UpdateArchive.h"
#include "settingsui/UpdateTransfer.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct UpdateInstallJob::Digest
{
    FileDigest::Hasher hasher{FileDigest::Algorithm::sha256};
};

void UpdateInstallJob::start(const Request &request, QObject *context, std::function<void(const Result &)> done)
{
    auto *thread = new QThread();
    auto *job = new UpdateInstallJob(request);
    job->moveToThread(thread);
    QPointer<QObject> guard(context);
    // The signal is sent from the worker thread, so this call is queued to the thread of
    // `context`, which needs a running event loop. The guard is tested when the queued call runs.
    QObject::connect(job, &UpdateInstallJob::finished, context, [done, guard](const Result &result) {
        if (guard)
            done(result);
    });
    QObject::connect(thread, &QThread::started, job, &UpdateInstallJob::run);
    // Shutdown is a chain: finish deletes the job, the job's destruction asks the thread to quit,
    // and the ended thread is deleted. Without one of these links the thread would keep running or
    // leak.
    QObject::connect(job, &QObject::destroyed, thread, &QThread::quit);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

UpdateInstallJob::UpdateInstallJob(const Request &request)
    : m_request(request)
    , m_digest(new Digest)
{
}

UpdateInstallJob::~UpdateInstallJob()
{
    if (m_fd >= 0)
        ::close(m_fd);
    delete m_digest;
}

void UpdateInstallJob::run()
{
    const QString archive = QDir(m_request.stagingFolder).filePath(QStringLiteral("update.zip"));
    m_fd = ::open(QFile::encodeName(archive).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        finish({QString(), LocalizedText::plain(QString::fromLocal8Bit(std::strerror(errno)))});
        return;
    }
    // Created here and not in the constructor, which still runs on the caller's thread: a child
    // object has to live in the same thread as its parent.
    m_network = new QNetworkAccessManager(this);
    UpdateTransfer::Limits limits;
    limits.transferTimeoutMs = m_request.transferTimeoutMs;
    limits.totalTimeoutMs = m_request.totalTimeoutMs;
    limits.maximumBytes = m_request.maximumBytes;
    UpdateTransfer::get(
        m_network, m_request.url, limits, this,
        [this](const QByteArray &piece) {
            // The bytes are hashed as they are written: the digest covers exactly what the
            // file holds, and the same descriptor is unpacked afterwards.
            qsizetype written = 0;
            // A write may take only part of a piece: of 16384 bytes with 10000 taken, the next
            // turn offers the remaining 6384.
            while (written < piece.size()) {
                const ssize_t n = ::write(m_fd, piece.constData() + written, size_t(piece.size() - written));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // A write of zero bytes sets no errno, so it is reported as a full disk.
                    m_writeError = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
                    return false;
                }
                written += n;
            }
            m_digest->hasher.add(piece);
            return true;
        },
        [this](const UpdateTransfer::Outcome &outcome) {
            // The HTTP status is not examined: a wrong body fails the digest.
            downloaded(outcome.ok, outcome.sinkFailed ? LocalizedText::plain(m_writeError) : outcome.error);
        });
}

void UpdateInstallJob::downloaded(bool ok, const LocalizedText &error)
{
    if (!ok) {
        finish({QString(), error});
        return;
    }
    const QString digest = BrinmoorUpdater::hexString(m_digest->hasher.finish());
    // An exact comparison: hexString gives lower-case digits, so the expected digest must be
    // lower-case too.
    if (digest != m_request.expectedSha256) {
        finish({QString(), LocalizedText(QStringLiteral("updates.error.checksum"))});
        return;
    }
    const QString expanded = QDir(m_request.stagingFolder).filePath(QStringLiteral("expanded"));
    // mkdir fails on an existing name, which guarantees unpack the new, empty folder it expects.
    if (::mkdir(QFile::encodeName(expanded).constData(), 0700) != 0) {
        finish({QString(), LocalizedText::plain(QString::fromLocal8Bit(std::strerror(errno)))});
        return;
    }
    UpdateArchive::Caps caps;
    caps.maximumEntries = m_request.maximumEntries;
    caps.maximumUnpackedBytes = m_request.maximumUnpackedBytes;
    if (!UpdateArchive::unpack(m_fd, expanded, caps)) {
        finish({QString(), LocalizedText(QStringLiteral("updates.error.archive"))});
        return;
    }
    const QString app = BrinmoorUpdater::findApp(expanded);
    if (app.isEmpty()) {
        finish({QString(), LocalizedText(QStringLiteral("updates.error.noApp"))});
        return;
    }
    finish({app, {}});
}

void UpdateInstallJob::finish(const Result &result)
{
    Q_EMIT finished(result);
    deleteLater();
}
