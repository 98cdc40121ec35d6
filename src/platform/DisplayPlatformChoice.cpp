/*
 * Works out from the environment whether Qt should be asked for xcb, and puts that choice where Qt
 * will read it. decide() only reads the environment it is given, and its first matching check
 * settles the result: no Wayland session, a platform already set, an X display, none.
 * applyAtStart() feeds it the process's own environment and acts on the answer.
 */
#include "platform/DisplayPlatformChoice.h"

#include <QtGlobal>

namespace DisplayPlatformChoice {

Decision decide(const QProcessEnvironment &environment)
{
    const QString waylandDisplay = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    // Either sign is enough, so XDG_SESSION_TYPE=Wayland counts even with WAYLAND_DISPLAY unset.
    const bool wayland = !waylandDisplay.isEmpty()
                         || environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
    if (!wayland)
        return {};
    // Trimming makes a value of blanks count as unset, so it does not block the xcb choice below.
    const QString userChoice = environment.value(QStringLiteral("QT_QPA_PLATFORM")).trimmed();
    if (!userChoice.isEmpty())
        return {QString(), QStringLiteral("display: Wayland session, QT_QPA_PLATFORM=%1 is set and kept").arg(userChoice)};
    const QString x11Display = environment.value(QStringLiteral("DISPLAY"));
    if (!x11Display.isEmpty())
        return {QStringLiteral("xcb"),
                QStringLiteral("display: Wayland session with XWayland (DISPLAY=%1): running on xcb, where the tray "
                               "panels can place themselves beside the icon (QT_QPA_PLATFORM=wayland runs natively)")
                    .arg(x11Display)};
    return {QString(),
            QStringLiteral("display: Wayland session without XWayland: running natively; a Wayland program cannot "
                           "place its windows, so the compositor opens the tray panels (mostly centred)")};
}

Decision applyAtStart()
{
    const Decision decision = decide(QProcessEnvironment::systemEnvironment());
    if (!decision.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", decision.platform.toUtf8());
    if (!decision.line.isEmpty())
        qInfo("%s", qPrintable(decision.line));
    return decision;
}

} // namespace DisplayPlatformChoice
