#include "windowutils.h"
#include "windowutils_p.h"
#include "imagebuffer.h"

#include <QtCore/qdatetime.h>
#include <QtGui/qpixmap.h>
#include <QtQml/qjsengine.h>
#include <QtQuick/qquickwindow.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The window's contents in device pixels, marked with the window's device pixel ratio
// so it paints at the window's size. The pixmap takes over the grab's pixels.
QPixmap grab(QQuickWindow *window)
{
    const qreal dpr = window->devicePixelRatio();
    QPixmap pixmap = QPixmap::fromImage(window->grabWindow());
    // Only a grab larger than the window is cropped: a deep copy costs many times the grab.
    const QSize device = (QSizeF(window->size()) * dpr).toSize();
    if (pixmap.width() > device.width() || pixmap.height() > device.height())
        pixmap = pixmap.copy(QRect(QPoint(), device));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

// Keeps twice the radius inside int, so both truncations and every rectangle edge
// derived from them are defined for any finite double.
double clampRadius(double radius)
{
    return std::clamp(radius, double(INT_MIN / 2), double(INT_MAX / 2));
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
        region += QRegion(corner, QRegion::Ellipse);
        corner.moveRight(bounds.right());
        region += QRegion(corner, QRegion::Ellipse);
        corner.moveBottom(bounds.bottom());
        region += QRegion(corner, QRegion::Ellipse);
        corner.moveLeft(bounds.left());
        region += QRegion(corner, QRegion::Ellipse);
    }
    return region;
}

WindowUtils::WindowUtils() : d(new WindowUtilsPrivate(this))
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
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
    // A failed grab is recorded at its own size, 0 x 0, so the entry does not claim a window.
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
