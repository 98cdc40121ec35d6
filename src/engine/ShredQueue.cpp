#include "engine/ShredQueue.h"

namespace {
ShredQueue *sharedInstance = nullptr;
}

ShredQueue &ShredQueue::shared()
{
    if (!sharedInstance)
        sharedInstance = new ShredQueue();
    return *sharedInstance;
}

ShredQueue *ShredQueue::create(QQmlEngine *, QJSEngine *)
{
    ShredQueue *queue = &shared();
    QQmlEngine::setObjectOwnership(queue, QQmlEngine::CppOwnership);
    return queue;
}

void ShredQueue::resetShared()
{
    delete sharedInstance;
    sharedInstance = nullptr;
}

qint64 ShredQueue::totalBytes() const
{
    qint64 total = 0;
    for (const ShredItem &item : m_items)
        total += item.sizeBytes;
    return total;
}

void ShredQueue::add(const QString &path, const QString &name, qint64 sizeBytes)
{
    for (const ShredItem &item : m_items) {
        if (item.path == path)
            return;
    }
    m_items.append(ShredItem{QUuid::createUuid(), path, name, sizeBytes});
    emit itemsChanged();
}

void ShredQueue::remove(const QUuid &id)
{
    if (m_items.removeIf([&id](const ShredItem &item) { return item.id == id; }) > 0)
        emit itemsChanged();
}

void ShredQueue::clear()
{
    if (m_items.isEmpty())
        return;
    m_items.clear();
    emit itemsChanged();
}

QVariantList ShredQueue::itemsForView() const
{
    QVariantList list;
    for (const ShredItem &item : m_items) {
        list.append(QVariantMap{{"id", item.id.toString(QUuid::WithoutBraces)},
                                {"path", item.path},
                                {"name", item.name},
                                {"sizeBytes", item.sizeBytes}});
    }
    return list;
}
