// SPDX-License-Identifier: MIT
#include "singleton_p.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qmutex.h>
#include <QtCore/qthread.h>

namespace {

// Held while the kept thread is read and an instance moved to it, and while a finishing thread
// forgets itself, so that no instance is moved to a thread that Qt is about to free.
QBasicMutex keptThreadMutex;
QThread *keptApplicationThread = nullptr;

// Run on a finishing thread before Qt frees it (a worker's QThread goes with the thread's end).
void forgetApplicationThread(QThread *thread)
{
    const QMutexLocker lock(&keptThreadMutex);
    if (keptApplicationThread == thread)
        keptApplicationThread = nullptr;
}

// Run by each application's constructor on its thread, or at once when the library loads into a
// running application.
void keepApplicationThread()
{
    QThread *thread = QCoreApplication::instance()->thread();
    const QMutexLocker lock(&keptThreadMutex);
    if (keptApplicationThread == thread)
        return; // a second application on the same thread: already watched
    keptApplicationThread = thread;
    // Direct, on the finishing thread. Once only: the connection holds the thread's data, which
    // a thread that ends would otherwise never let go.
    QObject::connect(thread, &QThread::finished, thread, [thread] { forgetApplicationThread(thread); },
                     Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepApplicationThread)

void adoptSingleton(QObject *object)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    const QMutexLocker lock(&keptThreadMutex);
    if (keptApplicationThread)
        object->moveToThread(keptApplicationThread);
}
