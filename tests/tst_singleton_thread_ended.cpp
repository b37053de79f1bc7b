// SPDX-License-Identifier: MIT
#include <imagebuffer.h>
#include <nativeutilsmeta.h>
#include <windowutils.h>

#include <QtCore/qcoreapplication.h>
#include <QtCore/qthread.h>
#include <QtTest/qtest.h>

#include <future>
#include <thread>

// Runs in a process whose applications live on workers that end: the first with the process's
// first use of Qt, before the tests start; the module is first used after it. Qt frees a worker's
// QThread when the worker ends, so an instance must never be moved to a thread that has ended.
// Each class is first used by one test. CTest also runs this under valgrind.
class tst_SingletonThreadEnded : public QObject
{
    Q_OBJECT

private slots:
    void firstGetAfterApplicationThreadEnded();
    void firstGetWhileSecondApplicationLives();
    void firstGetAfterSecondApplicationThreadEnded();
};

namespace {

// The applications' arguments, which outlive them as Qt requires.
int appArgc = 1;
char appName[] = "tst_singleton_thread_ended";
char *appArgv[] = {appName, nullptr};

// An application on a worker of its own, which ends with it.
void applicationOnEndedWorker()
{
    std::thread([] { QCoreApplication app(appArgc, appArgv); }).join();
}

} // namespace

void tst_SingletonThreadEnded::firstGetAfterApplicationThreadEnded()
{
    QObject *instance = NativeUtilsMeta::get();
    QCOMPARE(instance->thread(), QThread::currentThread());
}

void tst_SingletonThreadEnded::firstGetWhileSecondApplicationLives()
{
    // Qt's main thread is this one by now, the first that used Qt after the first worker ended.
    QTest::ignoreMessage(QtWarningMsg, "WARNING: QApplication was not created in the main() thread.");
    std::promise<QThread *> made;
    std::promise<void> used;
    std::thread worker([&] {
        QCoreApplication app(appArgc, appArgv);
        made.set_value(QThread::currentThread());
        used.get_future().wait();
    });
    QThread *applicationThread = made.get_future().get();
    QObject *instance = WindowUtils::get();
    used.set_value();
    worker.join();
    // Moved while that thread lived, it keeps the thread object, which outlives the thread.
    QCOMPARE(instance->thread(), applicationThread);
    QVERIFY(applicationThread->isFinished());
}

void tst_SingletonThreadEnded::firstGetAfterSecondApplicationThreadEnded()
{
    QTest::ignoreMessage(QtWarningMsg, "WARNING: QApplication was not created in the main() thread.");
    applicationOnEndedWorker();
    QObject *instance = ImageBuffer::get();
    QCOMPARE(instance->thread(), QThread::currentThread());
    for (const QObject *child : instance->children())
        QCOMPARE(child->thread(), QThread::currentThread());
}

int main(int argc, char *argv[])
{
    applicationOnEndedWorker();
    tst_SingletonThreadEnded test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleton_thread_ended.moc"
