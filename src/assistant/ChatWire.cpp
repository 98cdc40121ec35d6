/*
 * Builds one JSON POST for each of three provider formats and turns the reply into a ChatOutcome.
 * Each format function creates the ChatCall, lays out body and headers, and passes them to
 * exchange() with a small parser for that format's answer. exchange() checks the address, sends,
 * and puts the collected reply through a fixed series of tests: end of transfer, network error,
 * status, JSON object, parser. The first test that fails ends the call with its error, and network
 * and HTTP error texts pass through maskedKey() before they are handed on. The requests share one
 * network manager and the two limits at the top.
 */
#include "assistant/ChatWire.h"

#include "assistant/AISettings.h"
#include "engine/ReplyCollector.h"
#include "settings/Localization.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// exchange() reads both limits as it sends a request, so the setters further down are meant to be
// called before it.
int transferTimeoutMs = 60000;
qint64 maxAnswerBytes = 4 * 1024 * 1024;

QNetworkAccessManager &network()
{
    // The manager belongs to the application object and dies with it. The QPointer then turns
    // null, so a request under a later application object makes a fresh manager where a plain
    // static pointer would dangle.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

using Header = QPair<QByteArray, QByteArray>;
using Parser = std::function<ChatOutcome(const QJsonObject &)>;

// A whole, non-negative number of a JSON value; anything else counts as 0.
qint64 countOf(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The bound of 9.0e15 lies just under 2^53 (about 9.007e15), up to which a double holds every
    // whole number exactly, so the cast below neither overflows nor rounds. With this test 120
    // stays 120, while 12.5 and -3 become 0.
    if (d < 0 || d != std::floor(d) || d > 9.0e15)
        return 0;
    return qint64(d);
}

// Tells a count reported as 0 from one that is absent, which countOf() alone cannot, as it answers
// 0 for both. A negative whole number passes here and is then counted as 0.
bool isCount(const QJsonValue &value)
{
    return value.isDouble() && value.toDouble() == std::floor(value.toDouble());
}

// The base URL and a path, with one slash between them.
QString joined(const QString &baseURL, const QString &path)
{
    // Both "v1" and "v1/" with the path "messages" give "v1/messages"; the path itself must come
    // without a leading slash.
    return baseURL.endsWith(QLatin1Char('/')) ? baseURL + path : baseURL + QLatin1Char('/') + path;
}

// The first element of an array member, when it is an object.
std::optional<QJsonObject> firstObject(const QJsonObject &object, const char *key)
{
    // A missing key or a value of another type reads as an empty array, so these shapes end in
    // nullopt too and the parsers answer `badResponse`.
    const QJsonArray array = object.value(QLatin1String(key)).toArray();
    if (array.isEmpty() || !array.first().isObject())
        return std::nullopt;
    return array.first().toObject();
}

// Makes a parser's outcome from the text it found. An empty string is an answer; a missing or null
// text is `badResponse`, and the usage is dropped with it.
ChatOutcome answer(const QJsonValue &text, const ChatUsage &usage)
{
    if (!text.isString())
        return ChatServiceError(ChatServiceError::badResponse);
    return ChatResult{text.toString(), usage, std::nullopt};
}

// Checks the address, posts the body and leaves the rest to the collector's callback. The caller
// does not hold the call yet at this point, so the two refusals go through finishLater() and not
// finish(). The key comes in twice: inside the headers to be sent, and as apiKey for the
// plain-HTTP test and the masking.
void exchange(ChatCall *call, const QString &address, const QString &apiKey, const QList<Header> &headers,
              const QJsonObject &body, const Parser &parse)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // A scheme left out is caught here as well: "localhost:8080/v1" parses with the scheme
    // "localhost" and no host, so it ends as `invalidAddress` and nothing is sent.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        call->finishLater(ChatServiceError(ChatServiceError::invalidAddress, 0, address));
        return;
    }
    // The rule binds only requests that carry a key; a server that needs none may be reached over
    // plain HTTP at any host.
    if (!apiKey.isEmpty() && scheme == QLatin1String("http") && !ChatWire::isLoopbackHost(url.host())) {
        call->finishLater(ChatServiceError(ChatServiceError::insecureAddress));
        return;
    }

    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const Header &h : headers)
        request.setRawHeader(h.first, h.second);

    QNetworkReply *reply = network().post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    // As a child of the call, the reply is deleted with it, even while the transfer is still
    // running.
    reply->setParent(call);

    // Held by both the cancel handler and the collector's callback, which run after this function
    // has returned, so a local variable would be gone. The handler sets it before abort(), because
    // abort() makes the reply finish and the callback must already see the cancellation, or it
    // would report a network error.
    auto cancelled = std::make_shared<bool>(false);
    call->setCancelHandler([reply, cancelled] {
        *cancelled = true;
        reply->abort();
    });
    ReplyCollector::collect(reply, maxAnswerBytes, call,
                            [call, cancelled, apiKey, parse](const ReplyCollector::Collected &got) {
        if (*cancelled || call->isFinished())
            return;
        // How the transfer ended is asked before its network error: a reply aborted by the
        // time-out carries an error too and would otherwise show up as `network`.
        switch (got.end) {
        case ReplyCollector::Collected::End::tooLarge:
            call->finish(ChatServiceError(ChatServiceError::tooLarge));
            return;
        // The transfer time-out aborts the reply; nothing the user did.
        case ReplyCollector::Collected::End::timedOut:
            call->finish(ChatServiceError(ChatServiceError::timedOut));
            return;
        case ReplyCollector::Collected::End::incomplete:
            call->finish(ChatServiceError(ChatServiceError::incomplete));
            return;
        case ReplyCollector::Collected::End::whole:
            break;
        }
        // Statuses of 400 and above come with their body intact; the status check below
        // answers them.
        if (!got.arrived()) {
            call->finish(ChatServiceError(ChatServiceError::network, 0, ChatWire::maskedKey(got.errorString, apiKey)));
            return;
        }

        if (auto failure = ChatWire::checkChatResponse(got.status, got.body)) {
            // A provider that echoes the key back never gets it shown.
            failure->message = ChatWire::maskedKey(failure->message, apiKey);
            call->finish(*failure);
            return;
        }
        ChatServiceError parseError;
        const std::optional<QJsonObject> object = ChatWire::answerObject(got.body, &parseError);
        if (!object) {
            call->finish(parseError);
            return;
        }
        // Reached only with a status from 200 to 299 and a JSON object; the format's own parser
        // decides whether the expected members are there.
        call->finish(parse(*object));
    });
}

