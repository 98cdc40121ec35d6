/*
 * Turns raw byte, token, power and cost figures into the footer's texts, holding no state of its
 * own. QML reaches the functions through one shared object, but they are static and work from
 * their arguments alone. Byte counts share one formatter, and the free line takes its percentage
 * from the same function QML can call, so the two figures agree.
 */
#include "app/SidebarFooter.h"

#include "platform/VolumeSource.h"
#include "settings/ByteCount.h"
#include "settings/Localization.h"

#include <algorithm>
#include <cmath>

SidebarFooter *SidebarFooter::create(QQmlEngine *, QJSEngine *)
{
    static SidebarFooter *instance = new SidebarFooter();
    // Without this the QML engine would take ownership and delete the static instance when it goes
    // away, leaving a dangling pointer for the next create().
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

double SidebarFooter::usedFraction(double usedBytes, double freeBytes)
{
    // Negative input counts as zero, which matters because the window model uses -1 for a used
    // figure that isn't known.
    return volumeUsedShare(qint64(std::max(0.0, usedBytes)), qint64(std::max(0.0, freeBytes)));
}

int SidebarFooter::usedPercent(double usedBytes, double freeBytes)
{
    return volumeUsedPercent(qint64(std::max(0.0, usedBytes)), qint64(std::max(0.0, freeBytes)));
}

QString SidebarFooter::freeLine(double usedBytes, double freeBytes)
{
    return localized(QStringLiteral("sidebar.freeLine"),
                     {byteCountText(qint64(std::max(0.0, freeBytes))), usedPercent(usedBytes, freeBytes)});
}

QString SidebarFooter::storageHelp(double totalBytes, double freeBytes)
{
    return localized(QStringLiteral("sidebar.storage"),
                     {byteCountText(qint64(freeBytes)), byteCountText(qint64(totalBytes))});
}

QString SidebarFooter::progressHelp(double totalFreed)
{
    return localized(QStringLiteral("sidebar.progress"), {byteCountText(qint64(totalFreed))});
}

QString SidebarFooter::compactTokenCount(double count)
{
    // Below a thousand the fraction is cut off, not rounded: 999.7 gives 999. From there one
    // decimal is kept, so 1500 gives 1.5k.
    if (count < 1000)
        return QString::number(qint64(count));
    if (count < 1000000)
        return formatPrintf(QStringLiteral("%.1fk"), {count / 1000.0});
    return formatPrintf(QStringLiteral("%.1fM"), {count / 1000000.0});
}

QString SidebarFooter::aiLine(bool onDevice, double watts, double joules, const QString &currency, double cost,
                              double tokens)
{
    // On-device answers are shown by power and energy; currency, cost and tokens are ignored.
    if (onDevice)
        return localized(QStringLiteral("sidebar.aiLine.local"),
                         {formatPrintf(QStringLiteral("%.1f W"), {watts}), formatPrintf(QStringLiteral("%.0f J"), {joules})});
    // The currency text goes straight before the amount, with four decimals so that small costs
    // don't show as zero: 0.0123 stays 0.0123.
    return localized(QStringLiteral("sidebar.aiLine"),
                     {formatPrintf(QStringLiteral("%@%.4f"), {currency, cost}), compactTokenCount(tokens)});
}

QString SidebarFooter::aiUsageHelp(bool onDevice, double watts, double joules, int answers, const QString &currency,
                                   double cost, double inputTokens, double outputTokens)
{
    if (onDevice)
        return localized(QStringLiteral("sidebar.aiUsage.local"),
                         {formatPrintf(QStringLiteral("%.1f W"), {watts}), formatPrintf(QStringLiteral("%.0f J"), {joules}),
                          answers});
    // The help gives input and output tokens as separate whole numbers, where the line above
    // shortens one total.
    return localized(QStringLiteral("sidebar.aiUsage"), {formatPrintf(QStringLiteral("%@%.4f"), {currency, cost}),
                                                         qint64(inputTokens), qint64(outputTokens)});
}
