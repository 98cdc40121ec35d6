#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QVariant>

// The points of a sparkline: `values` (oldest first) spread over the width, the
// value `scale` at the top edge and 0 at the bottom. With fewer than two values there
// is nothing to draw. `line` is the polyline, `area` the same closed down to the
// bottom corners; both are rebuilt in one pass whenever an input changes.
class SparklineGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QList<double> values READ values WRITE setValues NOTIFY valuesChanged)
    // Negative (the default) or not a number: scale to the largest value.
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue NOTIFY maxValueChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY sizeChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY sizeChanged)
    Q_PROPERTY(QList<QPointF> line READ line NOTIFY geometryChanged)
    Q_PROPERTY(QList<QPointF> area READ area NOTIFY geometryChanged)
    Q_PROPERTY(bool drawn READ drawn NOTIFY geometryChanged)

public:
    explicit SparklineGeometry(QObject *parent = nullptr);

    // The value drawn at the top edge: `maxValue` when given (at least 0.0001), else
    // the largest value (at least 0.0001), 1 without values.
    static double scale(const QList<double> &values, std::optional<double> maxValue);
    static QList<QPointF> points(const QList<double> &values, std::optional<double> maxValue, double width,
                                 double height);

    QList<double> values() const { return m_values; }
    void setValues(const QList<double> &values);
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double maxValue);
    double width() const { return m_width; }
    void setWidth(double width);
    double height() const { return m_height; }
    void setHeight(double height);
    QList<QPointF> line() const { return m_line; }
    QList<QPointF> area() const { return m_area; }
    bool drawn() const { return m_line.size() >= 2; }

Q_SIGNALS:
    void valuesChanged();
    void maxValueChanged();
    void sizeChanged();
    void geometryChanged();

private:
    void rebuild();

    QList<double> m_values;
    double m_maxValue = -1;
    double m_width = 0;
    double m_height = 0;
    QList<QPointF> m_line;
    QList<QPointF> m_area;
};
