#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QUuid>
#include <QVariantList>

// One file or folder put aside for shredding.
struct ShredItem
{
    QUuid id;
    QString path;
    QString name;
    qint64 sizeBytes = 0;

    bool operator==(const ShredItem &) const = default;
};

// The files the user has put aside on the Shredder screen, in the order added. Lives
// on the main thread, kept for the session only. Nothing is checked when an item is
// queued: the protected-path check happens when it is shredded.
class ShredQueue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantList items READ itemsForView NOTIFY itemsChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(qint64 totalBytes READ totalBytes NOTIFY itemsChanged)

public:
    static ShredQueue &shared();
    static ShredQueue *create(QQmlEngine *, QJSEngine *);
    // Tests only.
    static void resetShared();

    const QList<ShredItem> &items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    qint64 totalBytes() const;

    // Queues the path unless that same path is queued already (the queued item then
    // keeps its id, name and size). The item's folder is resolved as it stands now (the
    // user chose it through whatever links lead there); the item itself is kept as is.
    Q_INVOKABLE void add(const QString &path, const QString &name, qint64 sizeBytes);
    // Removes the item with that id; an id that is not queued changes nothing.
    void remove(const QUuid &id);
    Q_INVOKABLE void remove(const QString &id) { remove(QUuid::fromString(id)); }
    Q_INVOKABLE void clear();

    QVariantList itemsForView() const;

Q_SIGNALS:
    void itemsChanged();

private:
    ShredQueue() = default;
    QList<ShredItem> m_items;
};
