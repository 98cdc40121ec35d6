#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QVector>

class SmartScanViewModel;

// The findings as one flat list for the screen: a header row per category group and,
// below the header of each expanded group, one row per item. Selection changes only
// refresh the rows' selection roles; the rows themselves are rebuilt only when the
// groups change or a group opens or closes.
class SmartScanListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Smart Scan view model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "section" or "item"
        CategoryRole,                // raw value
        CategoryNameRole,
        IconRole,
        WarningRole,                 // the category's warning text, "" when none
        ItemCountRole,
        SelectedCountRole,
        AllSelectedRole,
        TotalBytesRole,
        FractionRole,
        ExpandedRole,
        AiSelectedRole,
        ItemIdRole,
        NameRole,
        PathRole,
        SizeBytesRole,
        SafeRole,
        SelectedRole,
        LastInGroupRole,
    };

    explicit SmartScanListModel(SmartScanViewModel *vm);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void toggleExpanded(const QString &category);
    Q_INVOKABLE bool isExpanded(const QString &category) const { return m_expanded.contains(category); }

    // The view model's groups changed: rebuild (open groups that still exist stay open).
    void rebuild();
    // The selection or the assistant's choice changed: refresh those roles.
    void selectionChanged();

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        int group;
        int item; // -1 for the section header
    };
    int headerRow(int group) const;

    SmartScanViewModel *m_vm;
    QVector<Row> m_rows;
    QSet<QString> m_expanded;
};
