#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QQmlEngine>
#include <functional>

// The entries of the command palette: one per module in catalogue order, then
// Settings, Empty Trash and the sidebar command that applies (Collapse Sidebar while the
// sidebar is expanded, else Expand Sidebar), narrowed by the query. Rebuilt on every
// change of the query, the language or the sidebar.
class CommandPalette : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the main window")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Kind { OpenModule, Settings, EmptyTrash, ToggleSidebar };
    Q_ENUM(Kind)
    enum Role { TitleRole = Qt::UserRole + 1, IconRole, TintRole, KindRole, ModuleRole };

    struct Item
    {
        QString title;
        QString icon;
        QColor tint;
        Kind kind;
        QString module; // raw value, for OpenModule
    };

    explicit CommandPalette(QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);

    // The full list in order, before filtering.
    static QList<Item> allItems(bool dark, bool sidebarExpanded = false);
    // The entries whose title contains the trimmed, lowercased query.
    static QList<Item> filter(const QList<Item> &items, const QString &query);

    QList<Item> items() const { return m_items; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Rebuilds the entries (after a change of language or appearance).
    Q_INVOKABLE void rebuild();
    void setDark(bool dark);
    void setSidebarExpanded(bool expanded);

Q_SIGNALS:
    void queryChanged();
    void countChanged();

private:
    QString m_query;
    bool m_dark = true;
    bool m_sidebarExpanded = false;
    QList<Item> m_items;
};
