#pragma once

#include <QImage>
#include <QQuickItem>

// An item that shows one image it draws itself, handed to the scene graph as a texture.
// Unlike a painted item it keeps no canvas of its own to clear, copy and paint into on
// every change: the image is drawn once per change of size or look (update()), and the
// scene graph redraws only the part of it under a change elsewhere in the window.
class DrawnImageItem : public QQuickItem
{
    Q_OBJECT
public:
    explicit DrawnImageItem(QQuickItem *parent = nullptr);

    // The item's size in device pixels at `devicePixelRatio`.
    QSize pixelSize(qreal devicePixelRatio) const;

protected:
    // The image of the item at `pixels` (its size times the device pixel ratio), in
    // premultiplied ARGB32; a null image shows nothing.
    virtual QImage draw(QSize pixels, qreal devicePixelRatio) const = 0;

    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
};
