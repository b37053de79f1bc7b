// SPDX-License-Identifier: MIT
#include "macmouse.h"
#include "macmouse_p.h"

MacMouse::MacMouse() : d(nullptr) { }

MacMouse::~MacMouse()
{
    delete d;
}

MacMouse *MacMouse::create(QQmlEngine *, QJSEngine *)
{
    return get();
}

MacMouse *MacMouse::get()
{
    return nullptr;
}

QPoint MacMouse::mouseMove() const { return {}; }
QPoint MacMouse::leftMousePress() const { return {}; }
QPoint MacMouse::leftMouseRelease() const { return {}; }
QPoint MacMouse::leftMouseDrag() const { return {}; }
QPoint MacMouse::rightMousePress() const { return {}; }
QPoint MacMouse::rightMouseRelease() const { return {}; }
QPoint MacMouse::rightMouseDrag() const { return {}; }

void MacMouse::enableMoveDetection(bool) { }
void MacMouse::enableClickDetection(bool) { }
