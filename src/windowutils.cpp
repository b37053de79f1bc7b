// SPDX-License-Identifier: MIT
#include "windowutils.h"
#include "windowutils_p.h"
#include "imagebuffer.h"
#include "singleton_p.h"

#include <QtCore/qdatetime.h>
#include <QtGui/qpainterpath.h>
#include <QtGui/qpixmap.h>
#include <QtQuick/qquickwindow.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace {

// The window's size in device pixels, as its frames have it.
QSize deviceSize(QQuickWindow *window)
{
    return (QSizeF(window->size()) * window->devicePixelRatio()).toSize();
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
bool isCurrent(const QImage &frame, QQuickWindow *window)
{
    return frame.size() == deviceSize(window)
        || coveredSize(frame.size(), window->devicePixelRatio()) == window->size();
}

// The image's top-left part of the given size, over the image's own pixels, with its bytes per
// line: no pixel is copied, and the image lives as long as the part. The pixels are the image's
// alone first, so the part never shares a buffer that another image may change.
QImage topLeft(QImage image, QSize size)
{
    auto owner = std::make_unique<QImage>(std::move(image));
    uchar *pixels = owner->bits();
    const QSize part = owner->size().boundedTo(size);
    QImage cropped(pixels, part.width(), part.height(), owner->bytesPerLine(), owner->format(),
                   [](void *kept) { delete static_cast<QImage *>(kept); }, owner.get());
    (void)owner.release(); // the part owns it now
    return cropped;
}

// The window's contents in device pixels, marked with the window's device pixel ratio so it paints
// at the window's size; a null pixmap for a window of no area and for a grab that is not a render of
// the window as it is. The pixmap takes over the grab's pixels in the grab's own format (RGBA on
// OpenGL): a conversion or a copy is a pass over every pixel, up to a fifth of the grab, which every
// capture would pay; an Image that shows one makes Qt Quick's own conversion, where it needs one,
// as it loads.
QPixmap grab(QQuickWindow *window)
{
    const QSize device = deviceSize(window);
    if (device.isEmpty())
        return {};
    QImage frame = window->grabWindow();
    if (frame.isNull() || !isCurrent(frame, window))
        return {};
    // A buffer that the platform rounded up is cropped to the window, sharing its pixels.
    if (frame.width() > device.width() || frame.height() > device.height())
        frame = topLeft(std::move(frame), device);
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
