#pragma once

#include "platform/OnDeviceModel.h"

#include <QList>
#include <QPointer>
#include <QStringList>

// An on-device model whose answers the test gives by hand: every session it makes is
// kept (while it lives) so the test can answer, stream, fail or see it cancelled.
class ScriptedLanguageSession : public LanguageModelSession
{
    Q_OBJECT
public:
    void respond(const QString &prompt) override { prompts << prompt; kinds << QStringLiteral("respond"); }
    void streamResponse(const QString &prompt) override { prompts << prompt; kinds << QStringLiteral("stream"); }
    void cancel() override { cancelled = true; }

    void answer(const QString &text) { Q_EMIT answered(text); }
    void snapshot(const QString &content, std::optional<LanguageModelUsage> usage = std::nullopt)
    {
        Q_EMIT snapshotReady(LanguageModelSnapshot{content, usage});
    }
    void endStream() { Q_EMIT streamEnded(); }
    void fail(const QString &description) { Q_EMIT failed(description); }

    QString instructions;
    QStringList prompts;
    QStringList kinds;
    bool cancelled = false;
};

class FakeOnDeviceModel : public OnDeviceModel
{
public:
    bool exists() override { return present; }
    Availability availability() override { return state; }
    std::unique_ptr<LanguageModelSession> makeSession(const QString &instructions) override
    {
        auto session = std::make_unique<ScriptedLanguageSession>();
        session->instructions = instructions;
        sessions << session.get();
        return session;
    }
    ScriptedLanguageSession *lastSession() const { return sessions.isEmpty() ? nullptr : sessions.last().data(); }

    Availability state = Availability::available;
    bool present = true;
    QList<QPointer<ScriptedLanguageSession>> sessions;
};

// Puts a fresh fake model in place and returns it.
inline FakeOnDeviceModel &installFakeOnDeviceModel(OnDeviceModel::Availability state = OnDeviceModel::Availability::available)
{
    auto model = std::make_unique<FakeOnDeviceModel>();
    model->state = state;
    FakeOnDeviceModel &ref = *model;
    Service<OnDeviceModel>::set(std::move(model));
    return ref;
}
