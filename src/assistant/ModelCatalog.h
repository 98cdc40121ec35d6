#pragma once

#include "assistant/AIProvider.h"
#include "settings/LocalizedText.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Why a model list could not be fetched. The first three kinds are the catalog's own,
// with fixed English texts; the others carry what went wrong below it.
class ModelCatalogError
{
public:
    enum Kind {
        http,      // status, message (the first 200 characters of the body)
        badURL,
        empty,
        insecure,  // a key would travel over plain HTTP to another computer
        network,   // message: the network's own description
        timedOut,  // no data for the transfer time-out
        incomplete,
        tooLarge,
        cancelled,
    };

    explicit ModelCatalogError(Kind kind = empty, int status = 0, const QString &message = {})
        : kind(kind), status(status), message(message)
    {
    }

    // Kept as its words: read in the language in use when shown.
    LocalizedText description() const;
    QString errorDescription() const;

    Kind kind;
    int status;
    QString message;
};
Q_DECLARE_METATYPE(ModelCatalogError)

// A model-list request on its way. `finished` comes exactly once, on the main thread and
// never from inside the call that started it; the object deletes itself afterwards.
class ModelListCall : public QObject
{
    Q_OBJECT
public:
    explicit ModelListCall(QObject *parent = nullptr) : QObject(parent) {}

    bool isFinished() const { return m_finished; }
    void cancel();

    // For the request: delivers the outcome once (later calls are ignored).
    void finish(const QStringList &names, const std::optional<ModelCatalogError> &error);
    void finishLater(const ModelCatalogError &error);
    void setCancelHandler(std::function<void()> handler) { m_cancelHandler = std::move(handler); }

Q_SIGNALS:
    // `names` is sorted and without duplicates when `ok`; otherwise `error` tells why.
    void finished(bool ok, const QStringList &names, const ModelCatalogError &error);

private:
    bool m_finished = false;
    std::function<void()> m_cancelHandler;
};

namespace ModelCatalog {

// One GET of "<base URL>/models" with the provider's authentication; the base URL is
// trimmed of white space and slashes, the key is sent as given. A key travels only over
// HTTPS or to a server on this computer.
ModelListCall *fetchModelList(AIProviderType provider, const QString &baseURL, const QString &apiKey);

// The address the list is asked at, or nothing when the base URL is not usable.
std::optional<QString> modelsAddress(const QString &baseURL);

// The model names of a reply body: "data"[]."id" first, then "models"[]."name" / "id" /
// "model" without a leading "models/"; each once, sorted by code point.
QStringList namesFromBody(const QByteArray &body);

// The first `count` user-perceived characters of a text.
QString leadingCharacters(const QString &text, int count);

// Test hooks: the transfer time-out (20 s) and the size cap of a reply (16 MiB).
void setTransferTimeoutMs(int ms);
void setMaxReplyBytes(qint64 bytes);

} // namespace ModelCatalog
