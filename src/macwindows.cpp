// SPDX-License-Identifier: MIT
#include "macwindows.h"
#include "macwindows_p.h"

MacWindows::MacWindows() : d(nullptr) { }

MacWindows::~MacWindows()
{
    delete d;
}

MacWindows *MacWindows::create(QQmlEngine *, QJSEngine *)
{
    return get();
}

MacWindows *MacWindows::get()
{
    return nullptr;
}

QVariantMap MacWindows::appWindowsInfo() const
{
    return {};
}

void MacWindows::refresh() { }

int MacWindows::windowNum(const QQuickWindow *)
{
    return -1;
}
