#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>

// A text kept as its table key and arguments and rendered in the language in use each
// time it is read, so a result produced before a change of language reads in the new
// one ("Restored 2 items…" becomes "2 Objekte … wiederhergestellt"). An argument may be
// a LocalizedText itself (wrapped with asArgument()), a byte count (bytesArgument()) or
// any plain value localized() fills in; each is rendered with the text.
class LocalizedText
{
public:
    LocalizedText() = default;
    explicit LocalizedText(const QString &key, const QVariantList &args = {});

    // A byte count, shown with byteCountText() when the text is rendered.
    static QVariant bytesArgument(qint64 bytes);
    QVariant asArgument() const;

    bool isEmpty() const { return m_key.isEmpty(); }
    const QString &key() const { return m_key; }
    const QVariantList &arguments() const { return m_args; }
    // The text in the current language; empty for an empty LocalizedText.
    QString text() const;

    bool operator==(const LocalizedText &other) const = default;

private:
    QString m_key;
    QVariantList m_args;
};

Q_DECLARE_METATYPE(LocalizedText)
