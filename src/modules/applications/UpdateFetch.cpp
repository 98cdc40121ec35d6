/*
 * Starts the GET, then leaves a one-shot timer and the reply collector watching it. The timer
 * never reports a result itself: it sets a shared flag and aborts the reply, and the outcome
 * reaches the caller from the collector's callback, where the flag rules out a timed-out body.
 */
#include "modules/applications/UpdateFetch.h"

#include "engine/ReplyCollector.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace UpdateFetch {

void get(QNetworkAccessManager *manager, const QUrl &url, const Limits &limits, QObject *context,
         std::function<void(const std::optional<Reply> &)> done)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = manager->get(request);

    auto called = std::make_shared<bool>(false);
    auto timedOut = std::make_shared<bool>(false);
    // Turns null when the context is destroyed, so a late result is dropped.
    QPointer<QObject> guard(context);
    auto finish = [called, guard, done](const std::optional<Reply> &result) {
        if (*called)
            return;
        *called = true;
        if (guard)
            done(result);
    };

    // The whole request, however slowly its bytes trickle in.
    auto *total = new QTimer(reply);
    total->setSingleShot(true);
    QObject::connect(total, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        // The flag has to be set first, because abort() can emit finished() before it returns.
        reply->abort();
    });
    total->start(limits.totalTimeoutMs);

    ReplyCollector::collect(reply, limits.maximumBytes, reply,
                            [limits, finish, timedOut](const ReplyCollector::Collected &got) {
        // With acceptErrorStatus, a whole 404 reply passes although Qt reports an error for it.
        const bool usable = got.end == ReplyCollector::Collected::End::whole && !*timedOut
                            && (got.error == QNetworkReply::NoError || (limits.acceptErrorStatus && got.isStatusError()));
        if (!usable) {
            finish(std::nullopt);
            return;
        }
        finish(Reply{got.status.value_or(0), got.body});
    });
}

} // namespace UpdateFetch
