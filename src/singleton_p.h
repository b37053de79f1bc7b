// SPDX-License-Identifier: MIT
#ifndef SINGLETON_P_H
#define SINGLETON_P_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qthread.h>
#include <QtQml/qjsengine.h>

// Makes the object its class's one instance of the process: owned by native code, whatever an
// engine that is handed it does, and living with its children on the application's thread,
// whichever thread asked for it first (a worker's may end long before the process does).
// Made before the application, it stays on the thread that made it.
inline void adoptSingleton(QObject *object)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    if (const QCoreApplication *app = QCoreApplication::instance())
        object->moveToThread(app->thread());
}

#endif
