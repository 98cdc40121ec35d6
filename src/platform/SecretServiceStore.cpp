#include "platform/SecretServiceStore.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSemaphore>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QStringDecoder>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <memory>

BRINMOOR_DEFAULT_SERVICE(SecretStore, SecretServiceStore)

std::optional<QString> MemorySecretStore::read(const QString &key)
{
    const auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

bool MemorySecretStore::write(const QString &key, const QString &value)
{
    if (failWrites)
        return false;
    m_items.insert(key, value);
    return true;
}
SecretStore::Removal MemorySecretStore::remove(const QString &key)
{
    if (!failRemovals.isEmpty())
        return {Removal::failed, failRemovals};
    return {m_items.remove(key) ? Removal::removed : Removal::notThere, {}};
}

namespace {

// How long one keyring call may take before it counts as failed (a locked keyring
// whose unlock prompt nobody answers, a hung bus).
constexpr int jobTimeoutMs = 15000;

struct JobOutcome
{
    bool ok = false;
    bool answered = false; // false: the job did not finish in time
    QKeychain::Error error = QKeychain::OtherError;
    QString errorText;
    QByteArray data;
};

// Starts `makeJob` on the worker thread and waits for the job to finish.
JobOutcome runJob(QThread &worker, const std::function<QKeychain::Job *()> &makeJob)
{
    auto outcome = std::make_shared<JobOutcome>();
    auto done = std::make_shared<QSemaphore>(0);
    QObject *context = new QObject;
    context->moveToThread(&worker);
    QMetaObject::invokeMethod(context, [context, makeJob, outcome, done] {
        QKeychain::Job *job = makeJob();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, context, [outcome, done, context](QKeychain::Job *j) {
            outcome->answered = true;
            outcome->error = j->error();
            outcome->errorText = j->errorString();
            outcome->ok = j->error() == QKeychain::NoError;
            if (auto *readJob = qobject_cast<QKeychain::ReadPasswordJob *>(j))
                outcome->data = readJob->binaryData();
            context->deleteLater();
            done->release();
        });
        job->start();
    });
    if (!done->tryAcquire(1, jobTimeoutMs))
        return {};
    return *outcome;
}

} // namespace

// One worker for the whole process: the Secret Service client library keeps its
// connection bound to the thread that first used it, so that thread must live on.
QThread &SecretServiceStore::worker()
{
    static QThread *thread = [] {
        auto *t = new QThread;
        t->setObjectName(QStringLiteral("keychain"));
        t->start();
        qAddPostRoutine([] {
            thread->quit();
            thread->wait(2000);
        });
        return t;
    }();
    return *thread;
}

SecretServiceStore::SecretServiceStore() = default;
SecretServiceStore::~SecretServiceStore() = default;

std::optional<QString> SecretServiceStore::read(const QString &key)
{
    const JobOutcome outcome = runJob(worker(), [key]() -> QKeychain::Job * {
        auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(serviceName));
        job->setKey(key);
        return job;
    });
    if (!outcome.ok || outcome.data.isEmpty())
        return std::nullopt;
    // Bytes that are not valid UTF-8 count as no value.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(outcome.data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool SecretServiceStore::write(const QString &key, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    return runJob(worker(), [key, bytes]() -> QKeychain::Job * {
        auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(serviceName));
        job->setKey(key);
        job->setBinaryData(bytes);
        return job;
    }).ok;
}

// Whether a Secret Service provider is on the session bus or can be started by it.
static bool secretServiceOnBus()
{
    static const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusConnectionInterface *names = bus.interface();
    if (!names)
        return false;
    if (names->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

SecretStore::Removal SecretServiceStore::remove(const QString &key)
{
    const JobOutcome outcome = runJob(worker(), [key]() -> QKeychain::Job * {
        auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(serviceName));
        job->setKey(key);
        return job;
    });
    if (outcome.ok)
        return {Removal::removed, {}};
    if (!outcome.answered)
        return {Removal::failed, QStringLiteral("The keyring did not answer.")};
    if (outcome.error == QKeychain::EntryNotFound || outcome.error == QKeychain::NoBackendAvailable)
        return {Removal::notThere, {}};
    // Without any keyring on the bus no key can ever have been stored.
    if (!secretServiceOnBus())
        return {Removal::notThere, {}};
    return {Removal::failed, outcome.errorText.isEmpty() ? QStringLiteral("The keyring refused.") : outcome.errorText};
}
