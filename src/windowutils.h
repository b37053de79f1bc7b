// SPDX-License-Identifier: MIT
#ifndef WINDOWUTILS_H
#define WINDOWUTILS_H

#include "zorv_native_utils_export.h"

#include <QtCore/qobject.h>
#include <QtCore/qurl.h>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
class QQuickWindow;
QT_END_NAMESPACE
Q_MOC_INCLUDE(<QtQuick/qquickwindow.h>)

class WindowUtilsPrivate;

// Operations on Qt Quick windows: capture into the ImageBuffer store, rounded masks.
// Call on the GUI thread.
// No parent: the one instance of the process (get()), owned by the library, never a child.
class ZORV_NATIVE_UTILS_EXPORT WindowUtils : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT
    QML_SINGLETON
    QML_ELEMENT

public:
    // The factory the QML engine calls; ignores both engines and returns get().
    static WindowUtils *create(QQmlEngine *, QJSEngine *);
    // The one instance of the process, made on first use by any thread; never null. It lives on
    // the thread of the last application made, or, with none or once that thread has ended, on
    // the thread that made it. Made on a worker before any application, it makes that worker
    // Qt's main thread, as any first QObject does: make the application first.
    static WindowUtils *get();

    // Grabs the window's contents into ImageBuffer under a fresh identifier (decimal
    // milliseconds since the epoch, never the same twice) and returns its URL; an empty
    // URL for a null window. The pixmap keeps the window's device pixels, in the grab's format,
    // and the window's device pixel ratio, and the recorded size is the window's; it holds only
    // pixels that Qt drew, so at a fractional ratio, or where Qt scales a window that the platform
    // sized itself, it can be a pixel smaller or larger each way. Where Qt gives no render of the
    // window as it is (the grab fails; the window was closed, or is inside its destructor; on
    // OpenGL it was resized and has not rendered its new size yet; on Wayland, and on the software
    // scene graph's threaded render loop, it is hidden or not yet exposed again), the entry is a
    // null pixmap recorded as 0 x 0, as it is for a window of no area. A QQuickWidget's window
    // captures as Qt grabs it: on OpenGL, where Qt gives no image, as the failed grab.
    Q_INVOKABLE QUrl captureImage(QQuickWindow *source);
    // Sets the window's mask to a rectangle of its current size with corners of the
    // given radius (truncated), kept inside the window. Corners too large to reach into
    // the window hide it whole. A window of no area (one never shown) gets no mask, so it shows
    // whole once it has a size. A null window or a radius that is not finite changes
    // nothing; the mask is not refitted when the window is resized. On Wayland the mask
    // clips input only: to look rounded there, give the window a transparent colour and
    // round its content with the same radius.
    Q_INVOKABLE void setRadius(QQuickWindow *win, double radius);

private:
    WindowUtils();
    ~WindowUtils() override;

    WindowUtilsPrivate *d;
};

#endif
