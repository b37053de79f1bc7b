// SPDX-License-Identifier: MIT
#include "windowutils.h"
#include "windowutils_p.h"
#include "imagebuffer.h"
#include "singleton_p.h"

#include <QtCore/qdatetime.h>
#include <QtCore/qlibraryinfo.h>
#include <QtCore/qversionnumber.h>
#include <QtGui/qguiapplication.h>
#include <QtGui/qpainterpath.h>
#include <QtGui/qpixmap.h>
#include <QtQuick/qquickrendercontrol.h>
#include <QtQuick/qquickwindow.h>
#include <QtQuick/qsgrendererinterface.h>

// What Qt newer than 6.4 adds that the capture uses, in one place: Qt's Wayland client says what it
// is through QNativeInterface::QWaylandApplication from Qt 6.5, where Qt's GUI library is built for
// Wayland.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#if QT_CONFIG(wayland)
#define ZORV_HAVE_WAYLAND_INTERFACE
#endif
#endif

#if defined(ZORV_HAVE_XCB) || defined(ZORV_HAVE_WAYLAND_INTERFACE)
#include <QtGui/qguiapplication_platform.h>
#endif
#ifdef ZORV_HAVE_XCB
#include <xcb/xcb.h>
#endif

#if QT_CONFIG(opengl)
#include <QtGui/qopenglcontext.h>
#include <QtGui/qopenglextrafunctions.h>
#endif
#ifdef ZORV_HAVE_EGL
#include <EGL/egl.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// The window's size in device pixels, as its frames have it.
QSize deviceSize(QQuickWindow *window)
{
    return (QSizeF(window->size()) * window->devicePixelRatio()).toSize();
}

// The device pixels that a size of the window covers whole: one fewer each way than its device
// size where that is not a whole number.
QSize wholePixels(QSize size, qreal ratio)
{
    const QSizeF pixels = QSizeF(size) * ratio;
    return QSize(int(pixels.width()), int(pixels.height()));
}

// The size of the window that a frame of the given pixels covers at the ratio.
QSize coveredSize(QSize pixels, qreal ratio)
{
    return (QSizeF(pixels) / ratio).toSize();
}

// Whether the frame is a render of the window at its current size. Until Qt's OpenGL scene graph
// has rendered a new size, its grab hands back a frame of the old size with the new scene drawn
// into a corner of it, whose other pixels are not the window's. A current frame has the window's
// device pixels, or, where the platform scales the window as well and rounds its buffer to whole
// pixels of its own, pixels that cover the window's size at its ratio.
bool isCurrent(QSize frame, QQuickWindow *window)
{
    return frame == deviceSize(window) || coveredSize(frame, window->devicePixelRatio()) == window->size();
}

// Whether Qt's offscreen render of a window never shown is the window as it is: at a ratio other
// than 1, Qt 6.4 and 6.8 draw the scene at ratio 1 into a texture of the window's device pixels,
// so it fills a corner of it.
bool offscreenGrabIsWhole(QQuickWindow *window)
{
    return window->devicePixelRatio() == 1;
}

// Whether Qt's RHI scene graph sizes its frames as the platform's buffer, which it then draws whole:
// from Qt 6.6.2, where Qt's own reproducers of the rows it left unwritten and of the crop on a
// scaled output turn (docs/qt-faults.md); before, Qt sizes them from the window's size times its
// ratio. The one gate of the buffer's size asked and of the crops below: Qt 6.6.0 and 6.6.1 no
// longer keep a stale framebuffer object on Wayland, but still need the size that it is asked for.
bool rhiFramesAreBuffers()
{
    static const bool buffers = QLibraryInfo::version() >= QVersionNumber(6, 6, 2);
    return buffers;
}

// Whether the application's windows are Wayland's. Qt's Wayland plugins answer to several names
// (wayland, wayland-egl, wayland-brcm, in every release from 6.4 to 6.12), which the user picks;
// from Qt 6.5 Qt says it whatever the name.
bool onWayland()
{
#ifdef ZORV_HAVE_WAYLAND_INTERFACE
    return qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>() != nullptr;
#else
    const QString name = QGuiApplication::platformName();
    return name == QLatin1String("wayland") || name == QLatin1String("wayland-egl")
        || name == QLatin1String("wayland-brcm");
#endif
}

// Whether the software scene graph renders on a thread of its own: Qt picks that render loop only
// where QSG_RENDER_LOOP names it, read once (QSGSoftwareAdaptation).
bool softwareRendersOnThread()
{
    static const bool threaded = qgetenv("QSG_RENDER_LOOP") == "threaded";
    return threaded;
}

