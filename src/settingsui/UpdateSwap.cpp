#include "settingsui/UpdateSwap.h"

#include "platform/DetachedProcess.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace UpdateSwap {

const QByteArray &scriptText()
{
    static const QByteArray text = QByteArrayLiteral(
        "#!/bin/bash\n"
        "# Arguments: the program's process id, the installation folder, the new\n"
        "# application folder and the private staging folder that holds it.\n"
        "PATH=/usr/bin:/bin\n"
        "pid=\"$1\"\n"
        "target=\"$2\"\n"
        "new=\"$3\"\n"
        "staging=\"$4\"\n"
        "aside=\"$staging/previous\"\n"
        "while kill -0 \"$pid\" 2>/dev/null; do sleep 0.4; done\n"
        "if mv -T -- \"$target\" \"$aside\"; then\n"
        "  if ! mv -T -- \"$new\" \"$target\"; then\n"
        "    mv -T -- \"$aside\" \"$target\" || exit 1\n"
        "  fi\n"
        "fi\n"
        "rm -rf -- \"$staging\"\n"
        "exec \"$target/bin/brinmoor\" </dev/null >/dev/null 2>&1\n");
    return text;
}

QString launch(const QString &stagingFolder, qint64 processId, const QString &target, const QString &newApp)
{
    const QString script = QDir(stagingFolder).filePath(QStringLiteral("swap.sh"));
    const QByteArray path = QFile::encodeName(script);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const QByteArray &text = scriptText();
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString error = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
            ::close(fd);
            return error;
        }
        written += n;
    }
    if (::close(fd) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));

    QString error;
    if (!DetachedProcess::start(QStringLiteral("/bin/bash"),
                                {script, QString::number(processId), target, newApp, stagingFolder}, &error))
        return error;
    return QString();
}

} // namespace UpdateSwap
