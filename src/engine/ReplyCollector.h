#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <functional>
#include <optional>

// Reads the body of an HTTP reply with the house's rules: a declared or received length
// over the cap ends the transfer at once, and a reply counts as whole only when it holds
// every byte it announced (Qt can finish a reply cut short by the peer without an error).
namespace ReplyCollector {

struct Collected
{
    enum class End {
        whole,      // the transfer ended; status, error and body tell the rest
        tooLarge,   // the body went (or was declared) over the cap
        timedOut,   // aborted: the transfer time-out, or the caller's own abort()
        incomplete, // fewer or more bytes than the reply announced
    };
    End end = End::whole;
    QByteArray body;
    std::optional<int> status;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;

    // Qt reports an HTTP status of 400 and above as an error; the reply itself arrived.
    bool isStatusError() const;
    // Ended whole without an error, or with one that only stands for its HTTP status.
    bool arrived() const { return end == End::whole && (error == QNetworkReply::NoError || isStatusError()); }
};

// Collects `reply`'s body up to `cap` bytes and calls `done` once when it finishes.
// `done` runs in `context`'s thread and not at all once `context` is gone.
void collect(QNetworkReply *reply, qint64 cap, QObject *context, std::function<void(const Collected &)> done);

} // namespace ReplyCollector
