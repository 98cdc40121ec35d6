#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <memory>

// The picture part of a file thumbnail: loads the thumbnail of `path` off the main
// thread and paints it scaled to fill its square (cropping what overflows), clipped to
// a rounded rectangle of `radius`. `ready` tells whether there is a picture; while it
// is false the item paints nothing and the caller shows its placeholder.
class ThumbnailImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // The edge in pixels the thumbnail is asked for (the view asks for twice its size).
    Q_PROPERTY(int requestedEdge READ requestedEdge WRITE setRequestedEdge NOTIFY requestedEdgeChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit ThumbnailImage(QQuickItem *parent = nullptr);
    ~ThumbnailImage() override;

    QString path() const { return m_path; }
    void setPath(const QString &path);
    int requestedEdge() const { return m_edge; }
    void setRequestedEdge(int edge);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool ready() const { return !m_image.isNull(); }
    bool loading() const { return m_loading; }
    QImage image() const { return m_image; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pathChanged();
    void requestedEdgeChanged();
    void radiusChanged();
    void readyChanged();
    void loadingChanged();

protected:
    void componentComplete() override;

private:
    void start();
    void finished(quint64 generation, const QImage &image);

    QString m_path;
    int m_edge = 64;
    qreal m_radius = 6;
    QImage m_image;
    bool m_loading = false;
    bool m_complete = false;
    quint64 m_generation = 0;
    // Shared with the worker: set when the item goes away, so queued work is skipped.
    std::shared_ptr<std::atomic_bool> m_alive;
};
