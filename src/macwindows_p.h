// SPDX-License-Identifier: MIT
#ifndef MACWINDOWS_P_H
#define MACWINDOWS_P_H

// Holds the native state of MacWindows on a platform that offers it; empty in this build.
class MacWindowsPrivate
{
};

#endif
