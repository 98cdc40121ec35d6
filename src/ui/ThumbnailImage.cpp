/*
 * Turns a change of path or edge into a background load and paints the picture that comes back.
 * start() drops the old picture, takes a new generation number and queues a job on a private pool.
 * The job posts its image to the application's thread, where finished() keeps it only if its
 * number is still the latest. The job itself touches no member of the item.
 */
#include "ui/ThumbnailImage.h"

#include "ui/ThumbnailLoader.h"

#include <QPainter>
#include <QPainterPath>
#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

namespace {
// A few decoders at a time, so a long list of rows does not crowd the global pool.
QThreadPool &thumbnailPool()
{
    // Built on first use and never deleted, so no pool destructor waits for running decoders at
    // exit.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(5000);
        return p;
    }();
    return *pool;
}
} // namespace

ThumbnailImage::ThumbnailImage(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_alive(std::make_shared<std::atomic_bool>(true))
{
    setAntialiasing(true);
}

ThumbnailImage::~ThumbnailImage()
{
    // Jobs share ownership of the flag, so they can still read it after the item is gone.
    m_alive->store(false);
}

void ThumbnailImage::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    Q_EMIT pathChanged();
    start();
}

void ThumbnailImage::setRequestedEdge(int edge)
{
    if (edge == m_edge)
        return;
    m_edge = edge;
    Q_EMIT requestedEdgeChanged();
    start();
}

void ThumbnailImage::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void ThumbnailImage::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    m_complete = true;
    start();
}

void ThumbnailImage::start()
{
    // QML sets the initial properties one by one; waiting for completion makes them cause one load
    // together.
    if (!m_complete)
        return;
    // Raised even for an empty path, so a job still running for the former file is dropped in
    // finished().
    const quint64 generation = ++m_generation;
    // A new file drops the old picture: a reused view never shows another file's thumbnail.
    if (!m_image.isNull()) {
        m_image = QImage();
        Q_EMIT readyChanged();
        update();
    }
    if (m_path.isEmpty()) {
        if (m_loading) {
            m_loading = false;
            Q_EMIT loadingChanged();
        }
        return;
    }
    if (!m_loading) {
        m_loading = true;
        Q_EMIT loadingChanged();
    }
    const QString path = m_path;
    // decode() takes an edge of 0 or less as "do not scale", hence the floor of 1.
    const int edge = qMax(1, m_edge);
    std::shared_ptr<std::atomic_bool> alive = m_alive;
    QPointer<ThumbnailImage> self(this);
    thumbnailPool().start([path, edge, alive, self, generation] {
        if (!alive->load())
            return;
        const QImage image = ThumbnailLoader::load(path, edge);
        if (!alive->load())
            return;
        // Posted to qApp because the item may be gone by now; `self` is tested on the thread that
        // would run finished().
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, image] {
                if (self)
                    self->finished(generation, image);
            },
            Qt::QueuedConnection);
    });
}

void ThumbnailImage::finished(quint64 generation, const QImage &image)
{
    // If file A took number 1 and file B number 2, A's late result is dropped and `loading` stays
    // true until B's arrives.
    if (generation != m_generation)
        return; // a newer request is on its way
    m_loading = false;
    Q_EMIT loadingChanged();
    if (image.isNull())
        return;
    m_image = image;
    Q_EMIT readyChanged();
    update();
}

void ThumbnailImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QRectF target(0, 0, width(), height());
    if (target.isEmpty())
        return;
    // Scale to fill: the image's centre part with the target's aspect ratio.
    const QSizeF source = m_image.size();
    // For a 64 × 64 target and a 200 × 100 image this gives 100 × 100, and the source rectangle
    // starts at x = 50, y = 0.
    const QSizeF cropped = target.size().scaled(source, Qt::KeepAspectRatio);
    const QRectF sourceRect(QPointF((source.width() - cropped.width()) / 2, (source.height() - cropped.height()) / 2),
                            cropped);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(target, m_radius, m_radius);
    painter->setClipPath(clip);
    painter->drawImage(target, m_image, sourceRect);
}
