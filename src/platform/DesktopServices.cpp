/*
 * Passes links and the language list through to Qt, and looks for a software center on the
 * executable search path, starting it detached at its updates page.
 */
#include "platform/DesktopServices.h"

#include "platform/DetachedProcess.h"

#include <QDesktopServices>
#include <QLocale>
#include <QStandardPaths>

BRINMOOR_DEFAULT_SERVICE(DesktopServices, SystemDesktopServices)

bool SystemDesktopServices::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QStringList SystemDesktopServices::preferredLanguages()
{
    return QLocale::system().uiLanguages();
}

bool SystemDesktopServices::hasSoftwareCenter()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gnome-software")).isEmpty()
           || !QStandardPaths::findExecutable(QStringLiteral("plasma-discover")).isEmpty();
}

bool SystemDesktopServices::openSoftwareUpdates()
{
    // The order is the preference: with both installed, the first is started. If that start fails,
    // the result is false and the second is not tried.
    const QList<std::pair<QString, QStringList>> centers{
        {QStringLiteral("gnome-software"), {QStringLiteral("--mode=updates")}},
        {QStringLiteral("plasma-discover"), {QStringLiteral("--mode"), QStringLiteral("update")}},
    };
    for (const auto &[program, arguments] : centers) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return DetachedProcess::start(path, arguments, nullptr);
    }
    return false;
}
