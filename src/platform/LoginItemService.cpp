#include "platform/LoginItemService.h"

#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <unistd.h>

BRINMOOR_DEFAULT_SERVICE(LoginItemService, XdgAutostartService)

XdgAutostartService::XdgAutostartService(const QString &executable)
    : m_executable(executable)
{
}

QString XdgAutostartService::entryPath()
{
    return Folders::configHome() + QStringLiteral("/autostart/brinmoor.desktop");
}

QString XdgAutostartService::executable() const
{
    return m_executable.isEmpty() ? QCoreApplication::applicationFilePath() : m_executable;
}

QString XdgAutostartService::execLine(const QString &executable)
{
    // Inside a quoted argument, the desktop-entry format escapes " ` $ and \ with a
    // backslash; the file format then escapes every backslash once more.
    QString quoted;
    for (const QChar c : executable) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted.replace('\\', QStringLiteral("\\\\"));
    return '"' + quoted + '"';
}

int XdgAutostartService::status()
{
    const QString exe = executable();
    const QFileInfo info(exe);
    if (exe.isEmpty() || !info.isAbsolute() || !info.isExecutable() || exe.startsWith(QDir::tempPath() + "/.mount_"))
        return NotFound;
    QFile entry(entryPath());
    if (!entry.open(QIODevice::ReadOnly))
        return NotRegistered;
    const QString body = QString::fromUtf8(entry.readAll());
    for (const QString &line : body.split('\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed == QLatin1String("Hidden=true") || trimmed == QLatin1String("X-GNOME-Autostart-enabled=false"))
            return NotRegistered;
    }
    return Enabled;
}

std::optional<QString> XdgAutostartService::registerApp()
{
    const QString exe = executable();
    if (status() == NotFound)
        return QStringLiteral("The program has no stable location to start from.");
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Cannot create the folder %1.").arg(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QString body = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Brinmoor\n"
                                        "Comment=System monitor and cleanup\n"
                                        "Exec=%1\n"
                                        "Icon=brinmoor\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execLine(exe));
    file.write(body.toUtf8());
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

std::optional<QString> XdgAutostartService::unregisterApp()
{
    // The entry itself goes, also when it is a link (never its target); an entry that
    // is not there is no failure.
    if (::unlink(QFile::encodeName(entryPath()).constData()) != 0 && errno != ENOENT)
        return QString::fromLocal8Bit(std::strerror(errno));
    return std::nullopt;
}