// What the software scene graph's threaded render loop has done last with the window's backing
// store, as the window's events tell it, from its first capture on: the loop lets the store go as
// the window is hidden, at once, while QWindow has it exposed until the platform's answer comes
// (a window hidden and shown again in one turn is exposed for it), and makes the store again as
// the window is exposed. A child of the window, so it goes with it and lives on its thread.
class BackingStoreWatch : public QObject
{
    Q_OBJECT

public:
    explicit BackingStoreWatch(QQuickWindow *window) : QObject(window) { window->installEventFilter(this); }

    bool released() const { return isReleased; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            isReleased = true;
        else if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed())
            isReleased = false;
        return false;
    }

private:
    bool isReleased = false;
};

// Whether the software threaded render loop has let the window's backing store go since it last
// exposed the window; the window is watched from here on.
bool backingStoreReleased(QQuickWindow *window)
{
    if (const auto *watch = window->findChild<BackingStoreWatch *>(QString(), Qt::FindDirectChildrenOnly))
        return watch->released();
    new BackingStoreWatch(window); // the window owns it
    return false;
}

// Whether the grab is the image of the window's backing store itself, over its memory (on X11 and
// Wayland, memory shared with the display server), which the window's next frame paints over and
// a hide, a close or a resize frees: so the software scene graph's threaded loop hands it back
// (its basic loop hands back a copy). The capture then copies what it keeps, once.
bool grabIsBackingStore(QQuickWindow *window)
{
    return softwareRendersOnThread() && !QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
}

// Whether Qt can grab the window on the software scene graph. Its render loops paint into the
// platform window's backing store: on Wayland that crashes where the platform window is gone, and
// the threaded loop lets the store go as the window is hidden or closed and makes it again only as
// the window is exposed, and grabs in between through none (a crash on its render thread).
bool softwareCanGrab(QQuickWindow *window, bool shown)
{
    if (softwareRendersOnThread()) {
        const bool released = backingStoreReleased(window);
        return shown && !released;
    }
    return window->handle();
}

// Whether Qt can grab the window as it is (Qt's faults: docs/qt-faults.md). Inside its destructor
// (a child item's destroyed, the window's own) the window has let go of its content item, after
// its render loop let go of its scene graph, whose renderer interface the threaded loop frees: a
// grab then crashes. A window that a QQuickRenderControl renders (a QQuickWidget's) has no platform
// window and is never exposed; Qt grabs it through the render control, into an image of its own on
// the software scene graph (none on the RHI ones). Qt's RHI render loops grab into the window's
// swapchain, which they release when the platform window goes (the window closed or destroyed) and
// make again only on the next expose, yet grab a window whose scene graph lives on without one:
// the threaded loop crashes in QRhi::beginFrame, the basic loop builds a swapchain for no surface,
// in every release up to 6.8 at least. A window whose scene graph was never initialized they
// render offscreen. Qt's Wayland client lets a hidden window's buffers go, so a grab of one holds
// what they held.
bool canGrab(QQuickWindow *window)
{
    if (!window->contentItem())
        return false;
    if (QQuickRenderControl::renderWindowFor(window))
        return true;
    const bool shown = window->isVisible() && window->isExposed();
    if (!shown && onWayland())
        return false;
    QSGRendererInterface *renderer = window->rendererInterface();
    if (!QSGRendererInterface::isApiRhiBased(renderer->graphicsApi()))
        return softwareCanGrab(window, shown);
    if (!window->isSceneGraphInitialized())
        return offscreenGrabIsWhole(window);
    return renderer->getResource(window, QSGRendererInterface::RhiSwapchainResource);
}

// The part of the image within the rectangle, over the image's own pixels, with its bytes per
// line: no pixel is copied, and the image lives as long as the part. The pixels are the image's
// alone first, so the part never shares a buffer that another image may change. A null image
// where QImage takes no such part.
QImage part(QImage image, QRect rect)
{
    auto owner = std::make_unique<QImage>(std::move(image));
    const QRect kept = rect & owner->rect();
    uchar *pixels = owner->bits() + qsizetype(kept.y()) * owner->bytesPerLine()
        + kept.x() * owner->depth() / 8;
    QImage cropped(pixels, kept.width(), kept.height(), owner->bytesPerLine(), owner->format(),
                   [](void *image) { delete static_cast<QImage *>(image); }, owner.get());
    if (!cropped.isNull())
        (void)owner.release(); // the part owns it now
    return cropped;
}

