#pragma once

#include <QByteArray>
#include <QString>

// /proc/self/mountinfo writes space, tab, newline and backslash in its path fields as
// a backslash and three octal digits; this gives the path back.
QString unescapeMountField(const QByteArray &field);
