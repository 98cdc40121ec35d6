#pragma once

#include <QQmlEngine>
#include <QQuickItem>

// Clears, antialiased, whatever lies outside a rounded rectangle of its own size in the
// layer it is drawn into: as the topmost child of an item with `layer.enabled`, it
// gives that layer rounded corners without a shader. It draws only under the software
// scene graph, whose layers are painted images; a graphics API masks with a shader
// effect instead, and there this item draws nothing.
class CornerMask : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit CornerMask(QQuickItem *parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

Q_SIGNALS:
    void radiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;

private:
    qreal m_radius = 0;
};
