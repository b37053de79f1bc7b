// SPDX-License-Identifier: MIT
#include <nativeutilsmeta.h>

#include <QtCore/qcoreapplication.h>
#include <QtCore/qthread.h>
#include <QtTest/qtest.h>

#include <thread>

// Runs in a process whose application is gone before the module is first used, as at an
// application's exit: a worker that makes an instance then does not keep it, since it ends.
class tst_SingletonAfterApp : public QObject
{
    Q_OBJECT

private slots:
    void firstGetOnWorkerLivesOnApplicationThread();
};

void tst_SingletonAfterApp::firstGetOnWorkerLivesOnApplicationThread()
{
    QObject *instance = nullptr;
    std::thread([&] { instance = NativeUtilsMeta::get(); }).join();
    QCOMPARE(instance->thread(), QThread::currentThread());
}

int main(int argc, char *argv[])
{
    {
        QCoreApplication app(argc, argv);
    }
    tst_SingletonAfterApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleton_after_app.moc"
