/*
 * Maps readings to polyline points and a closed fill outline within a given width and height. Each
 * setter ignores an equal value; otherwise it stores the new one, emits its own signal and then
 * calls rebuild(). A directly connected handler of valuesChanged, maxValueChanged or sizeChanged
 * therefore still reads the old line and area; geometryChanged marks the new ones.
 */
#include "menubar/charts/SparklineGeometry.h"

#include <algorithm>
#include <cmath>

SparklineGeometry::SparklineGeometry(QObject *parent)
    : QObject(parent)
{
}

double SparklineGeometry::scale(const QList<double> &values, std::optional<double> maxValue)
{
    // The floor keeps points() from dividing by zero; a maximum that is not a number fails the
    // comparison and gets the floor too.
    if (maxValue)
        return *maxValue > 0.0001 ? *maxValue : 0.0001;
    if (values.isEmpty())
        return 1;
    const double m = *std::max_element(values.cbegin(), values.cend());
    return m > 0.0001 ? m : 0.0001;
}

QList<QPointF> SparklineGeometry::points(const QList<double> &values, std::optional<double> maxValue, double width,
                                         double height)
{
    QList<QPointF> out;
    const qsizetype n = values.size();
    // Also keeps the divisor n - 1 below from being zero.
    if (n < 2)
        return out;
    const double s = scale(values, maxValue);
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = width * double(i) / double(n - 1);
        // y grows downwards: 0, 5, 10 at width 100, height 20 and scale 10 give (0,20), (50,10),
        // (100,0). A value above the scale gets a negative y, past the top edge.
        double y = (1.0 - values.at(i) / s) * height;
        if (!std::isfinite(y))
            y = height; // a reading that is not a number sits on the bottom edge
        out.append(QPointF(x, y));
    }
    return out;
}

void SparklineGeometry::setValues(const QList<double> &values)
{
    if (m_values == values)
        return;
    m_values = values;
    Q_EMIT valuesChanged();
    rebuild();
}

void SparklineGeometry::setMaxValue(double maxValue)
{
    if (m_maxValue == maxValue)
        return;
    m_maxValue = maxValue;
    Q_EMIT maxValueChanged();
    rebuild();
}

void SparklineGeometry::setWidth(double width)
{
    if (m_width == width)
        return;
    m_width = width;
    Q_EMIT sizeChanged();
    rebuild();
}

void SparklineGeometry::setHeight(double height)
{
    if (m_height == height)
        return;
    m_height = height;
    Q_EMIT sizeChanged();
    rebuild();
}

void SparklineGeometry::rebuild()
{
    // Zero still counts as a given maximum.
    const std::optional<double> max = (m_maxValue >= 0) ? std::optional<double>(m_maxValue) : std::nullopt;
    m_line = points(m_values, max, m_width, m_height);
    m_area.clear();
    if (m_line.size() >= 2) {
        m_area.reserve(m_line.size() + 3);
        m_area.append(QPointF(0, m_height));
        m_area.append(m_line);
        m_area.append(QPointF(m_width, m_height));
        m_area.append(QPointF(0, m_height));
    }
    Q_EMIT geometryChanged();
}
