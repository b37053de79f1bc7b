// SPDX-License-Identifier: MIT
#include "singleton_p.h"

#include <QtCore/qcoreapplication.h>
#include <QtCore/qthread.h>

#include <atomic>

namespace {

std::atomic<QThread *> keptApplicationThread = nullptr;

// Run by the application's constructor on its thread, or at once when the library loads into a
// running application.
void keepApplicationThread()
{
    keptApplicationThread.store(QCoreApplication::instance()->thread(), std::memory_order_release);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(keepApplicationThread)

QThread *applicationThread()
{
    return keptApplicationThread.load(std::memory_order_acquire);
}
