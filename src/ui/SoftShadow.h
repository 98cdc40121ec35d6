#pragma once

#include <QColor>
#include <QFont>
#include <QQmlEngine>

#include "ui/DrawnImageItem.h"
#include "ui/RepaintOnChange.h"

// A soft shadow or glow behind a shape, drawn in software so it looks the same on
// every renderer. Place it behind the caster and let it reach `extent` points beyond:
//
//   SoftShadow { anchors.fill: caster; anchors.margins: -extent
//                color: "#47000000"; radius: 8; offsetY: 4; cornerRadius: -1 }
//
// The caster's shape is the item's rectangle less `extent` on each side: a rounded
// rectangle (`cornerRadius`, negative for a capsule) or, with `glyph` set, that text in
// `font`, centred. `radius` is the blur radius (a Gaussian of deviation radius / 2).
// Shadows of the same look and size (the cards of a row) share one image.
class SoftShadow : public DrawnImageItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY changed)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
    Q_PROPERTY(qreal extent READ extent NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    qreal radius() const { return m_radius; }
    qreal offsetX() const { return m_offsetX; }
    qreal offsetY() const { return m_offsetY; }
    qreal cornerRadius() const { return m_cornerRadius; }
    QString glyph() const { return m_glyph; }
    QFont font() const { return m_font; }
    qreal extent() const;

    void setColor(const QColor &v) { assignAndRepaint(this, m_color, v); }
    void setRadius(qreal v) { assignAndRepaint(this, m_radius, v); }
    void setOffsetX(qreal v) { assignAndRepaint(this, m_offsetX, v); }
    void setOffsetY(qreal v) { assignAndRepaint(this, m_offsetY, v); }
    void setCornerRadius(qreal v) { assignAndRepaint(this, m_cornerRadius, v); }
    void setGlyph(const QString &v) { assignAndRepaint(this, m_glyph, v); }
    void setFont(const QFont &v) { assignAndRepaint(this, m_font, v); }

    // Blurs an 8-bit alpha image in place: three box passes approximating a Gaussian.
    static void blurAlpha(QImage &alpha, qreal sigma);

Q_SIGNALS:
    void changed();

protected:
    QImage draw(QSize pixels, qreal devicePixelRatio) const override;

private:
    QColor m_color = QColor(0, 0, 0, 64);
    qreal m_radius = 4;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    qreal m_cornerRadius = -1;
    QString m_glyph;
    QFont m_font;
};
