#pragma once

#include "modules/protection/PrivacyScanner.h"
#include "ui/RecordListModel.h"

// The browser and app traces the Protection screen lists, largest first.
class PrivacyItemListModel : public RecordListModel<PrivacyItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Protection view model")

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        PathRole,
        NameRole,
        SizeBytesRole,
        NoteRole,
        WarningRole, // the note begins with the warning sign
        LastRole,    // the last row draws no divider under it
        NoteKeyRole,  // the text key the note is shown with; empty for a note it has none for
        LeftoverRole, // the note starts with the leftover-data prefix
        NoteBodyRole, // the note without that prefix
    };

    using RecordListModel::RecordListModel;
    QHash<int, QByteArray> roleNames() const override;

    // Whether a trace's note starts with the warning sign (U+26A0 U+FE0F).
    static bool isWarning(const QString &note);
    // The text key of a note (without the leftover prefix) in the program's language;
    // empty for one the table does not know, which is shown as it is.
    static QString noteKey(const QString &body);
    // A trace's name in the program's language ("Firefox Site Data" reads
    // "Firefox-Websitedaten"); a name the table does not know is shown as it is.
    static QString nameText(const QString &name);

protected:
    QVariant value(const PrivacyItem &item, int row, int role) const override;
};
