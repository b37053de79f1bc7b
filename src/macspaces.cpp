// SPDX-License-Identifier: MIT
#include "macspaces.h"
#include "macspaces_p.h"

MacSpaces::MacSpaces() : d(nullptr) { }

MacSpaces::~MacSpaces()
{
    delete d;
}

MacSpaces *MacSpaces::create(QQmlEngine *, QJSEngine *)
{
    return get();
}

MacSpaces *MacSpaces::get()
{
    return nullptr;
}

bool MacSpaces::isOnActiveWorkspace(int) const
{
    return true;
}
