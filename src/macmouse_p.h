// SPDX-License-Identifier: MIT
#ifndef MACMOUSE_P_H
#define MACMOUSE_P_H

// Holds the native state of MacMouse on a platform that offers it; empty in this build.
class MacMousePrivate
{
};

#endif
