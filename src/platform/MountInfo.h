#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One line of /proc/self/mountinfo.
struct MountEntry
{
    QString mountPoint;
    QString fsType;
    QString source;
    QString root;     // the folder of the file system that is mounted there
    QString deviceId; // "major:minor"
};

// Every well-formed line with an absolute mount point, in the kernel's order.
QList<MountEntry> parseMountInfo(const QByteArray &text);

// /proc/self/mountinfo writes space, tab, newline and backslash in its path fields as
// a backslash and three octal digits; this gives the path back.
QString unescapeMountField(const QByteArray &field);
