#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>

// A text kept as its table key and arguments and rendered in the language in use each
// time it is read, so a result produced before a change of language reads in the new
// one ("Restored 2 items…" becomes "2 Objekte … wiederhergestellt"). An argument may be
// a LocalizedText itself (wrapped with asArgument()), a byte count (bytesArgument()) or
// any plain value localized() fills in; each is rendered with the text.
//
// Two more forms build longer texts from such parts: plain() holds a text that no table
// has (a system's own error text) and is shown as it is; joined() renders its parts one
// after the other with a separator between them ("Moved 2 items… 1 item not removed: …").
//
// A screen gets one as plain data with toVariant() (maps, lists, strings and numbers,
// which survive the trip through QML unchanged) and renders it with Texts.render(), so
// its binding follows a change of language.
class LocalizedText
{
public:
    LocalizedText() = default;
    explicit LocalizedText(const QString &key, const QVariantList &args = {});

    static LocalizedText plain(const QString &text);
    // A name kept as a table key ("module.Clean Folders"), as the Trash's undo records
    // keep the name of what moved items there: keyed when the table has that key, so it
    // reads in the language in use; any other text (a title an earlier version kept in
    // the language of its day) plain, shown as it is.
    static LocalizedText named(const QString &keyOrText);
    static LocalizedText joined(const QList<LocalizedText> &parts, const QString &separator);

    // A byte count, shown with byteCountText() when the text is rendered.
    static QVariant bytesArgument(qint64 bytes);
    QVariant asArgument() const;

    bool isEmpty() const;
    // The table key; empty for a plain or joined text.
    QString key() const { return m_kind == Kind::keyed ? m_key : QString(); }
    const QVariantList &arguments() const { return m_args; }
    // The text in the current language; empty for an empty LocalizedText.
    QString text() const;

    // The text as plain data for a screen, and back. fromVariant() of anything it did
    // not make is an empty text.
    QVariant toVariant() const;
    static LocalizedText fromVariant(const QVariant &data);

    bool operator==(const LocalizedText &other) const = default;

private:
    enum class Kind : quint8 { keyed, plain, joined };
    Kind m_kind = Kind::keyed;
    // keyed: the table key; plain: the text itself; joined: the separator.
    QString m_key;
    // keyed: the arguments; joined: the parts, each a LocalizedText.
    QVariantList m_args;
};

Q_DECLARE_METATYPE(LocalizedText)
