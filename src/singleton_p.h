// SPDX-License-Identifier: MIT
#ifndef SINGLETON_P_H
#define SINGLETON_P_H

#include <QtCore/qobject.h>
#include <QtQml/qjsengine.h>

// Makes the object its class's one instance of the process: owned by native code, whatever an
// engine that is handed it does, and living with its children on the thread of the last
// application made, whichever thread asked for it first (a worker's may end long before the
// process does), also once that application is gone. The thread is kept when the application is
// made, on that thread, so that a worker reads no application object, which the GUI thread may
// be destroying at that moment; it is forgotten when it finishes, before Qt frees it. With no
// such thread (made before any application, or after the last application's thread ended) the
// instance stays on the thread that made it.
void adoptSingleton(QObject *object);

#endif
