// SPDX-License-Identifier: MIT
#ifndef WINDOWUTILS_P_H
#define WINDOWUTILS_P_H

#include <QtCore/qobject.h>
#include <QtGui/qregion.h>

class WindowUtils;

class WindowUtilsPrivate : public QObject
{
    Q_OBJECT

public:
    explicit WindowUtilsPrivate(WindowUtils *owner) : QObject(owner), q(owner) { }

    // The next capture identifier: the clock's milliseconds, or one past the last
    // identifier when the clock has not moved on, so no capture replaces another.
    qint64 nextCaptureId();

    // The rounded rectangle of the given size, inside it: two bands and four corner
    // ellipses. Where none of it is inside, one pixel outside, since an empty mask is none;
    // empty for a size of no area, which has nothing to hide.
    static QRegion roundedRegion(QSize size, double radius);

    WindowUtils *const q;

private:
    qint64 lastCaptureId = 0;
};

#endif
