#include "platform/TrashBin.h"

#include "platform/Folders.h"

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <unistd.h>

BRINMOOR_DEFAULT_SERVICE(TrashBin, FreedesktopTrashBin)

namespace {

// File systems that are the kernel's windows rather than storage.
const QSet<QByteArray> &pseudoFileSystems()
{
    static const QSet<QByteArray> types{
        "proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue", "debugfs", "tracefs",
        "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs", "autofs",
        "binfmt_misc", "efivarfs", "devtmpfs", "nsfs", "rpc_pipefs", "selinuxfs",
        "ramfs", "fuse.gvfsd-fuse", "fuse.portal", "overlay"};
    return types;
}

bool isSystemMountPoint(const QString &point)
{
    static const QStringList roots{"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/var/lib", "/efi"};
    if (point.startsWith(QLatin1String("/run/media/")))
        return false;
    for (const QString &root : roots) {
        if (point == root || point.startsWith(root + '/'))
            return true;
    }
    return false;
}

// Mount points escape space, tab, newline and backslash as \ooo.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

} // namespace

bool FreedesktopTrashBin::moveToTrash(const QString &path, QString *pathInTrash)
{
    QString location;
    const bool moved = QFile::moveToTrash(path, &location);
    if (moved && pathInTrash)
        *pathInTrash = location;
    return moved;
}

QString FreedesktopTrashBin::homeTrash() { return Folders::appSupport() + QStringLiteral("/Trash"); }

uint FreedesktopTrashBin::userId() { return uint(::getuid()); }

QList<TrashBin::Volume> FreedesktopTrashBin::parseMountInfo(const QByteArray &mountInfo)
{
    QList<Volume> result;
    for (const QByteArray &line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent dev root mountpoint options [optional…] - type source superoptions
        const int dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 5 || dash + 1 >= fields.size())
            continue;
        const QByteArray type = fields[dash + 1];
        if (pseudoFileSystems().contains(type))
            continue;
        Volume volume;
        volume.root = unescapeMountField(fields[4]);
        if (!volume.root.startsWith('/'))
            continue;
        volume.hidden = isSystemMountPoint(volume.root) || type == "squashfs";
        result.append(volume);
    }
    return result;
}

QList<TrashBin::Volume> FreedesktopTrashBin::volumes()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A procfs file reports size 0: read until the end.
    return parseMountInfo(file.readAll());
}

TrashBin::ToolResult FreedesktopTrashBin::emptyWithDesktopTool()
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return ToolResult::missing;
    QProcess process;
    process.setProgram(gio);
    process.setArguments({QStringLiteral("trash"), QStringLiteral("--empty")});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(5000))
        return ToolResult::failed;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(2000);
        return ToolResult::failed;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? ToolResult::succeeded
                                                                                   : ToolResult::failed;
}
