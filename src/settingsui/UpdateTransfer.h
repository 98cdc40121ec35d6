#pragma once

#include "settings/LocalizedText.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// One GET of the self-updater: a transfer time-out (no data for that long), a limit on
// the whole transfer, a cap on the body, redirects only to addresses the updater
// allows and never from https to plain http, and a body counted complete only when it
// holds every byte it announced. The body goes to a sink piece by piece, so an archive
// is never held whole.
namespace UpdateTransfer {

struct Limits
{
    int transferTimeoutMs = 30000;
    int totalTimeoutMs = 60000;
    qint64 maximumBytes = 256 * 1024;
};

struct Outcome
{
    // The reply arrived whole (whatever its HTTP status).
    bool ok = false;
    // The HTTP status; 0 when none arrived.
    int status = 0;
    // Why the transfer failed, read in the language in use; the network's own text is
    // kept plain. Empty when the sink refused a piece.
    LocalizedText error;
    // The sink refused a piece (its own failure, which the caller reports).
    bool sinkFailed = false;
};

// Takes the next piece of the body; false stops the transfer.
using Sink = std::function<bool(const QByteArray &piece)>;

// Sends the request on `manager` and calls `done` once, on `context`'s thread; nothing
// is called once `context` is gone.
void get(QNetworkAccessManager *manager, const QUrl &url, const Limits &limits, QObject *context, Sink sink,
         std::function<void(const Outcome &)> done);

} // namespace UpdateTransfer
