/*
 * Turns an optional address into display text, looking only at its separators and not checking
 * that it is a valid address.
 */
#include "ui/AddressMask.h"

#include <QStringList>

namespace {
const QString dash = QStringLiteral("\u2014");
const QString fourBullets = QStringLiteral("\u2022\u2022\u2022\u2022");
}

QString maskedAddressText(const std::optional<QString> &address)
{
    if (!address || address->isEmpty())
        return dash;
    const QString &ip = *address;
    if (ip.contains(u':')) {
        // Tested before the split, which drops empty groups and would lose the leading "::".
        if (ip.startsWith(QLatin1String("::")))
            return QStringLiteral("::") + fourBullets;
        const QStringList groups = ip.split(u':', Qt::SkipEmptyParts);
        return groups.mid(0, 2).join(u':') + u':' + fourBullets;
    }
    const QStringList parts = ip.split(u'.', Qt::SkipEmptyParts);
    if (parts.size() == 4)
        return parts.at(0) + u'.' + parts.at(1) + QStringLiteral(".\u2022\u2022.\u2022\u2022");
    return fourBullets;
}

QString shownAddressText(const std::optional<QString> &address, bool hidden)
{
    if (hidden)
        return maskedAddressText(address);
    return address ? *address : dash;
}