// A request for the size of the window's buffer on the X server, in its pixels, sent as it is
// made and answered when taken, so that the round trip to the server runs beside what comes
// between; one that is not taken is discarded as it goes. The size is Qt's at ratio 1, or rounded
// where Qt scales the window, but for a resize that another client made and Qt has not yet taken.
// None off X11 and for a window with no platform window, which is not asked for one.
class ServerSize
{
public:
    explicit ServerSize(QQuickWindow *window)
    {
#ifdef ZORV_HAVE_XCB
        // The offscreen platform answers for X11 too, with no connection.
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection() && window->handle()) {
            connection = x11->connection();
            drawable = xcb_drawable_t(window->winId());
        }
#else
        Q_UNUSED(window);
#endif
    }
    ServerSize(const ServerSize &) = delete;
    ServerSize &operator=(const ServerSize &) = delete;
    // The request moves; the source keeps its window, and may send another.
    ServerSize &operator=(ServerSize &&other) noexcept
    {
#ifdef ZORV_HAVE_XCB
        discard();
        connection = other.connection;
        drawable = other.drawable;
        cookie = other.cookie;
        sent = std::exchange(other.sent, false);
#else
        Q_UNUSED(other);
#endif
        return *this;
    }
    ServerSize(ServerSize &&other) noexcept { *this = std::move(other); }
    ~ServerSize() { discard(); }

    // Sends the request, on any thread, in place of one sent before.
    void send()
    {
#ifdef ZORV_HAVE_XCB
        if (!connection)
            return;
        discard();
        cookie = xcb_get_geometry(connection, drawable);
        xcb_flush(connection);
        sent = true;
#endif
    }

    // The server's answer to the request, sent now where none was; an invalid size off X11.
    QSize take()
    {
#ifdef ZORV_HAVE_XCB
        if (!sent)
            send();
        if (!sent)
            return {};
        sent = false;
        xcb_get_geometry_reply_t *reply = xcb_get_geometry_reply(connection, cookie, nullptr);
        if (reply) {
            const QSize size(reply->width, reply->height);
            std::free(reply);
            return size;
        }
#endif
        return {};
    }

private:
    void discard()
    {
#ifdef ZORV_HAVE_XCB
        if (sent)
            xcb_discard_reply(connection, cookie.sequence);
        sent = false;
#endif
    }

#ifdef ZORV_HAVE_XCB
    xcb_connection_t *connection = nullptr;
    xcb_drawable_t drawable = XCB_NONE;
    xcb_get_geometry_cookie_t cookie{};
    bool sent = false;
#endif
};

#if QT_CONFIG(opengl)
// The size of the current EGL surface, which Qt renders a window's frames into where the platform
// renders them into the default framebuffer; an invalid size without EGL (GLX). A query of EGL,
// which changes no state of OpenGL.
QSize surfaceSize()
{
#ifdef ZORV_HAVE_EGL
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint width = 0;
    EGLint height = 0;
    if (surface != EGL_NO_SURFACE && eglQuerySurface(eglGetCurrentDisplay(), surface, EGL_WIDTH, &width)
        && eglQuerySurface(eglGetCurrentDisplay(), surface, EGL_HEIGHT, &height))
        return QSize(width, height);
#endif
    return {};
}

// The size of the texture of the framebuffer object that the platform renders the window into
// (Qt's Wayland client, for a window it decorates). The queries need the framebuffer bound for
// reading and its texture bound, so both are, each bound back at once to what was: the previous
// texture is a plain 2D one, as that is what its binding holds, and nothing of the application's
// is bound anew. An invalid size where OpenGL has no such query (before 3.0, and OpenGL ES before
// 3.1) or the attachment is no texture.
QSize framebufferSize(QOpenGLContext *context, GLuint framebuffer)
{
    if (context->format().version() < (context->isOpenGLES() ? qMakePair(3, 1) : qMakePair(3, 0)))
        return {};
    QOpenGLExtraFunctions *gl = context->extraFunctions();
    GLint reading = 0;
    gl->glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    GLint type = GL_NONE;
    GLint name = 0;
    gl->glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    gl->glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(reading));
    if (type != GL_TEXTURE)
        return {};
    GLint bound = 0;
    GLint width = 0;
    GLint height = 0;
    gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(name));
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    gl->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return width > 0 && height > 0 ? QSize(width, height) : QSize();
}

