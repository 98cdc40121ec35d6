#pragma once

#include "platform/Service.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

// Token counts of an on-device answer, as far as the model reports them.
struct LanguageModelUsage
{
    qint64 inputTokens = 0;
    qint64 cachedInputTokens = 0;
    qint64 outputTokens = 0;
};

// One stage of a growing answer: the whole text so far and, where the model
// reports it, the usage so far.
struct LanguageModelSnapshot
{
    QString content;
    std::optional<LanguageModelUsage> usage;
};

// One conversation with the on-device model, made with fixed instructions. It runs
// one request at a time; its signals come on the thread that made it, never from
// inside the call that started the request.
class LanguageModelSession : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // One complete answer: `answered` or `failed` follows.
    virtual void respond(const QString &prompt) = 0;
    // A growing answer: `snapshotReady` for every stage, then `streamEnded` or `failed`.
    virtual void streamResponse(const QString &prompt) = 0;
    // Stops the running request; nothing more is signalled for it.
    virtual void cancel() = 0;

Q_SIGNALS:
    void answered(const QString &text);
    void snapshotReady(const LanguageModelSnapshot &snapshot);
    void streamEnded();
    void failed(const QString &description);
};

// The operating system's on-device language model.
class OnDeviceModel
{
public:
    enum class Availability {
        available,
        systemTooOld,
        deviceNotEligible,
        intelligenceDisabled,
        modelNotReady,
        otherReason,
    };

    virtual ~OnDeviceModel() = default;
    // Whether this system has such a model at all (even one that is off or still
    // loading). Where it has none, the screens do not offer it.
    virtual bool exists() = 0;
    // Asked afresh at every call.
    virtual Availability availability() = 0;
    // A new session whose every answer follows `instructions`.
    virtual std::unique_ptr<LanguageModelSession> makeSession(const QString &instructions) = 0;

    static OnDeviceModel &shared() { return Service<OnDeviceModel>::get(); }
};
BRINMOOR_DECLARE_SERVICE(OnDeviceModel)

// This desktop offers no on-device model: always unavailable, for a reason it
// cannot name.
class UnavailableOnDeviceModel : public OnDeviceModel
{
public:
    bool exists() override { return false; }
    Availability availability() override { return Availability::otherReason; }
    std::unique_ptr<LanguageModelSession> makeSession(const QString &instructions) override;
};
