#pragma once

#include "platform/Service.h"

// Whether the desktop blends translucent windows with what lies behind them. Without a
// compositing manager an X11 window's transparent pixels come out black, so translucent
// panels must then be drawn opaque.
class DesktopCompositor
{
public:
    virtual ~DesktopCompositor() = default;
    virtual bool translucentWindows() = 0;

    static DesktopCompositor &shared() { return Service<DesktopCompositor>::get(); }
};
BRINMOOR_DECLARE_SERVICE(DesktopCompositor)

// Wayland always composites; on X11 the compositing manager owns the selection
// "_NET_WM_CM_S<screen>"; other platforms (offscreen, minimal) count as opaque. Asked
// once, on first use, on the main thread.
class LinuxDesktopCompositor : public DesktopCompositor
{
public:
    bool translucentWindows() override;

private:
    int m_known = -1;
};

// A fixed answer, for tests.
class FixedDesktopCompositor : public DesktopCompositor
{
public:
    explicit FixedDesktopCompositor(bool translucent) : m_translucent(translucent) {}
    bool translucentWindows() override { return m_translucent; }

private:
    bool m_translucent;
};
