#pragma once

#include <QString>
#include <sys/types.h>

// A private X server (Xvfb) for a test that needs a real display, for one the offscreen
// platform cannot give (an OpenGL context through GLX). Started before the application
// object, so that the test can point DISPLAY at it; stopped when it goes.
//
//   XvfbDisplay display;
//   if (display.running()) qputenv("DISPLAY", display.name().toLocal8Bit());
//   else qInfo("%s", qPrintable(display.failure()));
class XvfbDisplay
{
public:
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    bool running() const { return !m_name.isEmpty(); }
    // ":<number>" while running.
    QString name() const { return m_name; }
    // Why it is not running.
    QString failure() const { return m_failure; }

private:
    pid_t m_pid = -1;
    QString m_name;
    QString m_failure;
};
