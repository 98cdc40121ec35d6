#pragma once

#include <QObject>
#include <QQmlEngine>

// The texts and numbers of the sidebar's footer.
class SidebarFooter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SidebarFooter *create(QQmlEngine *, QJSEngine *);

    // The share of the volume in use, 0…1, as df(1) reckons it: used against used plus
    // free (blocks kept back for root count on neither side); 0 when nothing is known.
    Q_INVOKABLE static double usedFraction(double usedBytes, double freeBytes);
    // The share in whole percent, rounded up as df(1) shows it: the figure in the ring
    // and in the free line alike.
    Q_INVOKABLE static int usedPercent(double usedBytes, double freeBytes);
    // "%@ free · %d%%": the free space as every other view writes a byte count
    // (12.78 GB, not 12 GB) and usedPercent().
    Q_INVOKABLE static QString freeLine(double usedBytes, double freeBytes);
    // "Storage: %@ free of %@ — open Darud Orod"
    Q_INVOKABLE static QString storageHelp(double totalBytes, double freeBytes);
    // "Progress — %@ freed"
    Q_INVOKABLE static QString progressHelp(double totalFreed);
    // 999, 1.5k, 2.3M
    Q_INVOKABLE static QString compactTokenCount(double count);
    // The assistant's usage line and its hover help, for an on-device or another provider.
    Q_INVOKABLE static QString aiLine(bool onDevice, double watts, double joules, const QString &currency,
                                      double cost, double tokens);
    Q_INVOKABLE static QString aiUsageHelp(bool onDevice, double watts, double joules, int answers,
                                           const QString &currency, double cost, double inputTokens,
                                           double outputTokens);

private:
    SidebarFooter() = default;
};
