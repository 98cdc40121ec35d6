#pragma once

#include <QQmlEngine>
#include <QQuickPaintedItem>

// A faint, fixed grain laid over soft gradients. At 8 bits per channel a wide, gentle
// gradient falls into visible steps (rings around a radial glow); a grain of about one
// level of brightness breaks the steps up so the eye sees a smooth ramp. It takes no
// input and draws the same grain on every run.
class DitherNoise : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // How much of the grain shows, 0…1 (the default is about two levels either way).
    Q_PROPERTY(qreal strength READ strength WRITE setStrength NOTIFY strengthChanged)

public:
    explicit DitherNoise(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

    qreal strength() const { return m_strength; }
    void setStrength(qreal strength);

    // The grain tile: grey levels spread evenly over 0…255, in a fixed order.
    static const QImage &tile();

Q_SIGNALS:
    void strengthChanged();

private:
    qreal m_strength = 0.012;
};
