#include "modules/protection/PrivacyItemListModel.h"

#include "settings/Localization.h"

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

QString PrivacyItemListModel::nameText(const QString &name)
{
    static const QHash<QString, QString> whole{
        {QStringLiteral("Recent Documents"), QStringLiteral("privacy.name.recentDocuments")},
        {QStringLiteral("Recent Applications"), QStringLiteral("privacy.name.recentApps")},
        {QStringLiteral("Recent Servers"), QStringLiteral("privacy.name.recentServers")},
    };
    if (const auto it = whole.constFind(name); it != whole.constEnd())
        return localized(*it);
    // "<program> <trace>", then whose it is when not the first profile: "(Flatpak, Profile 2)".
    static const struct
    {
        const char *trace;
        const char *key;
    } traces[] = {
        {" Form History", "privacy.name.formHistory"}, {" Site Data", "privacy.name.siteData"},
        {" Closed Tabs", "privacy.name.closedTabs"},   {" Form Values", "privacy.name.formValues"},
        {" History", "privacy.name.history"},          {" Cookies", "privacy.name.cookies"},
        {" Cache", "privacy.name.cache"},              {" Data", "privacy.name.data"},
        {" Session", "privacy.name.session"},          {" Downloads", "privacy.name.downloads"},
    };
    QString base = name;
    QString whose;
    if (name.endsWith(QLatin1Char(')'))) {
        const qsizetype open = name.lastIndexOf(QStringLiteral(" ("));
        if (open > 0) {
            base = name.left(open);
            whose = name.mid(open);
        }
    }
    for (const auto &trace : traces) {
        const QLatin1String word(trace.trace);
        if (base.size() > word.size() && base.endsWith(word))
            return localized(QLatin1String(trace.key), {base.left(base.size() - word.size())}) + whose;
    }
    return name;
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
    case NameRole: return nameText(item.name);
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
