/*
 * Turns the module catalogue and a few fixed commands into a list model for QML, narrowed by the
 * typed query. Each change goes through rebuild(), which makes the whole list anew from the query
 * and the dark and sidebar flags and then resets the model. Titles and tints are copied into the
 * items, so a change of language shows only after another rebuild().
 */
#include "app/CommandPalette.h"

#include "navigation/Module.h"
#include "settings/Localization.h"

CommandPalette::CommandPalette(QObject *parent)
    : QAbstractListModel(parent)
{
    rebuild();
}

QList<CommandPalette::Item> CommandPalette::allItems(bool dark, bool sidebarExpanded)
{
    QList<Item> items;
    for (Module m : Modules::allCases())
        items.append({Modules::title(m), Modules::icon(m), Modules::tint(m, dark), OpenModule, Modules::rawValue(m)});
    items.append({localized(QStringLiteral("palette.settings")), QStringLiteral("gearshape"), QColor(142, 142, 147),
                  Settings, QString()});
    items.append({localized(QStringLiteral("palette.emptyTrash")), QStringLiteral("trash"),
                  dark ? QColor(255, 69, 58) : QColor(255, 59, 48), EmptyTrash, QString()});
    // Both titles carry the same kind, so whoever runs the entry need not tell collapse from
    // expand.
    items.append({localized(sidebarExpanded ? QStringLiteral("palette.collapseSidebar")
                                            : QStringLiteral("palette.expandSidebar")),
                  QStringLiteral("sidebar.right"),
                  dark ? QColor(10, 132, 255) : QColor(0, 122, 255), ToggleSidebar, QString()});
    return items;
}

QList<CommandPalette::Item> CommandPalette::filter(const QList<Item> &items, const QString &query)
{
    // Spaces and tabs are trimmed, line breaks are not.
    qsizetype start = 0, end = query.size();
    auto blank = [](QChar c) { return c == ' ' || c == '\t'; };
    while (start < end && blank(query.at(start)))
        ++start;
    // The bound on start stops a query of blanks only, which ends up empty and so matches
    // everything.
    while (end > start && blank(query.at(end - 1)))
        --end;
    // "  Disk " becomes "disk"; blanks inside the query stay and must match the title.
    const QString needle = query.mid(start, end - start).toLower();
    if (needle.isEmpty())
        return items;
    QList<Item> matches;
    for (const Item &item : items)
        if (item.title.toLower().contains(needle))
            matches.append(item);
    return matches;
}

void CommandPalette::setQuery(const QString &query)
{
    m_query = query;
    // Rebuilt before the signal, so handlers of queryChanged already see the matching items.
    rebuild();
    Q_EMIT queryChanged();
}

void CommandPalette::setDark(bool dark)
{
    // An unchanged value must not reset the model, since a reset makes views drop their delegates
    // and current state.
    if (m_dark == dark)
        return;
    m_dark = dark;
    rebuild();
}

void CommandPalette::setSidebarExpanded(bool expanded)
{
    if (m_sidebarExpanded == expanded)
        return;
    m_sidebarExpanded = expanded;
    rebuild();
}

void CommandPalette::rebuild()
{
    const int before = m_items.size();
    beginResetModel();
    m_items = filter(allItems(m_dark, m_sidebarExpanded), m_query);
    endResetModel();
    // Sent after the reset, so bindings read the new count. Going from five entries to five
    // different ones sends nothing.
    if (before != m_items.size())
        Q_EMIT countChanged();
}

int CommandPalette::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant CommandPalette::data(const QModelIndex &index, int role) const
{
    // Also covers a row kept from before the list shrank.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return item.title;
    case IconRole:
        return item.icon;
    case TintRole:
        return item.tint;
    case KindRole:
        return int(item.kind);
    case ModuleRole:
        return item.module;
    default:
        return {};
    }
}

QHash<int, QByteArray> CommandPalette::roleNames() const
{
    // QML delegates read the icon under the name "symbol", not "icon".
    return {{TitleRole, "title"}, {IconRole, "symbol"}, {TintRole, "tint"}, {KindRole, "kind"}, {ModuleRole, "module"}};
}