// The numeric and the common named character references of a page's text.
QString decodeEntities(const QString &text)
{
    // The lengths are bounded so that toUInt() cannot overflow: seven decimal digits reach
    // 9999999, six hex digits 0xFFFFFF. A longer reference does not match and stays in the text.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("mdash"), QStringLiteral("—")}, {QStringLiteral("ndash"), QStringLiteral("–")},
    };
    QString result;
    qsizetype last = 0;
    // One pass from left to right, copying the text between matches. What was put in is not read
    // again, so an escaped ampersand followed by "lt;" ends as the written reference and not as a
    // "<".
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        result += text.mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString name = m.captured(1);
        // Starts as the whole match, so an unknown name or a refused code keeps its written form.
        QString replacement = m.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            // "#65" and "#x41" both give "A": the hex form drops two characters before the digits,
            // the decimal form one.
            const bool hex = name.size() > 1 && (name.at(1) == QLatin1Char('x') || name.at(1) == QLatin1Char('X'));
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            // Control characters and what is no character at all stay as written.
            if (ok && code >= 0x20 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) && code != 0x7F) {
                const char32_t character = code;
                replacement = QString::fromUcs4(&character, 1);
            }
        } else if (const auto found = named.constFind(name.toLower()); found != named.cend()) {
            replacement = *found;
        }
        result += replacement;
    }
    result += text.mid(last);
    return result;
}

// The readable text of markup, on one line: what lies between the tags.
QString markupText(const QString &markup)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString text = markup;
    // Tags go before the references are decoded, so an escaped "<" in the text is not taken for
    // the start of a tag. Each tag leaves a blank, which keeps the words on both sides of a line
    // break apart; simplified() then folds the runs of blanks.
    text.replace(tag, QStringLiteral(" "));
    return decodeEntities(text).simplified();
}