// The size of the colour buffer that Qt renders the window's frame into, asked of what Qt and
// the platform say the window's target is, never of what is bound: Qt's OpenGL back end runs a
// frame's commands later, at its end or read-back, so what is bound as the frame is made is what
// ran last, also an application's own framebuffer. The target is the platform's framebuffer for
// the window's surface: the surface's own, through EGL, or one of the platform's (Qt's Wayland
// client renders a decorated window into a framebuffer object). An invalid size where the frame
// goes elsewhere (a window rendered offscreen) or neither says it (GLX).
QSize renderTargetSize(QQuickWindow *window)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!context || context->surface() != static_cast<QSurface *>(window))
        return {};
    const GLuint framebuffer = context->defaultFramebufferObject();
    return framebuffer == 0 ? surfaceSize() : framebufferSize(context, framebuffer);
}
#endif

// A grab of the window, with what tells the size of the buffer that Qt rendered its frame into.
struct Grab
{
    QImage frame;
    // The buffer's size where OpenGL tells it, else an invalid size.
    QSize target;
    // The X server's size of the window, asked for as Qt renders the frame on OpenGL: asked
    // before the grab, the answer can be older than the size the buffer took (docs/qt-faults.md).
    ServerSize server;
};

// The frame's target and the request to the X server, from the render thread to the caller,
// for each frame that Qt renders of the window as the grab runs; the last is the grab's.
struct RenderedFrame
{
    explicit RenderedFrame(QQuickWindow *window) : server(window) { }

    std::mutex mutex;
    QSize target;
    ServerSize server;
};

// A grab of the window, with the size of the buffer that Qt rendered the grab's frame into where
// OpenGL tells it: Qt sizes the frame from the window's size times its ratio, which can be past
// that buffer (on Wayland at a scale factor of Qt's, the buffer is whole pixels of the
// compositor's), or the buffer can be of an older size than the window's. Read on the render
// thread as Qt renders the frame, a few queries of state; the X server is asked there too, so the
// grab's read-back runs beside the round trip, and answers once the grab is back. The connection's copy of the shared part outlives
// an emission that the disconnection races with. Neither is asked where Qt sizes its frames as
// the platform's buffer.
void grabFrame(QQuickWindow *window, Grab *grab)
{
#if QT_CONFIG(opengl)
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL && !rhiFramesAreBuffers()) {
        auto rendered = std::make_shared<RenderedFrame>(window);
        const QMetaObject::Connection connection = QObject::connect(
            window, &QQuickWindow::afterRendering, window,
            [rendered, window] {
                const QSize target = renderTargetSize(window);
                const std::lock_guard lock(rendered->mutex);
                rendered->target = target;
                rendered->server.send();
            },
            Qt::DirectConnection);
        grab->frame = window->grabWindow();
        QObject::disconnect(connection);
        const std::lock_guard lock(rendered->mutex);
        grab->target = rendered->target;
        grab->server = std::move(rendered->server);
        return;
    }
#endif
    grab->frame = window->grabWindow();
}

// The grabs begun on this thread, so that a grab knows another ran inside it.
thread_local quint64 grabsBegun = 0;

// A grab of the window that no capture inside it took from it: Qt's software render loop emits the
// window's frameSwapped inside its grab, and a grab made there takes the image that Qt keeps for
// the outer one, which then gets none. The frame is swapped by then, so a second grab swaps none.
void grabOwnFrame(QQuickWindow *window, Grab *grab)
{
    const quint64 begun = ++grabsBegun;
    grabFrame(window, grab);
    if (grab->frame.isNull() && grabsBegun != begun)
        grabFrame(window, grab);
}

// The device pixels of the window's software frames that Qt draws on Wayland at a scale factor
// of Qt's own (the window's ratio over the platform's, which the software grab carries): the
// backing store is sized from the window's size, but Qt's client rounds its platform window in
// its own pixels and Qt paints the window no further than that, up to a pixel of the window short
// of its size; past it lie the decoration's border or bytes never drawn. Elsewhere the whole
// pixels.
QSize softwareDrawnSize(const QImage &frame, QQuickWindow *window)
{
    const qreal ratio = window->devicePixelRatio();
    if (frame.devicePixelRatio() == ratio || !onWayland())
        return wholePixels(window->size(), ratio);
    return wholePixels(window->size() - QSize(1, 1), ratio);
}

