#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A file in the freedesktop key-file format ("[Group]" headers, "key=value" lines,
// "#" comments), as Flatpak and desktop entries write it. Lists are values separated by
// ";" in which "\;" stands for a ";" of the value. Reading keeps every line, so a file
// written back holds its other groups, keys and comments as they were, byte for byte
// (also where they are not valid UTF-8): only a line that was set is written anew.
class KeyFile
{
public:
    static KeyFile parse(const QByteArray &text);
    QByteArray toBytes() const;

    bool hasGroup(const QString &group) const;
    // The value of a key with its escapes undone; the last one when a key repeats.
    // Localized keys ("Name[de]") are keys of their own.
    std::optional<QString> value(const QString &group, const QString &key) const;
    // The value split at every unescaped ";" (an empty last part is no element).
    QStringList list(const QString &group, const QString &key) const;
    // Sets a key to a list, in place when the key exists, else at the end of its group,
    // which is added at the end of the file when missing.
    void setList(const QString &group, const QString &key, const QStringList &values);

private:
    struct Line
    {
        QString text; // the line as read or written
        QString key;  // empty for a comment or a blank line
        QString rawValue;
        // The line's bytes as read, written back as they were; null for a line set since.
        QByteArray bytes;
    };
    struct Group
    {
        QString name; // empty for the lines before the first header
        QList<Line> lines;
    };
    const Group *findGroup(const QString &name) const;

    QList<Group> m_groups;
};
