#include "engine/ShredQueue.h"

#include <QDir>
#include <QFileInfo>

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

void ShredQueue::add(const QString &chosenPath, const QString &name, qint64 sizeBytes)
{
    // The user chose this item now, through whatever links lead to it (a Downloads folder
    // kept on another disk): its folder is taken as it resolves now, so the shred walks
    // to it without a link on the way. The item itself is never followed.
    QString path = QDir::cleanPath(chosenPath);
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0) {
        const QString folder = QFileInfo(path.left(slash)).canonicalFilePath();
        if (!folder.isEmpty())
            path = (folder == QLatin1String("/") ? QString() : folder) + path.mid(slash);
    }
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
