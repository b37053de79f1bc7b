// SPDX-License-Identifier: MIT
#ifndef MACSPACES_P_H
#define MACSPACES_P_H

// Holds the native state of MacSpaces on a platform that offers it; empty in this build.
class MacSpacesPrivate
{
};

#endif
