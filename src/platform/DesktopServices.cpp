#include "platform/DesktopServices.h"

#include <QDesktopServices>
#include <QLocale>

BRINMOOR_DEFAULT_SERVICE(DesktopServices, SystemDesktopServices)

bool SystemDesktopServices::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QStringList SystemDesktopServices::preferredLanguages()
{
    return QLocale::system().uiLanguages();
}
