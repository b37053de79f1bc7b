// SPDX-License-Identifier: MIT
#ifndef XCLIENT_H
#define XCLIENT_H

#include <QtCore/qsize.h>
#include <QtGui/qwindowdefs.h>

namespace XClient {

// Resizes the X window from a connection of its own, as a window manager does, to the size in
// the server's pixels, once the server has done it; false where no X server answers.
bool resize(WId window, const QSize &pixels);
// Gives the X window the whole screen, as a window manager does for a full-screen window.
bool fillScreen(WId window);

} // namespace XClient

#endif
