#include "modules/protection/PermissionGroups.h"

#include "settings/Localization.h"
#include "ui/Theme.h"

#include <QCollator>

#include <algorithm>

QList<PermissionEntry> PermissionGroup::allowedEntries() const
{
    QList<PermissionEntry> allowed;
    for (const PermissionEntry &entry : entries)
        if (entry.allowed)
            allowed.append(entry);
    return allowed;
}

namespace PermissionGroups {

Kind kindOf(const PermissionEntry &entry)
{
    if (entry.bundleID.startsWith('/'))
        return Kind::system;
    if (entry.bundleID.startsWith(QLatin1String("com.apple.")))
        return Kind::apple;
    return Kind::app;
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::app: return QStringLiteral("app");
    case Kind::apple: return QStringLiteral("apple");
    case Kind::system: return QStringLiteral("system");
    }
    return QStringLiteral("app");
}

bool entrySortsBefore(const PermissionEntry &x, const PermissionEntry &y)
{
    const Kind kx = kindOf(x);
    const Kind ky = kindOf(y);
    if (kx != ky)
        return int(kx) < int(ky);
    QCollator collator(localizationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator.compare(x.displayName(), y.displayName()) < 0;
}

QList<PermissionGroup> build(const QList<PermissionEntry> &permissions)
{
    QList<PermissionGroup> groups;
    for (const PermissionCategory &category : PermissionCategory::all()) {
        PermissionGroup group;
        for (const PermissionEntry &entry : permissions)
            if (category.services.contains(entry.rawService))
                group.entries.append(entry);
        if (group.entries.isEmpty())
            continue;
        std::stable_sort(group.entries.begin(), group.entries.end(), entrySortsBefore);
        group.raw = category.id;
        group.title = localized(QStringLiteral("permcat.") + category.id + QStringLiteral(".title"));
        group.explanation = localized(QStringLiteral("permcat.") + category.id + QStringLiteral(".explanation"));
        group.icon = category.icon;
        groups.append(group);
    }
    return groups;
}

QColor groupColor(const QString &raw)
{
    const Theme &theme = Theme::shared();
    static const QHash<QString, QColor (Theme::*)() const> table = {
        {"camera", &Theme::systemRed},           {"microphone", &Theme::systemRed},
        {"screenRecording", &Theme::systemPurple}, {"inputMonitoring", &Theme::systemPurple},
        {"remoteDesktop", &Theme::systemPurple}, {"media", &Theme::systemPurple},
        {"accessibility", &Theme::systemOrange}, {"fullDiskAccess", &Theme::systemOrange},
        {"appManagement", &Theme::systemOrange}, {"developerTools", &Theme::systemOrange},
        {"photos", &Theme::systemMint},          {"contacts", &Theme::systemMint},
        {"calendars", &Theme::systemBlue},       {"reminders", &Theme::systemBlue},
        {"files", &Theme::systemBlue},           {"speechRecognition", &Theme::systemBlue},
        {"bluetooth", &Theme::systemIndigo},     {"focus", &Theme::systemIndigo},
        {"passkeys", &Theme::systemIndigo},      {"home", &Theme::systemTeal},
        {"deviceControl", &Theme::systemTeal},   {"localNetwork", &Theme::systemCyan},
        {"motion", &Theme::systemGreen},         {"tracking", &Theme::systemPink},
    };
    const auto it = table.constFind(raw);
    return it == table.constEnd() ? Theme::brandAccent() : (theme.*(it.value()))();
}

QString appCountText(const PermissionGroup &group)
{
    const int all = int(group.entries.size());
    const int apps = int(std::count_if(group.entries.begin(), group.entries.end(),
                                       [](const PermissionEntry &e) { return kindOf(e) == Kind::app; }));
    if (apps == all)
        return localized(QStringLiteral("privacy.appCount"), {all});
    return localized(QStringLiteral("privacy.appCountSystem"), {apps, all - apps});
}

QString secondLine(const PermissionEntry &entry, const QString &groupTitle)
{
    if (entry.service == groupTitle)
        return entry.originLabel();
    return entry.service + QStringLiteral(" \u00B7 ") + entry.originLabel();
}

QStringList initials(const PermissionGroup &group)
{
    QStringList letters;
    for (const PermissionEntry &entry : group.entries.mid(0, 5))
        letters.append(entry.app.left(1).toUpper());
    return letters;
}

int extraCount(const PermissionGroup &group)
{
    return std::max(0, int(group.entries.size()) - 5);
}

} // namespace PermissionGroups

// Tiles -------------------------------------------------------------------------------

int PermissionGroupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_groups.size());
}

QVariant PermissionGroupListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PermissionGroup &group = m_groups.at(index.row());
    switch (role) {
    case RawRole: return group.raw;
    case Qt::DisplayRole:
    case TitleRole: return group.title;
    case IconRole: return group.icon;
    case ColorRole: return PermissionGroups::groupColor(group.raw);
    case AllowedCountRole: return int(group.allowedEntries().size());
    case AppCountTextRole: return PermissionGroups::appCountText(group);
    case InitialsRole: return PermissionGroups::initials(group);
    case ExtraCountRole: return PermissionGroups::extraCount(group);
    case HelpRole: return localized(QStringLiteral("privacy.review.help"), {group.title});
    default: return {};
    }
}

QHash<int, QByteArray> PermissionGroupListModel::roleNames() const
{
    return {{RawRole, "raw"},
            {TitleRole, "title"},
            {IconRole, "symbol"},
            {ColorRole, "groupColor"},
            {AllowedCountRole, "allowedCount"},
            {AppCountTextRole, "appCountText"},
            {InitialsRole, "initials"},
            {ExtraCountRole, "extraCount"},
            {HelpRole, "help"}};
}

void PermissionGroupListModel::setGroups(const QList<PermissionGroup> &groups)
{
    beginResetModel();
    m_groups = groups;
    endResetModel();
    emit countChanged();
}

// Entries of one group ----------------------------------------------------------------

QVariant PermissionEntryListModel::value(const PermissionEntry &entry, int row, int role) const
{
    switch (role) {
    case IdRole: return entry.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case NameRole: return entry.displayName();
    case KindRole: return PermissionGroups::kindName(PermissionGroups::kindOf(entry));
    case SecondLineRole: return PermissionGroups::secondLine(entry, m_title);
    case AllowedRole: return entry.allowed;
    case LastRole: return isLast(row);
    case NoteRole: return entry.note;
    default: return {};
    }
}

QHash<int, QByteArray> PermissionEntryListModel::roleNames() const
{
    return {{IdRole, "entryId"},         {NameRole, "name"},       {KindRole, "kind"},
            {SecondLineRole, "secondLine"}, {AllowedRole, "allowed"}, {LastRole, "last"},
            {NoteRole, "note"}};
}

void PermissionEntryListModel::setGroup(const QString &title, const QList<PermissionEntry> &entries)
{
    m_title = title;
    setItems(entries);
}
