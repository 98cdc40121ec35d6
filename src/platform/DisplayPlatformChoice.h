#pragma once

#include <QProcessEnvironment>
#include <QString>

// Which of Qt's window-system platforms the program asks for at start. The panels place
// themselves beside the tray icon, which a Wayland program may not do: in a Wayland
// session with XWayland (DISPLAY set) the program runs on XWayland; without XWayland it
// runs natively and the compositor places the panels. A QT_QPA_PLATFORM the user set
// always stands.
namespace DisplayPlatformChoice {

struct Decision
{
    // The platform to ask for; empty leaves Qt's own choice.
    QString platform;
    // One line for the log; empty where there is nothing to say (not a Wayland session).
    QString line;
};

Decision decide(const QProcessEnvironment &environment);
// Decides for this process's environment, sets QT_QPA_PLATFORM where it chose and logs
// the line. Runs before any application object exists.
Decision applyAtStart();

} // namespace DisplayPlatformChoice
