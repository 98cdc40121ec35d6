/*
 * Turns a quarantined item into what a QML list row shows: its id, name, one line of details and
 * whether it is the last row.
 */
#include "modules/protection/QuarantineListModel.h"

#include "settings/ByteCount.h"
#include "settings/Localization.h"
#include "settings/RelativeDate.h"

QString QuarantineListModel::detailLine(const QuarantineItem &item)
{
    const QString dot = QStringLiteral(" \u00B7 ");
    QString when = abbreviatedDateText(item.date);
    // An invalid date gets no time part; a valid one is shown in local time, whatever zone it is
    // held in.
    if (item.date.isValid())
        when += QStringLiteral(", ") + localizationLocale().toString(item.date.toLocalTime().time(), QLocale::ShortFormat);
    return item.family + dot + when + dot + byteCountText(item.sizeBytes);
}

QVariant QuarantineListModel::value(const QuarantineItem &item, int row, int role) const
{
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case DetailRole: return detailLine(item);
    case LastRole: return isLast(row);
    default: return {};
    }
}

QHash<int, QByteArray> QuarantineListModel::roleNames() const
{
    // QML reserves "id", hence "itemId".
    return {{IdRole, "itemId"}, {NameRole, "name"}, {DetailRole, "detail"}, {LastRole, "last"}};
}
