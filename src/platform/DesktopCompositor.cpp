/*
 * Finds out whether translucent windows will be blended and keeps the answer for later calls.
 * Platform names starting with "wayland" count as yes, and on "xcb" the X server is asked whether
 * the compositing manager's selection has an owner. Where the xcb header is absent at build time,
 * X11 counts as opaque like the other platforms.
 */
#include "platform/DesktopCompositor.h"

#include <QByteArray>
#include <QGuiApplication>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define BRINMOOR_HAVE_XCB 1
#endif

BRINMOOR_DEFAULT_SERVICE(DesktopCompositor, LinuxDesktopCompositor)

namespace {

#ifdef BRINMOOR_HAVE_XCB
bool x11CompositorRunning()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // The screen the program's windows open on; DISPLAY names it after the dot.
    int screen = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // ":0.1" has its last dot after the colon and gives screen 1. In "my.host:0" the dot belongs
    // to the host name, so the screen stays 0.
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    if (dot > colon && colon >= 0)
        screen = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The 1 asks for the atom only if it already exists. XCB_ATOM_NONE then means that no client
    // has ever named this selection, so nobody can own it.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool running = owner->owner != XCB_NONE;
    free(owner);
    return running;
}
#endif

} // namespace

bool LinuxDesktopCompositor::translucentWindows()
{
    // -1 is not asked yet, 0 opaque, 1 translucent. A compositing manager started or ended later
    // does not change the answer.
    if (m_known >= 0)
        return m_known == 1;
    const QString platform = QGuiApplication::platformName();
    bool translucent = false;
    if (platform.startsWith(QLatin1String("wayland")))
        translucent = true;
#ifdef BRINMOOR_HAVE_XCB
    else if (platform == QLatin1String("xcb"))
        translucent = x11CompositorRunning();
#endif
    m_known = translucent ? 1 : 0;
    return translucent;
}
