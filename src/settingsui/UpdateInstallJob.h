#pragma once

#include "settings/LocalizedText.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// The heavy half of an install, on a thread of its own: streams the archive into
// "update.zip" in the private staging folder while its SHA-256 is computed, compares
// the digest, unpacks the very same open file into "expanded" and finds the new
// application there. The main thread hears the outcome once.
class UpdateInstallJob : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QUrl url;
        // Lower-case hexadecimal.
        QString expectedSha256;
        // An existing private (0700) folder.
        QString stagingFolder;
        int transferTimeoutMs = 30000;
        int totalTimeoutMs = 30 * 60 * 1000;
        qint64 maximumBytes = 512LL * 1024 * 1024;
        qint64 maximumEntries = 100000;
        qint64 maximumUnpackedBytes = 2LL * 1024 * 1024 * 1024;
    };

    struct Result
    {
        // The new application's folder; empty on failure.
        QString app;
        // The failure, read in the language in use (a system's own error text is kept
        // plain); empty on success.
        LocalizedText error;
    };

    // Starts the job; `done` runs once on `context`'s thread, never after `context` is gone.
    static void start(const Request &request, QObject *context, std::function<void(const Result &)> done);

Q_SIGNALS:
    void finished(const UpdateInstallJob::Result &result);

private:
    explicit UpdateInstallJob(const Request &request);
    ~UpdateInstallJob() override;
    void run();
    void downloaded(bool ok, const LocalizedText &error);
    void finish(const Result &result);

    Request m_request;
    int m_fd = -1;
    QString m_writeError;
    QNetworkAccessManager *m_network = nullptr;
    struct Digest;
    Digest *m_digest = nullptr;
};
