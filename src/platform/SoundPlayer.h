#pragma once

#include "platform/Service.h"

#include <QString>

// Short named sounds that confirm an action. No sound server means silence.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Plays the sound of that name; a name without a sound plays nothing.
    virtual void play(const QString &name) = 0;

    static SoundPlayer &shared() { return Service<SoundPlayer>::get(); }
    // The freedesktop sound-theme event that stands for a named sound, or empty.
    static QString eventFor(const QString &name);
};
BRINMOOR_DECLARE_SERVICE(SoundPlayer)

// libcanberra, playing the freedesktop sound theme.
class CanberraSoundPlayer : public SoundPlayer
{
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    void play(const QString &name) override;

private:
    struct ca_context *m_context = nullptr;
};
