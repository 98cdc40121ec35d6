/*
 * Turns mountinfo text into entries by splitting each line at spaces and taking fields by
 * position. This works because the kernel escapes spaces inside fields, so unescaping must come
 * after the split.
 */
#include "platform/MountInfo.h"

#include <QFile>

QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            // In "My\040Disk" the digits 040 are octal for 32, a space, and the loop then skips
            // them. Digits that are not octal leave the backslash as it is.
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        // id parent dev root mountpoint options [optional…] - type source superoptions
        const QList<QByteArray> fields = line.split(' ');
        // The number of optional fields varies, so type and source are found from the lone dash.
        // With no optional fields it stands at index 6, and the line has ten fields.
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (fields.size() < 10 || dash < 6 || dash + 2 >= fields.size())
            continue;
        MountEntry e;
        e.deviceId = QString::fromLatin1(fields[2]);
        e.root = unescapeMountField(fields[3]);
        e.mountPoint = unescapeMountField(fields[4]);
        e.fsType = unescapeMountField(fields[dash + 1]);
        e.source = unescapeMountField(fields[dash + 2]);
        if (!e.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        entries.append(e);
    }
    return entries;
}
