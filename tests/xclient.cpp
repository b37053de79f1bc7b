// SPDX-License-Identifier: MIT
#include "xclient.h"

#include <X11/Xlib.h>

bool XClient::resize(WId window, const QSize &pixels)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XResizeWindow(display, Window(window), unsigned(pixels.width()), unsigned(pixels.height()));
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

bool XClient::fillScreen(WId window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const int screen = DefaultScreen(display);
    XMoveResizeWindow(display, Window(window), 0, 0, unsigned(DisplayWidth(display, screen)),
                      unsigned(DisplayHeight(display, screen)));
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