// An error page's message: its title, else its first heading, else all its text; at
// most 200 characters. Empty when the page holds no readable text. Only the page's
// start is read: error pages are short, and the patterns stay cheap on any body.
QString errorPageText(const QString &body)
{
    static const QRegularExpression hidden(
        QStringLiteral("<!--.*?-->|<(script|style)\\b[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Comments, scripts and styles are never what the page says.
    QString page = body.left(16 * 1024);
    // Must run before the title and heading are searched, or a heading inside a script or comment
    // could be taken for the message. The back reference lets a script end only at a script's
    // closing tag, and a style at a style's.
    page.remove(hidden);
    static const QRegularExpression title(QStringLiteral("<title\\b[^>]*>(.*?)</title\\s*>"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression heading(QStringLiteral("<h[1-6]\\b[^>]*>(.*?)</h[1-6]\\s*>"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    QString text;
    // A pattern without a match captures an empty text, and a title of nothing but blanks or tags
    // becomes empty in markupText(). Both cases move on to the heading, and then to the whole page
    // below.
    for (const QRegularExpression *part : {&title, &heading}) {
        text = markupText(part->match(page).captured(1));
        if (!text.isEmpty())
            break;
    }
    if (text.isEmpty())
        text = markupText(page);
    // A text of 250 characters keeps its first 199 and gets the ellipsis, 200 in all.
    if (text.size() > 200)
        text = text.left(199) + QStringLiteral("…");
    return text;
}

// A body that is a page of markup (HTML, XML) rather than a message.
bool isMarkup(const QString &body)
{
    // A message that merely stands in angle brackets is not markup: a single bracketed word has
    // neither a closing tag nor "/>", so it is shown as written.
    static const QRegularExpression closing(QStringLiteral("</[A-Za-z]|/>"));
    const QString trimmed = body.trimmed();
    return trimmed.startsWith(QLatin1Char('<')) && trimmed.endsWith(QLatin1Char('>')) && trimmed.contains(closing);
}

// The message layout that the Anthropic and OpenAI formats share; roles and order pass through
// unchanged. Gemini builds its own list, since its role names and nesting differ.
QJsonArray plainMessages(const QList<ChatMessage> &messages)
{
    QJsonArray array;
    for (const ChatMessage &m : messages)
        array.append(QJsonObject{{QStringLiteral("role"), m.role}, {QStringLiteral("content"), m.content}});
    return array;
}

} // namespace

namespace ChatWire {

// For both setters, zero or a negative value brings back the default.
void setTransferTimeoutMs(int ms) { transferTimeoutMs = ms > 0 ? ms : 60000; }
void setMaxAnswerBytes(qint64 bytes) { maxAnswerBytes = bytes > 0 ? bytes : 4 * 1024 * 1024; }

// Works in three steps, each on the text the one before left: the key as written, its URL-encoded
// form, then whole runs of Base64. The bullets of a mask are not Base64 characters, so a mask
// already put in ends a run and is copied as it is.
QString maskedKey(const QString &text, const QString &apiKey)
{
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        return text;
    const QString mask = QStringLiteral("••••");
    QString out = text;
    out.replace(key, mask);
    const QByteArray bytes = key.toUtf8();
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(key));
    // A key of plain letters and digits encodes to itself, and the first replacement has already
    // dealt with it.
    if (encoded != key)
        out.replace(encoded, mask, Qt::CaseInsensitive);

    // The Base64 characters that only the key's bytes decide, for each of the three
    // places the key can start at within a group of three bytes. A core of a few
    // characters would hide unrelated text, so a very short key has none.
    QList<QByteArray> cores;
    for (int lead = 0; lead < 3; ++lead) {
        // The zero bytes only shift the key; first and end cut off the characters that share bits
        // with its neighbours. With lead 1 the key starts at bit 8, and characters 0 and 1 cover
        // bits 0 to 11, so first is 13 / 6 = 2. A key of 5 bytes then has end at 48 / 6 = 8, a
        // core of 6 characters.
        const QByteArray all = (QByteArray(lead, '\0') + bytes).toBase64(QByteArray::OmitTrailingEquals);
        const qsizetype first = (8 * lead + 5) / 6;
        const qsizetype end = (8 * (lead + bytes.size())) / 6;
        // Five bytes give six characters at each of the three places. Four bytes give 5, 4 and 5,
        // so a key that short is masked only as written and URL-encoded.
        if (end - first >= 6)
            cores.append(all.mid(first, end - first));
    }
    if (cores.isEmpty())
        return out;
    auto isBase64 = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/'
            || u == '-' || u == '_';
    };
    QString result;
    result.reserve(out.size());
    // Copies other characters one by one and takes each run of Base64 characters as a unit. Both
    // ways move i forward, by one or past the run and its padding, so the loop ends.
    for (qsizetype i = 0; i < out.size();) {
        if (!isBase64(out[i])) {
            result.append(out[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < out.size() && isBase64(out[end]))
            ++end;
        // The "=" signs are kept out of the comparison but are replaced or copied together with
        // their run, so no stray padding stays behind a mask.
        qsizetype padded = end;
        while (padded < out.size() && out[padded] == QLatin1Char('='))
            ++padded;
        // The run in the standard alphabet, so that URL-safe Base64 compares too.
        QByteArray run = out.mid(i, end - i).toLatin1();
        run.replace('-', '+').replace('_', '/');
        const bool holdsKey = std::any_of(cores.cbegin(), cores.cend(), [&run](const QByteArray &core) {
            return run.contains(core);
        });
        if (holdsKey)
            result.append(mask);
        else
            result.append(QStringView(out).mid(i, padded - i));
        i = padded;
    }
    return result;
}

// Decides by the text alone and looks no name up, so any other name for this computer gives false.
// "app.localhost" passes; "localhost.example" does not, because only the end of the name counts.
bool isLoopbackHost(const QString &host)
{
    QString name = host.toLower();
    // The root dot of a fully written name is dropped, so "localhost." is treated as "localhost".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    // An IPv6 host may come in brackets; the address reader below wants "::1" without them.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    QHostAddress address;
    if (!address.setAddress(name))
        return false;
    if (address.isLoopback())
        return true;
    // An IPv4 loopback address written as IPv6.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && QHostAddress(v4).isLoopback();
}

std::optional<ChatServiceError> checkChatResponse(std::optional<int> status, const QByteArray &body)
{
    if (!status)
        return ChatServiceError(ChatServiceError::badResponse);
    if (*status >= 200 && *status <= 299)
        return std::nullopt;
    QString message;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // Each step turns a missing or mistyped member into an empty value, so no body shape needs a
    // test of its own. A body of {"error":"busy"} has no "message" here and is shown as its whole
    // text.
    const QJsonValue provided = doc.object().value(QLatin1String("error")).toObject().value(QLatin1String("message"));
    if (doc.isObject() && provided.isString()) {
        message = provided.toString();
    } else {
        // A body that is not valid UTF-8 leaves the message empty, so the error carries the status
        // alone.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(body);
        // An error page is shown by its text, never as markup.
        if (!utf8.hasError())
            message = isMarkup(text) ? errorPageText(text) : text;
    }
    return ChatServiceError::httpStatus(*status, message);
}

// The error must point to an object: it is written without a null test, and only when nullopt is
// returned.
std::optional<QJsonObject> answerObject(const QByteArray &body, ChatServiceError *error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The reader takes only objects and arrays at the top; a lone string or number
        // is JSON all the same, just not an answer.
        QJsonParseError wrapped;
        // The body 42 fails the first parse, but "[42]" succeeds, so it ends as `badResponse`. An
        // empty body would pass as "[]" too, which is why the next line also asks for something
        // other than blanks; without that it would not be reported as `invalidJSON`.
        QJsonDocument::fromJson("[" + body + "]", &wrapped);
        if (wrapped.error == QJsonParseError::NoError && !body.trimmed().isEmpty())
            *error = ChatServiceError(ChatServiceError::badResponse);
        else
            *error = ChatServiceError(ChatServiceError::invalidJSON, 0, parseError.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = ChatServiceError(ChatServiceError::badResponse);
        return std::nullopt;
    }
    return doc.object();
}

// The system text is a member of its own beside the messages, and the answer is limited to 1024
// tokens. The parser reads only the first element of "content"; usage numbers that are missing
// count as 0 and do not fail the answer.
ChatCall *anthropicMessages(const QString &baseURL, const QString &apiKey, const QList<ChatMessage> &messages,
                            const QString &system, const AISettings &settings)
{
    auto *call = new ChatCall;
    const QJsonObject body{{QStringLiteral("model"), settings.model()},
                           {QStringLiteral("max_tokens"), 1024},
                           {QStringLiteral("system"), system},
                           {QStringLiteral("messages"), plainMessages(messages)}};
    const QList<Header> headers{{"x-api-key", apiKey.toUtf8()}, {"anthropic-version", "2023-06-01"}};
    exchange(call, joined(baseURL, QStringLiteral("messages")), apiKey, headers, body, [](const QJsonObject &reply) {
        const auto first = firstObject(reply, "content");
        if (!first)
            return ChatOutcome(ChatServiceError(ChatServiceError::badResponse));
        const QJsonObject usage = reply.value(QLatin1String("usage")).toObject();
        return answer(first->value(QLatin1String("text")),
                      ChatUsage{countOf(usage.value(QLatin1String("input_tokens"))),
                                countOf(usage.value(QLatin1String("cache_read_input_tokens"))),
                                countOf(usage.value(QLatin1String("output_tokens")))});
    });
    return call;
}

// "assistant" is sent as "model" and any other role as "user". The answer is the first part of the
// first candidate, and either one missing gives `badResponse`. The cached count is fixed at 0,
// since no such number is read from this reply.
ChatCall *geminiGenerateContent(const QString &baseURL, const QString &apiKey, const QList<ChatMessage> &messages,
                                const QString &system, const AISettings &settings)
{
    auto *call = new ChatCall;
    QJsonArray contents;
    for (const ChatMessage &m : messages) {
        const QString role = m.role == QLatin1String("assistant") ? QStringLiteral("model") : QStringLiteral("user");
        contents.append(QJsonObject{{QStringLiteral("role"), role},
                                    {QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), m.content}}}}});
    }
    const QJsonObject body{
        {QStringLiteral("systemInstruction"),
         QJsonObject{{QStringLiteral("parts"), QJsonArray{QJsonObject{{QStringLiteral("text"), system}}}}}},
        {QStringLiteral("contents"), contents}};
    // The model is one path segment: a slash, "?" or "#" in it stays part of the name.
    const QString model = QString::fromLatin1(QUrl::toPercentEncoding(settings.model()));
    const QString address = baseURL + QStringLiteral("/models/") + model + QStringLiteral(":generateContent");
    const QList<Header> headers{{"x-goog-api-key", apiKey.toUtf8()}};
    exchange(call, address, apiKey, headers, body, [](const QJsonObject &reply) {
        const auto candidate = firstObject(reply, "candidates");
        if (!candidate)
            return ChatOutcome(ChatServiceError(ChatServiceError::badResponse));
        const auto part = firstObject(candidate->value(QLatin1String("content")).toObject(), "parts");
        if (!part)
            return ChatOutcome(ChatServiceError(ChatServiceError::badResponse));
        const QJsonObject usage = reply.value(QLatin1String("usageMetadata")).toObject();
        return answer(part->value(QLatin1String("text")),
                      ChatUsage{countOf(usage.value(QLatin1String("promptTokenCount"))), 0,
                                countOf(usage.value(QLatin1String("candidatesTokenCount")))});
    });
    return call;
}

// The system text goes in as the first message, ahead of the conversation. Without a key no
// authorization header is added at all, so a server that asks for none gets no empty "Bearer".
ChatCall *openAIChatCompletions(const QString &baseURL, const QString &apiKey, const QList<ChatMessage> &messages,
                                const QString &system, const AISettings &settings)
{
    auto *call = new ChatCall;
    QJsonArray list{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")}, {QStringLiteral("content"), system}}};
    for (const QJsonValue &m : plainMessages(messages))
        list.append(m);
    const QJsonObject body{{QStringLiteral("model"), settings.model()}, {QStringLiteral("messages"), list}};
    QList<Header> headers;
    if (!apiKey.isEmpty())
        headers << Header{"authorization", "Bearer " + apiKey.toUtf8()};
    exchange(call, joined(baseURL, QStringLiteral("chat/completions")), apiKey, headers, body,
             [](const QJsonObject &reply) {
                 const auto choice = firstObject(reply, "choices");
                 if (!choice)
                     return ChatOutcome(ChatServiceError(ChatServiceError::badResponse));
                 const QJsonObject usage = reply.value(QLatin1String("usage")).toObject();
                 // Cached tokens may be reported in either of two places. The first wins whenever
                 // it is a whole number, even 0: a hit count of 0 beside "cached_tokens" of 64
                 // gives 0, and only without a usable hit count is 64 taken.
                 const QJsonValue hits = usage.value(QLatin1String("prompt_cache_hit_tokens"));
                 const qint64 hitTokens = isCount(hits)
                     ? countOf(hits)
                     : countOf(usage.value(QLatin1String("prompt_tokens_details")).toObject().value(QLatin1String("cached_tokens")));
                 return answer(choice->value(QLatin1String("message")).toObject().value(QLatin1String("content")),
                               ChatUsage{countOf(usage.value(QLatin1String("prompt_tokens"))), hitTokens,
                                         countOf(usage.value(QLatin1String("completion_tokens")))});
             });
    return call;
}

} // namespace ChatWire
