/*
 * Asks a provider for its list of models with one GET and reports sorted, distinct names or a
 * ModelCatalogError. fetchModelList() builds the address, picks the key header by provider and
 * returns a ModelListCall at once; the collector's callback later checks the reply and ends the
 * call through finish(). Cancelling, refusals and replies all end in that same finish(), whose
 * flag lets only the first of them emit the signal. The call then deletes itself, so a receiver
 * must not keep the pointer.
 */
#include "assistant/ModelCatalog.h"

#include "assistant/ChatWire.h"
#include "engine/ReplyCollector.h"
#include "settings/Localization.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

int transferTimeoutMs = 20000;
qint64 maxReplyBytes = 16 * 1024 * 1024;

QNetworkAccessManager &network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

// The body as UTF-8 text, or the empty text when it is not UTF-8.
QString utf8OrEmpty(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

// A provider that echoes the key back never gets it shown.
QString masked(const QString &text, const QString &apiKey)
{
    return ChatWire::maskedKey(text, apiKey);
}

} // namespace

LocalizedText ModelCatalogError::description() const
{
    switch (kind) {
    case http:
        return LocalizedText::plain(QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ") + message);
    case badURL:
        return LocalizedText(QStringLiteral("ai.model.badURL"));
    case empty:
        return LocalizedText(QStringLiteral("ai.model.none"));
    case insecure:
        return LocalizedText(QStringLiteral("chat.error.insecureAddress"));
    case network:
        return LocalizedText(QStringLiteral("chat.error.network"), {message});
    case timedOut:
        return LocalizedText(QStringLiteral("chat.error.timedOut"));
    case incomplete:
        return LocalizedText(QStringLiteral("chat.error.incomplete"));
    case tooLarge:
        return LocalizedText(QStringLiteral("chat.error.tooLarge"));
    case cancelled:
        return LocalizedText(QStringLiteral("chat.error.cancelled"));
    }
    return {};
}

QString ModelCatalogError::errorDescription() const { return description().text(); }

// The handler is moved out before it runs, so a cancel() from within it cannot run it a second
// time. The handler aborts the transfer and makes the collector's callback stay silent; the line
// after it is what reports `cancelled`.
void ModelListCall::cancel()
{
    if (m_finished)
        return;
    if (auto handler = std::exchange(m_cancelHandler, {}))
        handler();
    finish({}, ModelCatalogError(ModelCatalogError::cancelled));
}

void ModelListCall::finish(const QStringList &names, const std::optional<ModelCatalogError> &error)
{
    if (m_finished)
        return;
    // Set before the signal goes out, so a slot that calls cancel() or finish() returns at once
    // and does not emit again. On success the signal carries a default error, which means nothing
    // beside the true flag.
    m_finished = true;
    m_cancelHandler = {};
    Q_EMIT finished(!error.has_value(), names, error.value_or(ModelCatalogError()));
    deleteLater();
}

// Waits for the next turn of the event loop, which gives the caller of fetchModelList() time to
// connect to the signal. With the call as context the timer does nothing once the call is deleted,
// and after a cancel() the late finish() has no effect.
void ModelListCall::finishLater(const ModelCatalogError &error)
{
    QTimer::singleShot(0, this, [this, error] { finish({}, error); });
}

namespace ModelCatalog {

void setTransferTimeoutMs(int ms) { transferTimeoutMs = ms > 0 ? ms : 20000; }
void setMaxReplyBytes(qint64 bytes) { maxReplyBytes = bytes > 0 ? bytes : 16 * 1024 * 1024; }

// Strips blanks and then slashes from both ends before adding the path, so "v1", "v1/" and "v1//"
// all end in "v1/models". Nothing is returned for an empty base, or for one that lacks a host or
// an http or https scheme.
std::optional<QString> modelsAddress(const QString &baseURL)
{
    QString trimmed = baseURL.trimmed();
    qsizetype start = 0;
    qsizetype end = trimmed.size();
    while (start < end && trimmed.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && trimmed.at(end - 1) == QLatin1Char('/'))
        --end;
    trimmed = trimmed.mid(start, end - start);
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString address = trimmed + QStringLiteral("/models");
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return address;
}

// Reads two layouts and joins what both give: "data" with an "id" per element, and "models" with a
// name in one of three fields. A body that is no JSON object gives an empty list, which
// fetchModelList() reports as `empty`.
QStringList namesFromBody(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    QStringList names;
    for (const QJsonValue &element : object.value(QLatin1String("data")).toArray()) {
        const QJsonValue id = element.toObject().value(QLatin1String("id"));
        if (id.isString())
            names.append(id.toString());
    }
    static const QLatin1String prefix("models/");
    for (const QJsonValue &element : object.value(QLatin1String("models")).toArray()) {
        const QJsonObject model = element.toObject();
        QString name;
        bool found = false;
        // The first field that holds a string wins, in this order; an element with none of them is
        // skipped. A "name" of "models/abc" is listed as "abc".
        for (const char *field : {"name", "id", "model"}) {
            const QJsonValue value = model.value(QLatin1String(field));
            if (value.isString()) {
                name = value.toString();
                found = true;
                break;
            }
        }
        if (!found)
            continue;
        if (name.startsWith(prefix))
            name.remove(0, prefix.size());
        names.append(name);
    }
    // unique() removes only equal neighbours, so the sort has to come first. The order is by
    // character code, with capitals ahead of small letters.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Counts what a reader sees as one character, so a letter with a combining accent is one and is
// not cut apart. A text with fewer than count characters comes back whole.
QString leadingCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    return text.left(finder.position());
}

ModelListCall *fetchModelList(AIProviderType provider, const QString &baseURL, const QString &apiKey)
{
    auto *call = new ModelListCall;
    const std::optional<QString> address = modelsAddress(baseURL);
    if (!address) {
        call->finishLater(ModelCatalogError(ModelCatalogError::badURL));
        return call;
    }
    const QUrl url(*address);

    QList<QPair<QByteArray, QByteArray>> headers;
    switch (provider) {
    case AIProviderType::google:
        headers.append(qMakePair(QByteArray("x-goog-api-key"), apiKey.toUtf8()));
        break;
    case AIProviderType::anthropic:
        headers.append(qMakePair(QByteArray("x-api-key"), apiKey.toUtf8()));
        headers.append(qMakePair(QByteArray("anthropic-version"), QByteArray("2023-06-01")));
        break;
    default:
        // Without a key these providers get no authorization header, which suits servers that need
        // none.
        if (!apiKey.isEmpty())
            headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + apiKey.toUtf8()));
        break;
    }
    const bool sendsKey = !apiKey.isEmpty();
    if (sendsKey && url.scheme().toLower() == QLatin1String("http") && !ChatWire::isLoopbackHost(url.host())) {
        call->finishLater(ModelCatalogError(ModelCatalogError::insecure));
        return call;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);

    QNetworkReply *reply = network().get(request);
    reply->setParent(call);

    auto cancelled = std::make_shared<bool>(false);
    // The flag is set before abort(), since the abort makes the reply finish and the callback has
    // to find the flag already set. It is shared because both lambdas outlive this function.
    call->setCancelHandler([reply, cancelled] {
        *cancelled = true;
        reply->abort();
    });
    ReplyCollector::collect(reply, maxReplyBytes, call, [call, cancelled, apiKey](const ReplyCollector::Collected &got) {
        if (*cancelled || call->isFinished())
            return;
        switch (got.end) {
        case ReplyCollector::Collected::End::tooLarge:
            call->finish({}, ModelCatalogError(ModelCatalogError::tooLarge));
            return;
        case ReplyCollector::Collected::End::timedOut:
            call->finish({}, ModelCatalogError(ModelCatalogError::timedOut));
            return;
        case ReplyCollector::Collected::End::incomplete:
            call->finish({}, ModelCatalogError(ModelCatalogError::incomplete));
            return;
        case ReplyCollector::Collected::End::whole:
            break;
        }
        // Comes before the network error because Qt reports statuses of 400 and above as errors
        // too, and the provider's own message would be lost. A reply without a status goes on to
        // the next test.
        if (got.status && (*got.status < 200 || *got.status > 299)) {
            // The key is masked before the text is cut: a key split at character 200 would no
            // longer be recognised, and its first part would be shown.
            const QString message = ModelCatalog::leadingCharacters(masked(utf8OrEmpty(got.body), apiKey), 200);
            call->finish({}, ModelCatalogError(ModelCatalogError::http, *got.status, message));
            return;
        }
        if (got.error != QNetworkReply::NoError) {
            call->finish({}, ModelCatalogError(ModelCatalogError::network, 0, masked(got.errorString, apiKey)));
            return;
        }
        const QStringList names = ModelCatalog::namesFromBody(got.body);
        if (names.isEmpty()) {
            call->finish({}, ModelCatalogError(ModelCatalogError::empty));
            return;
        }
        call->finish(names, std::nullopt);
    });
    return call;
}

} // namespace ModelCatalog
