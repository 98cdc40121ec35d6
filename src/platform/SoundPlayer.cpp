/*
 * Turns a named sound into a freedesktop sound-theme event and hands that event to libcanberra.
 * The constructor opens one context, play() uses it and the destructor frees it.
 */
#include "platform/SoundPlayer.h"

#include <canberra.h>

BRINMOOR_DEFAULT_SERVICE(SoundPlayer, CanberraSoundPlayer)

QString SoundPlayer::eventFor(const QString &name)
{
    if (name == QLatin1String("Glass"))
        return QStringLiteral("complete");
    if (name == QLatin1String("Basso") || name == QLatin1String("Funk"))
        return QStringLiteral("dialog-warning");
    if (name == QLatin1String("Ping") || name == QLatin1String("Pop"))
        return QStringLiteral("message");
    // The system beep: nothing to show or open.
    if (name == QLatin1String("Beep"))
        return QStringLiteral("bell");
    return {};
}

CanberraSoundPlayer::CanberraSoundPlayer()
{
    // A null context marks a failed start: play() and the destructor both test for it, so the
    // object stays usable but silent.
    if (ca_context_create(&m_context) != CA_SUCCESS)
        m_context = nullptr;
    else
        ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, "Brinmoor", NULL);
}

CanberraSoundPlayer::~CanberraSoundPlayer()
{
    if (m_context)
        ca_context_destroy(m_context);
}

void CanberraSoundPlayer::play(const QString &name)
{
    const QString event = eventFor(name);
    // An unknown name gives an empty event and ends here too.
    if (!m_context || event.isEmpty())
        return;
    // Fails quietly when no sound server or theme is there.
    ca_context_play(m_context, 0, CA_PROP_EVENT_ID, event.toUtf8().constData(), NULL);
}
