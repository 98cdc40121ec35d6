#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// One GET of an update check, with the house's limits: a transfer time-out (no data for
// that long), a limit on the whole request, a cap on the body, redirects only to places
// as safe (never from https to http), and a reply counted complete only when it holds
// every byte it announced.
namespace UpdateFetch {

struct Limits
{
    int transferTimeoutMs = 10000;
    int totalTimeoutMs = 10000;
    qint64 maximumBytes = 1024 * 1024;
    // Whether a reply with an HTTP error status still hands over its body.
    bool acceptErrorStatus = false;
};

struct Reply
{
    int status = 0;
    QByteArray body;
};

// Sends the request on `manager` and calls `done` once on `context`'s thread: the reply,
// or nothing when the transfer failed, timed out, was cut short or went over the cap.
// Nothing is called once `context` is gone.
void get(QNetworkAccessManager *manager, const QUrl &url, const Limits &limits, QObject *context,
         std::function<void(const std::optional<Reply> &)> done);

} // namespace UpdateFetch
