#include "modules/applications/UpdateFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace UpdateFetch {

namespace {

// The errors Qt derives from an HTTP status: the reply itself arrived.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
           || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

} // namespace

void get(QNetworkAccessManager *manager, const QUrl &url, const Limits &limits, QObject *context,
         std::function<void(const std::optional<Reply> &)> done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = manager->get(request);

    struct State
    {
        QByteArray body;
        bool failed = false;
        bool called = false;
    };
    auto state = std::make_shared<State>();
    const qint64 cap = limits.maximumBytes;
    QPointer<QObject> guard(context);

    auto finish = [state, guard, done](const std::optional<Reply> &result) {
        if (state->called)
            return;
        state->called = true;
        if (guard)
            done(result);
    };

    // The whole request, however slowly its bytes trickle in.
    auto *total = new QTimer(reply);
    total->setSingleShot(true);
    QObject::connect(total, &QTimer::timeout, reply, [reply, state] {
        state->failed = true;
        reply->abort();
    });
    total->start(limits.totalTimeoutMs);

    // A declared length over the cap ends the transfer before the body comes.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state, cap] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap) {
            state->failed = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, cap] {
        if (state->failed)
            return;
        state->body.append(reply->read(cap + 1 - state->body.size()));
        if (state->body.size() > cap) {
            state->failed = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, cap, limits, finish] {
        reply->deleteLater();
        const auto error = reply->error();
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool statusArrived = statusValue.isValid() && statusValue.toInt() > 0;
        if (state->failed
            || (error != QNetworkReply::NoError && !(limits.acceptErrorStatus && statusArrived && isStatusError(error)))) {
            finish(std::nullopt);
            return;
        }
        state->body.append(reply->read(cap + 1 - state->body.size()));
        if (state->body.size() > cap) {
            finish(std::nullopt);
            return;
        }
        // A reply cut short by the peer can end without an error: it must hold every
        // byte it announced.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != state->body.size()) {
            finish(std::nullopt);
            return;
        }
        finish(Reply{statusValue.toInt(), state->body});
    });
}

} // namespace UpdateFetch
