#pragma once

#include "platform/NotificationCenter.h"

#include <QList>

// Keeps the notifications that would have been shown.
class RecordingNotificationCenter : public NotificationCenter
{
public:
    void post(const UserNotification &notification) override { posted.append(notification); }
    QList<UserNotification> posted;
};
