// SPDX-License-Identifier: MIT
#include "singleton_p.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qmutex.h>
#include <QtCore/qthread.h>
#include <QtQml/qjsengine.h>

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

// Forgets the thread that it watches as the thread it was made on ends. Qt 6.8.1 emits no
// QThread::finished when the first thread that used Qt ends (6.8.2 does again); C++ destroys a
// thread's thread_local objects in the reverse order of their making, so this before Qt's own
// data of the thread, made when the thread first used Qt.
struct ThreadEndWatch
{
    QThread *thread = nullptr;
    ThreadEndWatch() = default;
    Q_DISABLE_COPY_MOVE(ThreadEndWatch)
    ~ThreadEndWatch()
    {
        if (thread)
            forgetApplicationThread(thread);
    }
};

// Run by each application's constructor on its thread, or at once when the library loads into a
// running application, on the thread that loads it.
void keepApplicationThread()
{
    QThread *thread = QCoreApplication::instance()->thread();
    if (thread == QThread::currentThread()) {
        thread_local ThreadEndWatch watch;
        watch.thread = thread;
    }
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
