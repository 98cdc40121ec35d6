#pragma once

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickPaintedItem>

// A soft shadow of a rounded shape, painted without shader effects (so it also shows
// with the software renderer). Place it behind the shape, filling the shape grown by
// `margin` on every side: the shape is the item's rectangle inset by `margin`, moved
// by the offset and blurred by `blur` points. Takes no pointer input.
class CapsuleShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY changed)
    // Corner radius of the shape; negative makes a capsule.
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit CapsuleShadow(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    qreal margin() const { return m_margin; }
    qreal radius() const { return m_radius; }
    qreal blur() const { return m_blur; }
    qreal offsetX() const { return m_offsetX; }
    qreal offsetY() const { return m_offsetY; }
    QColor color() const { return m_color; }
    void setMargin(qreal v) { set(m_margin, v); }
    void setRadius(qreal v) { set(m_radius, v); }
    void setBlur(qreal v) { set(m_blur, v); }
    void setOffsetX(qreal v) { set(m_offsetX, v); }
    void setOffsetY(qreal v) { set(m_offsetY, v); }
    void setColor(const QColor &v) { set(m_color, v); }

Q_SIGNALS:
    void changed();

private:
    template <class T>
    void set(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        m_cache = QImage();
        Q_EMIT changed();
        update();
    }
    QImage render(const QSize &pixels, qreal scale) const;

    qreal m_margin = 16;
    qreal m_radius = -1;
    qreal m_blur = 8;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    QColor m_color = QColor(0, 0, 0, 56);
    QImage m_cache;
};
