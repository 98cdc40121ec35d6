/*
 * Shows the picture a subclass draws: a change of size or an update() leads to updatePaintNode,
 * which has draw() make a new image at the window's pixel ratio and hands it to one reused node.
 */
#include "ui/DrawnImageItem.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <cmath>

DrawnImageItem::DrawnImageItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

QSize DrawnImageItem::pixelSize(qreal devicePixelRatio) const
{
    // Rounded up so a fractional edge is still covered: 10.5 wide at ratio 1.5 is 15.75, hence 16
    // pixels.
    return QSize(int(std::ceil(width() * devicePixelRatio)), int(std::ceil(height() * devicePixelRatio)));
}

void DrawnImageItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *DrawnImageItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    QQuickWindow *shownIn = window();
    const qreal dpr = shownIn ? shownIn->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = pixelSize(dpr);
    QImage image = (shownIn && !pixels.isEmpty()) ? draw(pixels, dpr) : QImage();
    if (image.isNull()) {
        delete node;
        return nullptr;
    }
    auto *imageNode = static_cast<QSGImageNode *>(node);
    if (!imageNode) {
        imageNode = shownIn->createImageNode();
        // Owning its texture, the node frees the previous one when setTexture replaces it below.
        imageNode->setOwnsTexture(true);
        imageNode->setFiltering(QSGTexture::Linear);
    }
    imageNode->setTexture(shownIn->createTextureFromImage(image));
    // Sized from the image, so one image pixel meets one device pixel: 16 / 1.5 is about 10.67,
    // not 10.5.
    imageNode->setRect(QRectF(0, 0, image.width() / dpr, image.height() / dpr));
    return imageNode;
}
