// SPDX-License-Identifier: MIT
#include <imagebuffer.h>
#include <nativeutilsmeta.h>
#include <windowutils.h>

#include <QtTest/qtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Runs in a process of its own: the first get() of each class must happen here.
class tst_Singleton : public QObject
{
    Q_OBJECT

private slots:
    void concurrentFirstGet_data();
    void concurrentFirstGet();
};

using Getter = QObject *(*)();
Q_DECLARE_METATYPE(Getter)

void tst_Singleton::concurrentFirstGet_data()
{
    QTest::addColumn<Getter>("getter");
    QTest::newRow("ImageBuffer") << Getter([]() -> QObject * { return ImageBuffer::get(); });
    QTest::newRow("NativeUtilsMeta") << Getter([]() -> QObject * { return NativeUtilsMeta::get(); });
    QTest::newRow("WindowUtils") << Getter([]() -> QObject * { return WindowUtils::get(); });
}

void tst_Singleton::concurrentFirstGet()
{
    QFETCH(Getter, getter);
    constexpr int threadCount = 8;
    std::atomic<bool> go = false;
    std::vector<QObject *> results(threadCount);
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            results[i] = getter();
        });
    }
    go = true;
    for (auto &thread : threads)
        thread.join();

    QVERIFY(results.front());
    for (QObject *result : results)
        QCOMPARE(result, results.front());
    QCOMPARE(getter(), results.front());
    // Not the worker's that made it, which has ended.
    QCOMPARE(results.front()->thread(), QCoreApplication::instance()->thread());
    for (const QObject *child : results.front()->children())
        QCOMPARE(child->thread(), QCoreApplication::instance()->thread());
}

QTEST_GUILESS_MAIN(tst_Singleton)
#include "tst_singleton.moc"
