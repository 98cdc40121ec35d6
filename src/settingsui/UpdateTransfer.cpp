/*
 * Runs one GET and turns whatever ends it into a single Outcome. get() wires lambdas to the
 * reply's signals and returns at once; they share a State with the byte count and the reason for a
 * stop. Arriving bytes pass through drain() to the sink, and a broken limit goes through
 * stopWith(), which notes the reason and aborts. These paths meet in the finished handler, which
 * takes what is left in the reply, weighs the stop reason before the reply's own error, and
 * reports through done.
 */
#include "settingsui/UpdateTransfer.h"

#include "settings/Localization.h"
#include "settingsui/BrinmoorUpdater.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace UpdateTransfer {

namespace {

enum class Stop { none, tooLarge, timedOut, refusedRedirect, sinkFailed };

// The errors Qt derives from an HTTP status: the reply itself arrived.
bool isStatusError(QNetworkReply::NetworkError error)
{
    // Relies on the order of Qt's enum values, where the 4xx and 5xx errors form two separate
    // runs. A 404 gives ContentNotFoundError, inside the first, so it ends as ok with status 404
    // when its body is whole.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

LocalizedText stopText(Stop stop)
{
    switch (stop) {
    case Stop::tooLarge:
        return LocalizedText(QStringLiteral("updates.error.transfer"));
    case Stop::timedOut:
        return LocalizedText(QStringLiteral("updates.error.timeout"));
    case Stop::refusedRedirect:
        return LocalizedText(QStringLiteral("updates.error.https"));
    case Stop::none:
    case Stop::sinkFailed:
        break;
    }
    return {};
}

} // namespace

void get(QNetworkAccessManager *manager, const QUrl &url, const Limits &limits, QObject *context, Sink sink,
         std::function<void(const Outcome &)> done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.transferTimeoutMs);
    // Under this policy a redirect waits until redirectAllowed is emitted; the redirected handler
    // below does that or aborts.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The bytes as sent, so the count received can be held against Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = manager->get(request);

    // Shared by the handlers, which run after get() has returned; their copies of the pointer keep
    // it alive as long as the connections.
    struct State
    {
        qint64 received = 0;
        Stop stop = Stop::none;
        bool called = false;
    };
    auto state = std::make_shared<State>();
    QPointer<QObject> guard(context);
    const qint64 cap = limits.maximumBytes;

    // The first reason stays. It is stored before abort(), because abort() can emit finished at
    // once and that handler reads it.
    auto stopWith = [reply, state](Stop stop) {
        if (state->stop == Stop::none)
            state->stop = stop;
        reply->abort();
    };
    // Hands over what has arrived; false once the transfer is stopped.
    auto drain = [reply, state, cap, sink, stopWith]() {
        while (state->stop == Stop::none && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(std::min<qint64>(reply->bytesAvailable(), 1 << 20));
            if (piece.isEmpty())
                break;
            state->received += piece.size();
            // A body of exactly the cap passes. The piece that crosses it is counted but never
            // reaches the sink: with a cap of 262144, byte 262145 stops the transfer.
            if (state->received > cap) {
                stopWith(Stop::tooLarge);
                return false;
            }
            if (!sink(piece)) {
                stopWith(Stop::sinkFailed);
                return false;
            }
        }
        return state->stop == Stop::none;
    };

    // The whole transfer, however slowly its bytes trickle in.
    auto *total = new QTimer(reply);
    total->setSingleShot(true);
    QObject::connect(total, &QTimer::timeout, reply, [stopWith] { stopWith(Stop::timedOut); });
    total->start(limits.totalTimeoutMs);

    // Only to addresses the updater allows, and never from https down to plain http.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, url, stopWith](const QUrl &target) {
        // `url` is the address first asked for, so when that is https each hop has to be https
        // too.
        const bool downgrade = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                               && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (target.isValid() && isAllowedUpdateURL(target) && !downgrade)
            Q_EMIT reply->redirectAllowed();
        else
            stopWith(Stop::refusedRedirect);
    });
    // A declared length over the cap ends the transfer before the body comes.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, stopWith] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            stopWith(Stop::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [drain] { drain(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, guard, done, drain] {
        reply->deleteLater();
        if (state->called)
            return;
        state->called = true;
        Outcome outcome;
        const auto error = reply->error();
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool statusArrived = statusValue.isValid() && statusValue.toInt() > 0;
        // Bytes may still wait in the reply. They have to be counted before the length test below,
        // and this drain can itself set a stop, so the stop is looked at afterwards.
        if (state->stop == Stop::none && (error == QNetworkReply::NoError || (statusArrived && isStatusError(error))))
            drain();
        // With 1000 bytes announced and 600 received the result is a transfer error, unless the
        // reply was cancelled for a stall, which gets the time-out text instead.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (state->stop != Stop::none) {
            outcome.sinkFailed = state->stop == Stop::sinkFailed;
            outcome.error = stopText(state->stop);
        } else if (statusArrived && length.isValid() && length.toLongLong() != state->received
                   && error != QNetworkReply::OperationCanceledError) {
            // Cut short by the peer, whether or not the client calls that an error.
            outcome.error = LocalizedText(QStringLiteral("updates.error.transfer"));
        } else if (error == QNetworkReply::OperationCanceledError) {
            // The transfer time-out: no data for too long.
            outcome.error = LocalizedText(QStringLiteral("updates.error.timeout"));
        } else if (error != QNetworkReply::NoError && !(statusArrived && isStatusError(error))) {
            outcome.error = LocalizedText::plain(reply->errorString());
        } else {
            outcome.ok = true;
            outcome.status = statusValue.toInt();
        }
        if (guard)
            done(outcome);
    });
}

} // namespace UpdateTransfer
