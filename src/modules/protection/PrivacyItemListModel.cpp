#include "modules/protection/PrivacyItemListModel.h"

#include <QHash>

namespace {

QString noteBody(const QString &note)
{
    return note.startsWith(PrivacyScanner::leftoverPrefix) ? note.mid(PrivacyScanner::leftoverPrefix.size()) : note;
}

} // namespace

QString PrivacyItemListModel::noteKey(const QString &body)
{
    static const QHash<QString, QString> keys{
        {QStringLiteral("\u26A0\uFE0F You'll be logged out of some sites"), QStringLiteral("privacy.trace.history")},
        {QStringLiteral("\u26A0\uFE0F You'll be logged out of sites"), QStringLiteral("privacy.trace.cookies")},
        {QStringLiteral("Safe \u2014 no logout"), QStringLiteral("privacy.trace.cache")},
        {QStringLiteral("\u26A0\uFE0F Chat history \u2014 deleting is permanent"), QStringLiteral("privacy.trace.chat")},
        {QStringLiteral("\u26A0\uFE0F Clears recently closed tabs"), QStringLiteral("privacy.trace.closedTabs")},
        {QStringLiteral("\u26A0\uFE0F Clears recently connected servers"), QStringLiteral("privacy.trace.servers")},
        {QStringLiteral("\u26A0\uFE0F Clears saved form entries"), QStringLiteral("privacy.trace.forms")},
        {QStringLiteral("\u26A0\uFE0F Clears the download history"), QStringLiteral("privacy.trace.downloads")},
        {QStringLiteral("\u26A0\uFE0F Clears the recent-files list"), QStringLiteral("privacy.trace.recentFiles")},
        {QStringLiteral("\u26A0\uFE0F Clears the recently used apps list"), QStringLiteral("privacy.trace.recentApps")},
        {QStringLiteral("\u26A0\uFE0F Clears the saved session and recently closed tabs"), QStringLiteral("privacy.trace.session")},
        {QStringLiteral("\u26A0\uFE0F May remove downloaded channels"), QStringLiteral("privacy.trace.channels")},
        {QStringLiteral("\u26A0\uFE0F Sites forget what they stored; may log you out"), QStringLiteral("privacy.trace.siteData")},
    };
    return keys.value(body);
}

bool PrivacyItemListModel::isWarning(const QString &note)
{
    return note.startsWith(QStringLiteral("\u26A0\uFE0F"));
}

QVariant PrivacyItemListModel::value(const PrivacyItem &item, int row, int role) const
{
    switch (role) {
    case IdRole: return item.id.toString(QUuid::WithoutBraces);
    case PathRole: return item.path;
    case Qt::DisplayRole:
    case NameRole: return item.name;
    case SizeBytesRole: return item.sizeBytes;
    case NoteRole: return item.note;
    case NoteKeyRole: return noteKey(noteBody(item.note));
    case LeftoverRole: return item.note.startsWith(PrivacyScanner::leftoverPrefix);
    case NoteBodyRole: return noteBody(item.note);
    case WarningRole: return isWarning(item.note);
    case LastRole: return isLast(row);
    default: return {};
    }
}

QHash<int, QByteArray> PrivacyItemListModel::roleNames() const
{
    return {{IdRole, "itemId"}, {PathRole, "path"},       {NameRole, "name"}, {SizeBytesRole, "sizeBytes"},
            {NoteRole, "note"}, {WarningRole, "warning"}, {LastRole, "last"},
            {NoteKeyRole, "noteKey"}, {LeftoverRole, "leftover"}, {NoteBodyRole, "noteBody"}};
}
