/*
 * Drains a network reply into memory and hands the caller one verdict on how the transfer ended.
 * The three signal handlers share one State, which lives as long as the lambdas holding it. Data
 * handlers only gather bytes or abort; the finished handler picks the verdict and is the one that
 * calls done.
 */
#include "engine/ReplyCollector.h"

#include <QNetworkRequest>

#include <memory>

namespace ReplyCollector {

// Needs both halves: a 404 with ContentNotFoundError passes, while a 404 whose connection then
// broke carries a transport error and does not.
bool Collected::isStatusError() const
{
    if (!status || *status < 300)
        return false;
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
           || error == QNetworkReply::ProtocolInvalidOperationError
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

void collect(QNetworkReply *reply, qint64 cap, QObject *context, std::function<void(const Collected &)> done)
{
    struct State
    {
        QByteArray body;
        bool tooLarge = false;
    };
    auto state = std::make_shared<State>();
    // The flag goes up before abort(), because abort() emits finished and that handler would
    // otherwise report timedOut.
    auto overCap = [reply, state] {
        state->tooLarge = true;
        reply->abort();
    };
    auto take = [reply, state, cap, overCap] {
        if (state->tooLarge || !reply->isOpen())
            return;
        // Asks for one byte past the cap at most, enough to prove an overrun: with cap 10 and 8
        // bytes held it reads up to 3, and 11 > 10 aborts.
        state->body.append(reply->read(cap + 1 - state->body.size()));
        if (state->body.size() > cap)
            overCap();
    };

    // A declared length over the cap ends the transfer before the body comes.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, overCap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            overCap();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, state, take, done = std::move(done)] {
        reply->deleteLater();
        Collected result;
        // Bytes still buffered are drained first; they too can cross the cap, so tooLarge is
        // tested afterwards.
        if (!state->tooLarge)
            take();
        if (state->tooLarge) {
            result.end = Collected::End::tooLarge;
            done(result);
            return;
        }
        result.error = reply->error();
        result.errorString = reply->errorString();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() > 0)
            result.status = status.toInt();
        if (result.error == QNetworkReply::OperationCanceledError || result.error == QNetworkReply::TimeoutError) {
            result.end = Collected::End::timedOut;
            done(result);
            return;
        }
        // A compressed reply announces the compressed length; its decoder checks it instead.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const QByteArray encoding = reply->rawHeader("Content-Encoding").toLower();
        const bool encoded = !encoding.isEmpty() && encoding != "identity";
        // If 500 bytes were announced and 420 arrived, the result is incomplete and its body stays
        // empty.
        if (result.status && length.isValid() && !encoded && length.toLongLong() != state->body.size()) {
            result.end = Collected::End::incomplete;
            done(result);
            return;
        }
        result.body = std::move(state->body);
        done(result);
    });
}

} // namespace ReplyCollector
