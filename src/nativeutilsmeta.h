// SPDX-License-Identifier: MIT
#ifndef NATIVEUTILSMETA_H
#define NATIVEUTILSMETA_H

#include "zorv_native_utils_export.h"

#include <QtCore/qobject.h>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

// The release of the module that is loaded, as constant properties for QML.
// No parent: the one instance of the process (get()), owned by the library, never a child.
class ZORV_NATIVE_UTILS_EXPORT NativeUtilsMeta : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT
    Q_PROPERTY(int majorVersion READ majorVersion CONSTANT)
    Q_PROPERTY(int minorVersion READ minorVersion CONSTANT)
    Q_PROPERTY(int revisionVersion READ revisionVersion CONSTANT)
    QML_SINGLETON
    QML_ELEMENT

public:
    // The factory the QML engine calls; ignores both engines and returns get().
    static NativeUtilsMeta *create(QQmlEngine *, QJSEngine *);
    // The one instance of the process, made on first use by any thread; never null. It lives on
    // the thread of the last application made, or, with none or once that thread has ended, on
    // the thread that made it. Made on a worker before any application, it makes that worker
    // Qt's main thread, as any first QObject does: make the application first.
    static NativeUtilsMeta *get();

    // The version numbers; static, so native code needs no instance.
    static int majorVersion();
    static int minorVersion();
    static int revisionVersion();

private:
    NativeUtilsMeta();
    ~NativeUtilsMeta() override;
};

#endif
