#pragma once

#include <QQmlEngine>
#include <QQuickItem>

#include <QPointer>

// Clears, antialiased, whatever lies outside a rounded rectangle of its own size in the
// layer it is drawn into: as the topmost child of an item with `layer.enabled`, it
// gives that layer rounded corners without a shader. It draws only under the software
// scene graph, whose layers are painted images; a graphics API masks with a shader
// effect instead, and there this item draws nothing.
//
// It also keeps what the window shows of that layer current. The software scene graph
// draws a layer through a copy of the layer's image, made when the item that shows the
// layer is updated; a layer redrawn because something inside it changed (a text, a
// colour, a child shown) is otherwise still shown as it was until that item is updated
// for another reason. So each redraw of the layer is followed by an update of that item
// in the next frame.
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

private Q_SLOTS:
    void layerRedrawn();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;

private:
    // Finds the item that shows the layer this mask is drawn into and follows the
    // redraws of its image; false while that item has no image yet.
    bool followLayer();
    void frameShown();

    qreal m_radius = 0;
    QPointer<QQuickItem> m_layerShower;
    QPointer<QObject> m_layerImage;
    bool m_redrawnSinceShown = false;
};
