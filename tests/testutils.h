// SPDX-License-Identifier: MIT
#ifndef TESTUTILS_H
#define TESTUTILS_H

#include <QtGui/qguiapplication.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQml/qqmlengine.h>
#include <QtQuick/qquickimageprovider.h>
#include <QtQuick/qquickwindow.h>
#include <QtTest/qtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

// QTEST_MAIN with the application of the given class, but on Wayland the process ends once the
// tests have run and their object is gone, before the application's teardown: there
// ~QWaylandDisplay now and then waits for ever on an event thread of Qt's Wayland client that
// waits for a read which its other event thread prepared and left as it quit (docs/qt-faults.md,
// the Wayland client's teardown). The other platforms' lanes test the teardown.
#define ZORV_TEST_MAIN(TestObject, Application) \
    int main(int argc, char *argv[]) \
    { \
        Application app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        const int failures = [&] { \
            TestObject test; \
            return QTest::qExec(&test, argc, argv); \
        }(); \
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) { \
            std::fflush(nullptr); \
            std::_Exit(failures); \
        } \
        return failures; \
    }

namespace TestUtils {

// Creates an object from a document body under the given imports (QtQuick and the module).
inline std::unique_ptr<QObject> createFromQml(QQmlEngine &engine, const QByteArray &body,
                                              const QByteArray &imports = "import QtQuick\nimport zorv_native_utils\n")
{
    QQmlComponent component(&engine);
    component.setData(imports + body, QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object)
        qWarning() << component.errors();
    return object;
}

// Checks that the engine imports the module, as a host's first document would: a singleton's
// constant and another's method. The caller returns when QTest::currentTestFailed().
inline void verifyModuleImports(QQmlEngine &engine)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nimport zorv_native_utils 1.0\n"
                      "QtObject { property int major: NativeUtilsMeta.majorVersion;"
                      " property url url: ImageBuffer.toUrl('id') }\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("major").toInt(), 1);
    QCOMPARE(object->property("url").toUrl(), QUrl(QStringLiteral("image://native_utils_image/id")));
}

// An engine whose document used ImageBuffer, so it resolves the image URLs.
inline std::unique_ptr<QQmlEngine> engineUsingImageBuffer()
{
    auto engine = std::make_unique<QQmlEngine>();
    createFromQml(*engine, "QtObject { Component.onCompleted: ImageBuffer.init() }");
    return engine;
}

// The image provider that ImageBuffer installed on the engine, or null.
inline QQuickImageProvider *provider(QQmlEngine &engine)
{
    return dynamic_cast<QQuickImageProvider *>(engine.imageProvider(QStringLiteral("native_utils_image")));
}

// The pixmap the engine's provider serves for id.
inline QPixmap served(QQmlEngine &engine, const QString &id, QSize *size = nullptr)
{
    QSize ignored;
    return provider(engine)->requestPixmap(id, size ? size : &ignored, {});
}

constexpr int imageReady = 1;
constexpr int imageLoading = 2;
constexpr int imageError = 3;

// Loads url into an Image of a fresh document and waits until it has loaded or failed.
// Check the outcome with VERIFY_IMAGE_STATUS, whose failure message tells what happened.
inline std::unique_ptr<QObject> loadImage(QQmlEngine &engine, const QUrl &url, const QByteArray &extra = {})
{
    auto image = createFromQml(engine, "Image { cache: false; source: \"" + url.toEncoded() + "\"; " + extra + " }");
    if (image)
        (void)QTest::qWaitFor([&] { return image->property("status").toInt() != imageLoading; }); // the caller checks the status
    return image;
}

// What became of an Image, for failure messages: its source and status.
inline QByteArray imageState(const QObject *image)
{
    if (!image)
        return "the Image's document did not load";
    static const char *const names[] = {"Null", "Ready", "Loading", "Error"};
    const int status = image->property("status").toInt();
    return "Image " + image->property("source").toUrl().toEncoded() + " has status "
        + (status >= 0 && status < 4 ? names[status] : "unknown");
}

// Makes the change and waits up to two seconds for the window's next frame (none comes where the
// platform did not change the window). Not QSignalSpy::wait: frameSwapped comes on the render
// thread, and a wait ended from another thread ends through a queued call of Qt's own
// QTestEventLoop::exitLoop, whose code in Qt 6.9 to 6.11 stops the loop's timer as a QBasicTimer
// where a build on older headers started it with startTimer: Qt frees the timer's id twice, hands
// it to two timers at once, and a timer of a deleted window fires (docs/qt-faults.md). The flag is
// shared, so it outlives an emission that the disconnection races with.
inline bool waitForFrame(QQuickWindow *window, const std::function<void()> &change)
{
    const auto swapped = std::make_shared<std::atomic_bool>(false);
    const QMetaObject::Connection connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [swapped] { *swapped = true; }, Qt::DirectConnection);
    change();
    const bool framed = QTest::qWaitFor([&] { return swapped->load(); }, 2000);
    QObject::disconnect(connection);
    return framed;
}

} // namespace TestUtils

// Verifies that the Image from loadImage ended with the expected status.
#define VERIFY_IMAGE_STATUS(image, expected) \
    QVERIFY2((image) && (image)->property("status").toInt() == (expected), TestUtils::imageState((image).get()).constData())

#endif
