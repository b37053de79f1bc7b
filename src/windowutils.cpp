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

namespace {

// The window's size in device pixels, as its frames have it.
QSize deviceSize(QQuickWindow *window)
{
    return (QSizeF(window->size()) * window->devicePixelRatio()).toSize();
}

// The window's contents in device pixels, marked with the window's device pixel ratio
// so it paints at the window's size; a null pixmap for a window of no area. The pixmap takes
// over the grab's pixels in the grab's own format (RGBA on OpenGL): a conversion or a copy is
// a pass over every pixel, up to a fifth of the grab, which every capture would pay; an Image
// that shows one makes Qt Quick's own conversion, where it needs one, as it loads.
QPixmap grab(QQuickWindow *window)
{
    const QSize device = deviceSize(window);
    if (device.isEmpty())
        return {};
    QPixmap pixmap = QPixmap::fromImage(window->grabWindow(), Qt::NoFormatConversion);
    // Only a grab larger than the window (a frame from before a shrink) is cropped, to what the
    // two share: a copy costs many times the grab.
    if (pixmap.width() > device.width() || pixmap.height() > device.height())
        pixmap = pixmap.copy(pixmap.rect() & QRect(QPoint(), device));
    pixmap.setDevicePixelRatio(window->devicePixelRatio());
    return pixmap;
}

// The size that the grab's pixels cover at the window's ratio: the window's size when the grab
// is current; less when it is a frame from before the window grew, which Qt's OpenGL scene graph
// hands back until it has rendered the new size; 0 x 0 for a failed grab.
QSize coveredSize(const QPixmap &pixmap, QQuickWindow *window)
{
    if (pixmap.size() == deviceSize(window))
        return window->size();
    return (QSizeF(pixmap.size()) / window->devicePixelRatio()).toSize();
}

// Keeps twice the radius inside int, so both truncations and every rectangle edge
// derived from them are defined for any finite double.
double clampRadius(double radius)
{
    return std::clamp(radius, double(INT_MIN / 2), double(INT_MAX / 2));
}

// Whether the circle inscribed in the square can reach a pixel of bounds. It errs towards yes:
// Qt's Bezier circle bulges past the true one by under 0.03 % of the radius, and its rows round.
bool mayReach(const QRect &square, const QRect &bounds)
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
QRegion ellipseRows(const QRect &square, const QRect &bounds)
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

QRegion WindowUtilsPrivate::roundedRegion(const QSize &size, double radius)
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
    // The recorded size describes the stored pixels, so an Image sized from it never stretches them.
    const QSize size = coveredSize(capture, source);
    const QString id = QString::number(d->nextCaptureId());
    return ImageBuffer::get()->add(id, size, &capture);
}

void WindowUtils::setRadius(QQuickWindow *win, double radius)
{
    if (!win || !std::isfinite(radius))
        return;
    win->setMask(WindowUtilsPrivate::roundedRegion(win->geometry().size(), radius));
}
