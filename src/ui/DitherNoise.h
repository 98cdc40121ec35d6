#pragma once

#include <QQmlEngine>
#include <QQuickItem>

// A faint, fixed grain laid over soft gradients. At 8 bits per channel a wide, gentle
// gradient falls into visible steps (rings around a radial glow); a grain of about one
// level of brightness breaks the steps up so the eye sees a smooth ramp. It takes no
// input and draws the same grain on every run: one small tile the scene graph repeats
// over the item, so the window keeps no canvas of the grain as large as itself.
class DitherNoise : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // How much of the grain shows, 0…1 (the default is about two levels either way).
    Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY strengthChanged)

public:
    explicit DitherNoise(QQuickItem *parent = nullptr);

    qreal strength() const { return m_strength; }
    void setStrength(qreal strength);

    // The grain tile: grey levels spread evenly over 0…255, in a fixed order.
    static const QImage &tile();
    // The tile's side, in points.
    static constexpr int tileSize = 128;

Q_SIGNALS:
    void strengthChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    qreal m_strength = 0.012;
};