// The part of the frame that Qt drew for the window, or none where no part of it can be shown to
// be a render of the window as it is. The software scene graph blends a device pixel that the
// window covers in part into what its buffer held before, so only the pixels that the window
// covers whole, and on Wayland at a scale factor of Qt's fewer. Where Qt sizes its RHI frames as
// the platform's buffer, it draws the window over all of the frame. Otherwise its frames are
// sized from the window's size times its ratio: a buffer that the platform rounded up past them
// is cut to its top left, and one that falls short of them leaves a row or column unwritten, the
// frame's top row on OpenGL, which reads bottom up. The buffer is no larger than OpenGL says (the
// grab's target: on Wayland at a scale factor of Qt's, the compositor's buffer is whole pixels of
// its own) nor than the X server's size, where Qt scales a window that another client sized in
// the server's pixels; the server is asked on EGL too, whose surface can be of a size that
// another client's resize has since changed.
QRect drawnPart(Grab &grab, QQuickWindow *window)
{
    const QImage &frame = grab.frame;
    if (!QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi()))
        return QRect(QPoint(0, 0), frame.size().boundedTo(softwareDrawnSize(frame, window)));
    if (rhiFramesAreBuffers())
        return frame.rect();
    const QSize device = deviceSize(window);
    const QSize drawn = frame.size().boundedTo(device);
    QSize buffer = grab.target;
    if (const QSize server = grab.server.take(); server.isValid()) {
        // Qt's size is the server's divided by the ratio and rounded, so its device size is within
        // half the ratio and half a pixel of the server's. Further off, another client resized the
        // window and Qt has not yet taken the size: its frame was made for a buffer that is gone.
        const auto slack = std::lround(window->devicePixelRatio() / 2);
        if (std::abs(server.width() - device.width()) > slack || std::abs(server.height() - device.height()) > slack)
            return {};
        buffer = buffer.isValid() ? buffer.boundedTo(server) : server;
    }
    if (!buffer.isValid())
        return QRect(QPoint(0, 0), drawn);
    if (buffer.height() < drawn.height())
        return QRect(QPoint(0, frame.height() - buffer.height()), drawn.boundedTo(buffer));
    return QRect(QPoint(0, 0), drawn.boundedTo(buffer));
}

// The window's contents in device pixels, marked with the window's device pixel ratio so it paints
// at the window's size; a null pixmap for a window of no area and for a grab that is not a render of
// the window as it is. The pixmap takes over the grab's pixels in the grab's own format (RGBA on
// OpenGL): a conversion or a copy is a pass over every pixel, up to a fifth of the grab, which every
// capture would pay; an Image that shows one makes Qt Quick's own conversion, where it needs one,
// as it loads.
QPixmap grab(QQuickWindow *window)
{
    if (!canGrab(window) || deviceSize(window).isEmpty())
        return {};
    Grab grab{{}, {}, ServerSize(window)};
    grabOwnFrame(window, &grab);
    // A buffer of another size than the window's is of an older one (Qt's Wayland client keeps a
    // decorated window's through a hide, a resize and a show): the frame is no render of it.
    const QSize target = grab.target;
    if (grab.frame.isNull() || !isCurrent(grab.frame.size(), window) || (target.isValid() && !isCurrent(target, window)))
        return {};
    // Only what Qt drew, sharing the frame's pixels: a buffer that the platform rounded up, or
    // one that fell short of the frame.
    const QRect drawn = drawnPart(grab, window);
    if (drawn.isEmpty())
        return {};
    QImage frame = std::move(grab.frame);
    if (grabIsBackingStore(window))
        frame = frame.copy(drawn);
    else if (drawn != frame.rect())
        frame = part(std::move(frame), drawn);
    QPixmap pixmap = QPixmap::fromImage(std::move(frame), Qt::NoFormatConversion);
    pixmap.setDevicePixelRatio(window->devicePixelRatio());
    return pixmap;
}

// Keeps twice the radius inside int, so both truncations and every rectangle edge
// derived from them are defined for any finite double.
double clampRadius(double radius)
{
    return std::clamp(radius, double(INT_MIN / 2), double(INT_MAX / 2));
}

// Whether the circle inscribed in the square can reach a pixel of bounds. It errs towards yes:
// Qt's Bezier circle bulges past the true one by under 0.03 % of the radius, and its rows round.
bool mayReach(QRect square, QRect bounds)
{
    const double radius = square.width() / 2.0;
    const QPointF centre(square.x() + radius, square.y() + radius);
    const double dx = centre.x() - std::clamp(centre.x(), double(bounds.left()), bounds.right() + 1.0);
    const double dy = centre.y() - std::clamp(centre.y(), double(bounds.top()), bounds.bottom() + 1.0);
    const double reach = radius * 1.001 + 2;
    return dx * dx + dy * dy < reach * reach;
}

