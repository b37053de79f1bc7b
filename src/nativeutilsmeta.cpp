// SPDX-License-Identifier: MIT
#include "nativeutilsmeta.h"
#include "singleton_p.h"
#include "zorv_native_utils_version.h"

NativeUtilsMeta::NativeUtilsMeta()
{
    adoptSingleton(this);
}

NativeUtilsMeta::~NativeUtilsMeta() = default;

NativeUtilsMeta *NativeUtilsMeta::create(QQmlEngine *, QJSEngine *)
{
    return get();
}

NativeUtilsMeta *NativeUtilsMeta::get()
{
    static NativeUtilsMeta instance;
    return &instance;
}

int NativeUtilsMeta::majorVersion()
{
    return ZORV_NATIVE_UTILS_VERSION_MAJOR;
}

int NativeUtilsMeta::minorVersion()
{
    return ZORV_NATIVE_UTILS_VERSION_MINOR;
}

int NativeUtilsMeta::revisionVersion()
{
    return ZORV_NATIVE_UTILS_VERSION_PATCH;
}
