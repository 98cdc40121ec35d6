#pragma once

#include "modules/protection/AppPermissions.h"
#include "ui/RecordListModel.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

// One permission category as the Protection screen shows it: its tile and its page.
struct PermissionGroup
{
    QString raw;         // the category's id; also the group's identity
    QString title;       // "permcat.<id>.title"
    QString icon;
    QString explanation; // "permcat.<id>.explanation"
    QList<PermissionEntry> entries; // never empty, apps first, then Apple, then system

    QList<PermissionEntry> allowedEntries() const;
};

// How the permissions list is grouped, ordered, counted and coloured.
namespace PermissionGroups {

enum class Kind { app = 0, apple = 1, system = 2 };
// A client path is a system entry, a "com.apple." identifier an Apple one, anything
// else an app.
Kind kindOf(const PermissionEntry &entry);
QString kindName(Kind kind); // "app", "apple", "system"

// The groups in the order of PermissionCategory::all(); categories without entries
// have none. Each entry is taken once, in list order, then stably sorted.
QList<PermissionGroup> build(const QList<PermissionEntry> &permissions);
// Apps before Apple before system; the same kind by display name, compared in the
// current language without regard to case.
bool entrySortsBefore(const PermissionEntry &x, const PermissionEntry &y);
// The group's colour, for the current appearance.
QColor groupColor(const QString &raw);
// "%d app(s)", or "%d app(s) · %d system" when not every entry is an app.
QString appCountText(const PermissionGroup &group);
// The entry's second line: its origin, after the service unless that is the group's title.
QString secondLine(const PermissionEntry &entry, const QString &groupTitle);
// The first letter of the first five apps, and how many entries are left over.
QStringList initials(const PermissionGroup &group);
int extraCount(const PermissionGroup &group);

} // namespace PermissionGroups

// The tiles of the permissions card, one per group.
class PermissionGroupListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Protection screen's state")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        RawRole = Qt::UserRole + 1,
        TitleRole,
        IconRole,
        ColorRole,
        AllowedCountRole,
        AppCountTextRole,
        InitialsRole,
        ExtraCountRole,
        HelpRole,
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<PermissionGroup> &groups() const { return m_groups; }
    void setGroups(const QList<PermissionGroup> &groups);

Q_SIGNALS:
    void countChanged();

private:
    QList<PermissionGroup> m_groups;
};

// The entries of the group whose page is open, in group order.
class PermissionEntryListModel : public RecordListModel<PermissionEntry>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Protection screen's state")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,        // the display name
        KindRole,        // "app", "apple", "system"
        SecondLineRole,
        AllowedRole,
        LastRole,
        NoteRole,        // a sentence on what the permission lets the app do, or ""
    };

    using RecordListModel::RecordListModel;
    QHash<int, QByteArray> roleNames() const override;

    void setGroup(const QString &title, const QList<PermissionEntry> &entries);

protected:
    QVariant value(const PermissionEntry &entry, int row, int role) const override;

private:
    QString m_title;
};
