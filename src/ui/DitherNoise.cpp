#include "ui/DitherNoise.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGTexture>
#include <algorithm>
#include <memory>

namespace {

// The grain's node: its opacity is the strength; below it one image node per tile, all
// drawing the one texture this node owns.
class GrainNode : public QSGOpacityNode
{
public:
    ~GrainNode() override
    {
        // The tiles go before the texture they draw.
        while (QSGNode *child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
    }
    std::unique_ptr<QSGTexture> texture;
    QSizeF covered;
};

} // namespace

DitherNoise::DitherNoise(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

const QImage &DitherNoise::tile()
{
    static const QImage image = [] {
        QImage grain(tileSize, tileSize, QImage::Format_Grayscale8);
        // A fixed linear congruential sequence: the same grain on every run.
        quint32 state = 0x2545F491u;
        for (int y = 0; y < tileSize; ++y) {
            uchar *line = grain.scanLine(y);
            for (int x = 0; x < tileSize; ++x) {
                state = state * 1664525u + 1013904223u;
                line[x] = uchar(state >> 24);
            }
        }
        return grain;
    }();
    return image;
}

void DitherNoise::setStrength(qreal strength)
{
    strength = std::clamp<qreal>(strength, 0, 1);
    if (qFuzzyCompare(strength, m_strength))
        return;
    m_strength = strength;
    Q_EMIT strengthChanged();
    update();
}

void DitherNoise::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *DitherNoise::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    QQuickWindow *shownIn = window();
    if (m_strength <= 0 || width() <= 0 || height() <= 0 || !shownIn) {
        delete node;
        return nullptr;
    }
    auto *grain = static_cast<GrainNode *>(node);
    if (!grain) {
        grain = new GrainNode;
        grain->texture.reset(shownIn->createTextureFromImage(tile()));
    }
    grain->setOpacity(m_strength);
    const QSizeF size(width(), height());
    if (grain->covered != size) {
        grain->covered = size;
        // The tiles are laid from the item's top left corner; those on the right and
        // bottom edges show the part of the tile that fits.
        QSGNode *child = grain->firstChild();
        for (qreal y = 0; y < size.height(); y += tileSize) {
            for (qreal x = 0; x < size.width(); x += tileSize) {
                auto *tileNode = static_cast<QSGImageNode *>(child);
                if (!tileNode) {
                    tileNode = shownIn->createImageNode();
                    tileNode->setTexture(grain->texture.get());
                    tileNode->setFiltering(QSGTexture::Nearest);
                    grain->appendChildNode(tileNode);
                }
                const QSizeF part(std::min<qreal>(tileSize, size.width() - x), std::min<qreal>(tileSize, size.height() - y));
                tileNode->setRect(QRectF(QPointF(x, y), part));
                tileNode->setSourceRect(QRectF(QPointF(0, 0), part));
                child = tileNode->nextSibling();
            }
        }
        while (child) {
            QSGNode *spare = child;
            child = child->nextSibling();
            grain->removeChildNode(spare);
            delete spare;
        }
    }
    return grain;
}
