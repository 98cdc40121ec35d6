/*
 * Maps each message to the two named roles the panel's rows read, on top of the general record
 * list model.
 */
#pragma once

#include "assistant/ChatRecords.h"
#include "ui/RecordListModel.h"

// The turns of a conversation as the chat panel shows them, oldest first.
class ChatMessageListModel : public RecordListModel<ChatMessage>
{
public:
    enum Role { MessageRole = Qt::UserRole + 1, MessageContent };

    using RecordListModel::RecordListModel;

    QHash<int, QByteArray> roleNames() const override
    {
        return {{MessageRole, "messageRole"}, {MessageContent, "messageContent"}};
    }

protected:
    QVariant value(const ChatMessage &message, int, int role) const override
    {
        switch (role) {
        case MessageRole:
            return message.role;
        case MessageContent:
            return message.content;
        default:
            // Any other role, such as Qt::DisplayRole, gets an invalid QVariant, so views that ask
            // for standard roles show nothing.
            return {};
        }
    }
};
