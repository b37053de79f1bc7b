// SPDX-License-Identifier: MIT
#ifndef MACSCREENS_P_H
#define MACSCREENS_P_H

// Holds the native state of MacScreens on a platform that offers it; empty in this build.
class MacScreensPrivate
{
};

#endif
