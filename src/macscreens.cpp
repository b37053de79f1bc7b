// SPDX-License-Identifier: MIT
#include "macscreens.h"
#include "macscreens_p.h"

MacScreens::MacScreens() : d(nullptr) { }

MacScreens::~MacScreens()
{
    delete d;
}

MacScreens *MacScreens::create(QQmlEngine *, QJSEngine *)
{
    return get();
}

MacScreens *MacScreens::get()
{
    return nullptr;
}

QSize MacScreens::mainScreenSize() const
{
    return {};
}

QSize MacScreens::currentScreenSize() const
{
    return {};
}
