// SPDX-License-Identifier: MIT
#ifndef MACMOUSE_H
#define MACMOUSE_H

#include "zorv_native_utils_export.h"

#include <QtCore/qobject.h>
#include <QtCore/qpoint.h>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

class MacMousePrivate;

// Desktop-wide mouse events, each as the point where it happened. Inert in this build:
// QML knows the type, but create() and get() return null, every getter answers the
// null point and no signal is emitted.
// No parent: the one instance of the process (get()), owned by the library, never a child.
class ZORV_NATIVE_UTILS_EXPORT MacMouse : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT
    Q_PROPERTY(QPoint mouseMove READ mouseMove NOTIFY mouseMoved)
    Q_PROPERTY(QPoint leftMousePress READ leftMousePress NOTIFY leftMousePressed)
    Q_PROPERTY(QPoint leftMouseRelease READ leftMouseRelease NOTIFY leftMouseReleased)
    Q_PROPERTY(QPoint leftMouseDrag READ leftMouseDrag NOTIFY leftMouseDragged)
    Q_PROPERTY(QPoint rightMousePress READ rightMousePress NOTIFY rightMousePressed)
    Q_PROPERTY(QPoint rightMouseRelease READ rightMouseRelease NOTIFY rightMouseReleased)
    Q_PROPERTY(QPoint rightMouseDrag READ rightMouseDrag NOTIFY rightMouseDragged)
    QML_SINGLETON
    QML_ELEMENT

public:
    // Null in this build; constructs nothing.
    static MacMouse *create(QQmlEngine *, QJSEngine *);
    // Null in this build; test before use.
    static MacMouse *get();

    // The point of the latest event of each kind; QPoint() in this build.
    QPoint mouseMove() const;
    QPoint leftMousePress() const;
    QPoint leftMouseRelease() const;
    QPoint leftMouseDrag() const;
    QPoint rightMousePress() const;
    QPoint rightMouseRelease() const;
    QPoint rightMouseDrag() const;

    // Switch the delivery of movement and of click events; nothing in this build.
    Q_INVOKABLE void enableMoveDetection(bool enable);
    Q_INVOKABLE void enableClickDetection(bool enable);

Q_SIGNALS:
    void mouseMoved(const QPoint &pos);
    void leftMousePressed(const QPoint &pos);
    void leftMouseReleased(const QPoint &pos);
    void leftMouseDragged(const QPoint &pos);
    void rightMousePressed(const QPoint &pos);
    void rightMouseReleased(const QPoint &pos);
    void rightMouseDragged(const QPoint &pos);

private:
    MacMouse();
    ~MacMouse() override;

    MacMousePrivate *d;
};

#endif
