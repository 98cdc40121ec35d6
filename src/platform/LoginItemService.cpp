/*
 * Switches starting at login on and off by writing or deleting one desktop entry, and reads that
 * entry back to tell the state. status() judges the program's own path before it looks at the
 * entry, and registerApp() relies on this to refuse before it touches the disk. repairIfMoved()
 * builds on the others: it takes the program out of an enabled entry's Exec line and, if that
 * should be replaced, has registerApp() write the entry anew. programOfExecLine() undoes the
 * quoting of execLine(), so the two must change together.
 */
#include "platform/LoginItemService.h"

#include "platform/Folders.h"
#include "platform/PrivateFile.h"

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
    // This must follow the loop, so that the backslashes added there are doubled too: a$b becomes
    // a\$b and then a\\$b, and one backslash in the path ends up as four.
    quoted.replace('\\', QStringLiteral("\\\\"));
    return '"' + quoted + '"';
}

int XdgAutostartService::status()
{
    const QString exe = executable();
    const QFileInfo info(exe);
    // A path under the temporary folder that begins with .mount_ belongs to an application image
    // mounted only while it runs, so it would be gone at the next login. NotFound takes precedence
    // even when an entry exists.
    if (exe.isEmpty() || !info.isAbsolute() || !info.isExecutable() || exe.startsWith(QDir::tempPath() + "/.mount_"))
        return NotFound;
    QFile entry(entryPath());
    if (!entry.open(QIODevice::ReadOnly))
        return NotRegistered;
    const QString body = QString::fromUtf8(entry.readAll());
    for (const QString &line : body.split('\n')) {
        const QString trimmed = line.trimmed();
        // Either line switches the entry off while its file stays in place, so finding the file is
        // not enough to call it enabled.
        if (trimmed == QLatin1String("Hidden=true") || trimmed == QLatin1String("X-GNOME-Autostart-enabled=false"))
            return NotRegistered;
    }
    return Enabled;
}

std::optional<QString> XdgAutostartService::registerApp()
{
    const QString exe = executable();
    // Only NotFound stops the registration. An entry that is already enabled is written over,
    // which repairIfMoved() depends on.
    if (status() == NotFound)
        return QStringLiteral("The program has no stable location to start from.");
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Cannot create the folder %1.").arg(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failure
    // leaves the former entry as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QString body = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Brinmoor\n"
                                        "Comment=System monitor and cleanup\n"
                                        "Exec=%1\n"
                                        "Icon=com.tarvelinstudio.Brinmoor\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execLine(exe));
    file.write(body.toUtf8());
    // An earlier failed write also makes commit fail, so this one check covers both steps.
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

QString XdgAutostartService::programOfExecLine(const QString &value)
{
    // The file format's escapes first (\s, \n, \t, \r, \\), then the quoting of the
    // Exec key: a quoted first argument with backslash escapes, or the text up to a space.
    QString text;
    // Both characters of an escape are consumed together, so \\s gives a backslash and an s, not a
    // backslash and a space. An unknown pair such as \" keeps its backslash for the quoting pass
    // below.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const QChar next = i + 1 < value.size() ? value.at(i + 1) : QChar();
        if (c != '\\' || next.isNull()) {
            text += c;
            continue;
        }
        ++i;
        switch (next.unicode()) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        default: text += c; text += next; break;
        }
    }
    text = text.trimmed();
    // Without quotes the program ends at the first space: "/usr/bin/app --flag" gives
    // "/usr/bin/app".
    if (!text.startsWith('"'))
        return text.section(' ', 0, 0);
    QString program;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '"')
            return program;
        if (c == '\\') {
            // A backslash with nothing after it makes the value unreadable, and repairIfMoved()
            // takes the empty result as a program that is gone.
            if (++i >= text.size())
                return QString();
            program += text.at(i);
            continue;
        }
        program += c;
    }
    return QString(); // no closing quote
}

bool XdgAutostartService::isInstalledCopy(const QString &executable)
{
    // Links are resolved first, so a link elsewhere is judged by where the program really lies.
    // With /opt/x/bin/prog, the marker looked for is /opt/x/brinmoor-app. A missing program gives
    // an empty path and is no installed copy.
    const QFileInfo program(QFileInfo(executable).canonicalFilePath());
    if (!program.exists() || program.dir().dirName() != QLatin1String("bin"))
        return false;
    QDir installation = program.dir();
    installation.cdUp();
    return QFileInfo(installation.filePath(QStringLiteral("brinmoor-app"))).isFile();
}

bool XdgAutostartService::repairIfMoved()
{
    // An entry that is absent or switched off is left alone, so a repair never turns starting at
    // login back on.
    if (status() != Enabled)
        return false;
    const PrivateFile::ReadResult entry = PrivateFile::read(entryPath(), 64 * 1024);
    if (!entry.ok())
        return false;
    QString named;
    for (const QString &line : QString::fromUtf8(entry.data).split('\n')) {
        // The first Exec line decides. If there is none, the name stays empty and counts as gone.
        if (line.startsWith(QLatin1String("Exec="))) {
            named = programOfExecLine(line.mid(5));
            break;
        }
    }
    const QString exe = executable();
    const QFileInfo namedInfo(named);
    const bool gone = named.isEmpty() || !namedInfo.isAbsolute() || !namedInfo.isFile() || !namedInfo.isExecutable();
    // Comparing resolved paths makes a link and its target the same program, so an entry that
    // names the link is not rewritten.
    if (!gone && namedInfo.canonicalFilePath() == QFileInfo(exe).canonicalFilePath())
        return false;
    // A build started by hand never takes over an entry that starts a program that is
    // still there; an installed copy takes over one that names a build.
    if (!gone && !(isInstalledCopy(exe) && !isInstalledCopy(named)))
        return false;
    // registerApp() returns a description only on failure, so no value means the entry was
    // rewritten.
    return !registerApp().has_value();
}
