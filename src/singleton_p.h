// SPDX-License-Identifier: MIT
#ifndef SINGLETON_P_H
#define SINGLETON_P_H

#include <QtCore/qobject.h>
#include <QtQml/qjsengine.h>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

// The application's thread, or null while no application has been made. It is kept when the
// application is made, on that thread (or when the library loads into a running application),
// so that a first get() on a worker reads no application object, which the GUI thread may be
// destroying at that moment; the thread itself outlives the application.
QThread *applicationThread();

// Makes the object its class's one instance of the process: owned by native code, whatever an
// engine that is handed it does, and living with its children on the application's thread,
// whichever thread asked for it first (a worker's may end long before the process does), also
// once the application is gone. Made before any application, it stays on the thread that made it.
inline void adoptSingleton(QObject *object)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    if (QThread *thread = applicationThread())
        object->moveToThread(thread);
}

#endif
