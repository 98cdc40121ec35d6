#pragma once

#include "platform/Service.h"

#include <QString>

// A desktop notification.
struct UserNotification
{
    QString identifier; // the program's own name for it
    QString title;
    QString body;       // plain text
    bool playSound = true; // the desktop's default notification sound
};

// Shows desktop notifications. Posting never blocks and never fails visibly: without
// a notification server nothing is shown.
class NotificationCenter
{
public:
    virtual ~NotificationCenter() = default;
    // Call on the main thread.
    virtual void post(const UserNotification &notification) = 0;

    static NotificationCenter &shared() { return Service<NotificationCenter>::get(); }
};
BRINMOOR_DECLARE_SERVICE(NotificationCenter)

// org.freedesktop.Notifications.Notify on the session bus, called asynchronously.
class DBusNotificationCenter : public NotificationCenter
{
public:
    void post(const UserNotification &notification) override;
};
