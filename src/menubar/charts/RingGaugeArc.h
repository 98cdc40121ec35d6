#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantAnimation>

// The ring of a gauge: a faint full-circle track and, over it, an arc from 12 o'clock
// clockwise for the share `fraction`, 14 points wide with round caps, painted with a
// conic gradient of `tint` (0.65 opacity at the start, full at the end of the circle).
// The ring's centre line is the circle inscribed in the item less half a line on
// every side: the gauge lays this item half a line beyond its own bounds. A change of `fraction`
// moves the arc's end over 0.45 s; the value shown meanwhile is `shownFraction`.
class RingGaugeArc : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY fractionChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)
    Q_PROPERTY(QColor trackColor READ trackColor WRITE setTrackColor NOTIFY trackColorChanged)
    Q_PROPERTY(bool animated READ animated WRITE setAnimated NOTIFY animatedChanged)
    Q_PROPERTY(double shownFraction READ shownFraction NOTIFY shownFractionChanged)

public:
    static constexpr double lineWidth = 14.0;
    static constexpr int animationMs = 450;

    explicit RingGaugeArc(QQuickItem *parent = nullptr);

    // The share of the ring that is filled: at least 0.002 (a dot at 12 o'clock, also
    // for 0, negatives and a value that is not a number), at most 1.
    static double clampedFraction(double fraction);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    QColor tint() const { return m_tint; }
    void setTint(const QColor &tint);
    QColor trackColor() const { return m_track; }
    void setTrackColor(const QColor &color);
    bool animated() const { return m_animated; }
    void setAnimated(bool animated);
    double shownFraction() const { return m_shown; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void fractionChanged();
    void tintChanged();
    void trackColorChanged();
    void animatedChanged();
    void shownFractionChanged();

private:
    void setShown(double shown);

    double m_fraction = 0;
    double m_shown = clampedFraction(0);
    QColor m_tint = QColor(0, 179, 255);
    QColor m_track = QColor(0, 0, 0, 20);
    bool m_animated = true;
    QVariantAnimation m_animation;
};
