#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

// The bubble map's layout for QML: the entries it is given (as the screen's entry
// items) placed for a map size, each circle as {id, x, y, radius, highlight, entry}.
class BubbleMapLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit BubbleMapLayout(QObject *parent = nullptr) : QObject(parent) {}

    // In demo mode ("demo.mode", read at each call) the first placed circle is raised.
    Q_INVOKABLE QVariantList layout(const QVariantList &entries, double centerRadius, double width,
                                    double height) const;
};
