#include "platform/OnDeviceModel.h"

#include <QTimer>

BRINMOOR_DEFAULT_SERVICE(OnDeviceModel, UnavailableOnDeviceModel)

namespace {

// What a session of a missing model does: every request fails on the next turn.
class AbsentSession : public LanguageModelSession
{
public:
    void respond(const QString &) override { failLater(); }
    void streamResponse(const QString &) override { failLater(); }
    void cancel() override { m_cancelled = true; }

private:
    void failLater()
    {
        m_cancelled = false;
        QTimer::singleShot(0, this, [this] {
            if (!m_cancelled)
                Q_EMIT failed(QStringLiteral("no on-device model"));
        });
    }
    bool m_cancelled = false;
};

} // namespace

std::unique_ptr<LanguageModelSession> UnavailableOnDeviceModel::makeSession(const QString &)
{
    return std::make_unique<AbsentSession>();
}
