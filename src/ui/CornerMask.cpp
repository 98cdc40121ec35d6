#include "ui/CornerMask.h"

#include <QPainter>
#include <QSGTextureProvider>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include <algorithm>

namespace {

// Paints with the renderer's own painter: the corners outside the rim are taken out of
// what the layer holds so far (destination-out), the rim's edge partly, so it stays
// smooth.
class CornerMaskNode : public QSGRenderNode
{
public:
    explicit CornerMaskNode(QQuickWindow *window)
        : m_window(window)
    {
    }

    void render(const RenderState *state) override
    {
        QSGRendererInterface *renderer = m_window->rendererInterface();
        auto *painter = static_cast<QPainter *>(renderer->getResource(m_window, QSGRendererInterface::PainterResource));
        if (!painter || m_size.isEmpty())
            return;
        painter->save();
        const QRegion *clip = state->clipRegion();
        if (clip && !clip->isEmpty())
            painter->setClipRegion(*clip, Qt::ReplaceClip);
        painter->setTransform(matrix()->toTransform());
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setCompositionMode(QPainter::CompositionMode_DestinationOut);
        const QRectF area(QPointF(0, 0), m_size);
        QPainterPath outside;
        outside.addRect(area);
        QPainterPath inside;
        const qreal r = std::min({m_radius, m_size.width() / 2, m_size.height() / 2});
        inside.addRoundedRect(area, r, r);
        painter->fillPath(outside.subtracted(inside), Qt::black);
        painter->restore();
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return QRectF(QPointF(0, 0), m_size); }

    QSizeF m_size;
    qreal m_radius = 0;

private:
    QQuickWindow *m_window;
};

} // namespace

CornerMask::CornerMask(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void CornerMask::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void CornerMask::geometryChange(const QRectF &now, const QRectF &before)
{
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size())
        update();
}

bool CornerMask::followLayer()
{
    QQuickItem *layered = parentItem();
    QQuickItem *host = layered ? layered->parentItem() : nullptr;
    if (!host)
        return false;
    // The layer's image is shown by an item beside the layered one, whose source it is.
    QQuickItem *shower = nullptr;
    for (QQuickItem *sibling : host->childItems()) {
        if (sibling->inherits("QQuickShaderEffectSource")
            && sibling->property("sourceItem").value<QQuickItem *>() == layered) {
            shower = sibling;
            break;
        }
    }
    QSGTextureProvider *provider = shower && shower->isTextureProvider() ? shower->textureProvider() : nullptr;
    QSGTexture *image = provider ? provider->texture() : nullptr;
    if (!image)
        return false;
    if (image == m_layerImage && shower == m_layerShower)
        return true;
    if (m_layerImage)
        disconnect(m_layerImage, nullptr, this, nullptr);
    m_layerShower = shower;
    m_layerImage = image;
    // A layer asks to be drawn again whenever something in it changed.
    connect(image, SIGNAL(updateRequested()), this, SLOT(layerRedrawn()));
    return true;
}

void CornerMask::layerRedrawn()
{
    m_redrawnSinceShown = true;
}

void CornerMask::frameShown()
{
    // The frame that redrew the layer has been drawn; the next one refreshes the copy.
    if (!m_redrawnSinceShown || !m_layerShower)
        return;
    m_redrawnSinceShown = false;
    m_layerShower->update();
}

QSGNode *CornerMask::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *shown = window();
    if (!shown || shown->rendererInterface()->graphicsApi() != QSGRendererInterface::Software || m_radius <= 0
        || width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    connect(shown, &QQuickWindow::frameSwapped, this, &CornerMask::frameShown, Qt::UniqueConnection);
    // The item that shows the layer makes its image in its first frame: until then,
    // look again at the next.
    if (!followLayer())
        QMetaObject::invokeMethod(this, &QQuickItem::update, Qt::QueuedConnection);
    auto *node = static_cast<CornerMaskNode *>(old);
    if (!node)
        node = new CornerMaskNode(shown);
    node->m_size = size();
    node->m_radius = m_radius;
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}