// A polygon whose region has the same rows from top to bottom as the polygon's, built from
// those rows alone. A polygon region's row depends only on the edges that cross it (an edge
// from y1 to y2 fills rows y1 to y2 - 1), so those stay as they are; each run of the others lies
// on one side of the rows, and one edge between its ends, on that side too, takes its place.
QPolygon keepRows(const QPolygon &polygon, int top, int bottom)
{
    const qsizetype n = polygon.size();
    const auto crosses = [&](qsizetype i) {
        const int y1 = polygon[i].y();
        const int y2 = polygon[(i + 1) % n].y();
        return std::max(y1, y2) >= top && std::min(y1, y2) <= bottom;
    };
    QPolygon kept;
    for (qsizetype i = 0; i < n; ++i) {
        if (crosses(i) || crosses((i + n - 1) % n))
            kept << polygon[i];
    }
    return kept;
}

// The ellipse inscribed in the square, as QRegion builds it from the ellipse's polygon, in the
// rows of bounds. Qt scans every row of that polygon, at a cost that grows faster than the
// radius, and past 100,000 rows it gives back a region on which setMask crashes; only the rows
// of the window are scanned here.
QRegion ellipseRows(QRect square, QRect bounds)
{
    if (!mayReach(square, bounds))
        return {};
    QPainterPath path;
    path.addEllipse(square);
    const QPolygon polygon = path.toSubpathPolygons().at(0).toPolygon();
    return QRegion(keepRows(polygon, bounds.top(), bounds.bottom()));
}

} // namespace

qint64 WindowUtilsPrivate::nextCaptureId()
{
    lastCaptureId = std::max(QDateTime::currentMSecsSinceEpoch(), lastCaptureId + 1);
    return lastCaptureId;
}

QRegion WindowUtilsPrivate::roundedRegion(QSize size, double radius)
{
    radius = clampRadius(radius);
    const int r = int(radius);
    const int d = int(radius * 2);
    const QRect bounds(QPoint(0, 0), size);

    QRegion region;
    region += bounds.adjusted(r, 0, -r, 0);
    region += bounds.adjusted(0, r, 0, -r);
    // A corner square of no area adds nothing; skipping it keeps its moves in range.
    if (d > 0) {
        QRect corner(0, 0, d, d);
        region += ellipseRows(corner, bounds);
        corner.moveRight(bounds.right());
        region += ellipseRows(corner, bounds);
        corner.moveBottom(bounds.bottom());
        region += ellipseRows(corner, bounds);
        corner.moveLeft(bounds.left());
        region += ellipseRows(corner, bounds);
    }
    // Kept to the window, where alone it shows: X11 takes a mask's coordinates as 16-bit
    // numbers. Cut once, at the end: on Qt 6.4, pieces cut one by one united a few pixels off.
    region &= bounds;
    // setMask takes an empty region for no mask, which would show the whole window. Corners
    // too large to reach it hide it all: a pixel outside it keeps it hidden.
    if (region.isEmpty() && !bounds.isEmpty())
        region = QRect(-1, -1, 1, 1);
    return region;
}

WindowUtils::WindowUtils() : d(new WindowUtilsPrivate(this))
{
    adoptSingleton(this);
}

WindowUtils::~WindowUtils()
{
    delete d;
}

WindowUtils *WindowUtils::create(QQmlEngine *, QJSEngine *)
{
    return get();
}

WindowUtils *WindowUtils::get()
{
    static WindowUtils instance;
    return &instance;
}

QUrl WindowUtils::captureImage(QQuickWindow *source)
{
    static const QUrl emptyUrl;
    if (!source)
        return emptyUrl;
    // The full-size grab is gone by the time the store is touched; only the capture lives on.
    QPixmap capture = grab(source);
    // The window's size for a render of it; 0 x 0, as for a failed grab, when there is none.
    const QSize size = capture.isNull() ? QSize(0, 0) : source->size();
    const QString id = QString::number(d->nextCaptureId());
    return ImageBuffer::get()->add(id, size, &capture);
}

void WindowUtils::setRadius(QQuickWindow *win, double radius)
{
    if (!win || !std::isfinite(radius))
        return;
    win->setMask(WindowUtilsPrivate::roundedRegion(win->geometry().size(), radius));
}

#include "windowutils.moc"
