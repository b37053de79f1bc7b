// SPDX-License-Identifier: MIT
// Reproducers of the Qt faults that the capture avoids, with Qt alone (docs/qt-faults.md). Each
// says what Qt did; a fault that Qt has mended prints "not reproduced" and exits 0.
//   qt-faults closed-window | unwritten-rows | stale-swapchain | frame-callback | scaled-output |
//             software-rows | stale-framebuffer | software-thread-hidden | software-thread-shown-again |
//             software-thread-shared | software-thread-destroy | grab-in-destructor | nested-grab |
//             short-fill | spy-wait-across-threads
#include <QtCore/qthread.h>
#include <QtCore/qtimer.h>
#include <QtGui/qguiapplication.h>
#include <QtGui/qimage.h>
#include <QtGui/qpainter.h>
#include <QtQuick/qquickitem.h>
#include <QtQuick/qquickwindow.h>
#include <QtQuick/qsgrendererinterface.h>
#include <QtTest/qsignalspy.h>
#include <QtTest/qtest.h>

// Before Xlib, whose macros clash with Qt Qml's names.
#include "../testutils.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace {

// A window of one colour, shown and rendered.
std::unique_ptr<QQuickWindow> shown(const QSize &size)
{
    auto window = std::make_unique<QQuickWindow>();
    window->setColor(Qt::red);
    window->resize(size);
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    return window;
}

// The pixels of the grab that are not the window's colour.
int otherPixels(const QImage &grab)
{
    int count = 0;
    for (int y = 0; y < grab.height(); ++y) {
        for (int x = 0; x < grab.width(); ++x)
            count += grab.pixelColor(x, y) != QColor(Qt::red);
    }
    return count;
}

int report(bool reproduced, const char *what)
{
    std::printf("%s: %s\n", reproduced ? "reproduced" : "not reproduced", what);
    return 0;
}

// On the threaded RHI render loop (QSG_RHI_BACKEND=opengl on X11): a window closed beside another
// that stays open has no swapchain, and its grab crashes in QRhi::beginFrame; the basic loop warns
// "... swapchain ... still alive, this should not happen" at exit.
int closedWindow()
{
    auto other = shown({50, 50});
    auto window = shown({200, 100});
    window->close();
    QTest::qWait(300);
    const QImage grab = window->grabWindow();
    return report(grab.isNull(), "the grab of a closed window is null (or it crashed before)");
}

// With QT_SCALE_FACTOR=2 on X11 and OpenGL: a window that another client resizes to an odd size
// is grabbed one row and column larger than its buffer, and Qt leaves them unwritten.
int unwrittenRows()
{
    auto window = shown({200, 150});
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return report(false, "no X server");
    XResizeWindow(display, Window(window->winId()), 333, 257);
    XSync(display, False);
    XCloseDisplay(display);
    QTest::qWait(300);
    const QImage grab = window->grabWindow();
    std::printf("buffer 333 x 257, grab %d x %d\n", grab.width(), grab.height());
    return report(grab.width() > 333 && otherPixels(grab) > 0, "the grab holds pixels that Qt never drew");
}

// On OpenGL: resized and grabbed before the event loop runs, the grab is a frame of the old size
// with the new scene drawn into a corner of it.
int staleSwapchain()
{
    auto window = shown({320, 240});
    window->resize(200, 150);
    const QImage grab = window->grabWindow();
    std::printf("window 200 x 150, grab %d x %d\n", grab.width(), grab.height());
    return report(grab.size() != QSize(200, 150) * window->devicePixelRatio(), "the grab is of the old size");
}

// On Wayland before Qt 6.4.3: windows deleted as the compositor answers their last frame abort
// now and then (qtwayland eaa7c263, KDE bug 450003). Runs until it aborts or 200 windows went.
int frameCallback()
{
    for (int round = 0; round < 200; ++round) {
        auto window = shown({100, 100});
        window->requestUpdate();
        QTest::qWait(1);
    }
    return report(false, "200 windows went without an abort");
}

// On Weston --scale 2 with QT_SCALE_FACTOR=1.5 (ratio 3): Qt rounds the buffer up past the
// window's device pixels; Qt 6.4 draws the window into its top left, Qt 6.8's OpenGL over all of it.
int scaledOutput()
{
    auto window = shown({120, 81});
    const QImage grab = window->grabWindow();
    const QSize device = (QSizeF(window->size()) * window->devicePixelRatio()).toSize();
    std::printf("window %d x %d at %g: %d x %d device pixels, grab %d x %d\n", window->width(), window->height(),
                window->devicePixelRatio(), device.width(), device.height(), grab.width(), grab.height());
    return report(grab.size() != device, "the grab is not the window's device pixels");
}

// On Wayland with the software scene graph at a scale factor of Qt's (QT_SCALE_FACTOR=1.25 on
// Weston --scale 2): Qt paints the window no further than its platform window, rounded in Qt's
// client's own pixels, so the last rows of the device pixels that the window covers whole are not
// the window's.
int softwareRows()
{
    int undrawn = 0;
    for (const QSize size : {QSize(120, 81), QSize(120, 101)}) {
        auto window = shown(size);
        QTest::qWait(100);
        const QImage grab = window->grabWindow();
        const QSizeF covered = QSizeF(window->size()) * window->devicePixelRatio();
        const QImage whole = grab.copy(0, 0, int(covered.width()), int(covered.height()));
        std::printf("window %d x %d at %g: grab %d x %d, %d of its whole pixels not the window's\n", window->width(),
                    window->height(), window->devicePixelRatio(), grab.width(), grab.height(), otherPixels(whole));
        undrawn += otherPixels(whole);
    }
    return report(undrawn > 0, "the grab holds pixels within the window that Qt did not draw for it");
}

// On Wayland with OpenGL: Qt's client renders a decorated window into a framebuffer object of its
// own, which it keeps at its old size when the window is hidden, resized and shown again, so a
// grab after its first frame holds pixels that no frame of the window drew.
int staleFramebuffer()
{
    auto other = shown({50, 50});
    auto window = shown({120, 81});
    window->hide();
    window->resize(160, 101);
    (void)TestUtils::waitForFrame(window.get(), [&] { window->show(); });
    (void)QTest::qWaitForWindowExposed(window.get());
    const QImage grab = window->grabWindow();
    std::printf("window %d x %d, grab %d x %d\n", window->width(), window->height(), grab.width(), grab.height());
    return report(otherPixels(grab) > 0, "the grab holds pixels that no frame of the window drew");
}

// With QT_QUICK_BACKEND=software QSG_RENDER_LOOP=threaded: the render thread lets the window's
// backing store go as the window is hidden, and its grab of the hidden window reads through none:
// SIGSEGV in QBackingStore::handle() on the render thread.
int softwareThreadHidden()
{
    auto window = shown({200, 100});
    window->hide();
    const QImage grab = window->grabWindow();
    std::printf("grab %d x %d\n", grab.width(), grab.height());
    return report(false, "the grab of a hidden window crashes");
}

// The same for a window hidden and shown again in one turn: QWindow still has it exposed, as the
// platform's answer to the hide has not come, while the render thread let the store go at once.
int softwareThreadShownAgain()
{
    auto window = shown({200, 100});
    window->hide();
    window->show();
    std::printf("exposed %d\n", int(window->isExposed()));
    const QImage grab = window->grabWindow();
    std::printf("grab %d x %d\n", grab.width(), grab.height());
    return report(false, "the grab of a window hidden and shown again crashes");
}

// With QT_QUICK_BACKEND=software QSG_RENDER_LOOP=threaded: the grab is the backing store's own
// image, over its memory (shared with the X server), so the window's next frame paints over it.
int softwareThreadShared()
{
    auto window = shown({200, 100});
    const QImage grab = window->grabWindow();
    (void)TestUtils::waitForFrame(window.get(), [&] { window->setColor(Qt::blue); });
    const QColor after = grab.pixelColor(10, 10);
    std::printf("grab's pixel after a blue frame: %s\n", qPrintable(after.name()));
    return report(after != QColor(Qt::red), "the grab changed with the window's next frame");
}

// With QT_QUICK_BACKEND=software QSG_RENDER_LOOP=threaded: a window deleted while its render
// thread is awake (it takes the release in its run loop, not asleep) leaves that thread waiting for
// events for ever, and the GUI thread waiting for it in ~QQuickWindow. Runs until that happens or
// 100 windows went; a hang is the fault.
int softwareThreadDestroy()
{
    auto other = shown({50, 50});
    for (int round = 0; round < 100; ++round) {
        auto window = shown({120, 81});
        window->hide();
        std::printf("window %d\n", round);
        std::fflush(stdout);
    }
    return report(false, "100 windows went without a hang");
}

// A grab made inside ~QQuickWindow, from a child item's destroyed: the render loop has let the
// window's scene graph go. The threaded RHI loop frees the render context (SIGSEGV); the software
// scene graph crashes in syncSceneGraph.
int grabInDestructor()
{
    auto other = shown({50, 50});
    auto *window = shown({200, 100}).release();
    auto *item = new QQuickItem(window->contentItem());
    item->setParent(window->contentItem());
    QImage grab;
    QObject::connect(item, &QObject::destroyed, [&] { grab = window->grabWindow(); });
    delete window;
    std::printf("grab %d x %d\n", grab.width(), grab.height());
    return report(false, "the grab inside the window's destructor crashes");
}

// On the software scene graph (QT_QUICK_BACKEND=software): a grab of a window with a frame pending
// swaps it and emits frameSwapped inside the grab; a grab made there takes the image that Qt kept
// for the outer one, which comes back null.
int nestedGrab()
{
    auto window = shown({200, 100});
    QImage inner;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
        if (inner.isNull())
            inner = window->grabWindow();
    });
    window->update();
    const QImage outer = window->grabWindow();
    std::printf("inner grab %d x %d, outer grab %d x %d\n", inner.width(), inner.height(), outer.width(), outer.height());
    return report(outer.isNull() && !inner.isNull(), "a grab inside the grab's frame takes its image");
}

// Where floating-point arithmetic keeps excess precision (i386's x87), Qt 6.11's raster engine
// fills an antialiased rectangle on whole pixels a fraction of a pixel short of its far edge, so
// that its last column keeps a little of what the image held; the software scene graph paints a
// window's background so. Qt 6.4 fills it whole there.
int shortFill()
{
    int shortFills = 0;
    for (const int width : {320, 480, 640}) {
        for (const int left : {0, 200}) {
            QImage image(width, 100, QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setClipRect(left, 0, width - left, 100);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(QRectF(0, 0, width, 100), Qt::white);
            painter.end();
            const QRgb last = image.pixel(width - 1, 0);
            std::printf("fill of %d x 100, clipped from x %d: last column #%08x\n", width, left, unsigned(last));
            shortFills += last != qRgb(255, 255, 255);
        }
    }
    return report(shortFills > 0, "an antialiased fill on whole pixels leaves its last column partly covered");
}

// Built on Qt's headers before 6.9 and run on Qt 6.9 to 6.11: a QSignalSpy's wait that a signal
// from another thread ends frees the id of its loop's timer twice. The spy's inline QTestEventLoop
// (of the build's headers) starts an int timer with startTimer; from the other thread it ends
// through a queued call of exitLoop, which runs Qt's own copy of it, compiled with a QBasicTimer in
// the int's place: that stops the timer and frees its id, the QObject still counts it as running
// and frees it again as it goes. Qt then hands the one id to several timers at once.
int spyWaitAcrossThreads()
{
    QThread thread;
    {
        QSignalSpy started(&thread, &QThread::started); // emitted on the new thread
        QTimer::singleShot(100, &thread, [&] { thread.start(); });
        (void)started.wait(2000);
    }
    std::vector<std::unique_ptr<QObject>> objects;
    std::set<int> ids;
    for (int i = 0; i < 4; ++i) {
        objects.push_back(std::make_unique<QObject>());
        ids.insert(objects.back()->startTimer(1000));
    }
    thread.quit();
    thread.wait();
    std::printf("4 timers started, %zu ids\n", ids.size());
    return report(ids.size() < 4, "Qt gave two running timers one id");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const char *fault = argc > 1 ? argv[1] : "";
    const struct { const char *name; int (*run)(); } faults[] = {
        {"closed-window", closedWindow}, {"unwritten-rows", unwrittenRows}, {"stale-swapchain", staleSwapchain},
        {"frame-callback", frameCallback}, {"scaled-output", scaledOutput}, {"software-rows", softwareRows},
        {"stale-framebuffer", staleFramebuffer}, {"software-thread-hidden", softwareThreadHidden},
        {"software-thread-shown-again", softwareThreadShownAgain}, {"software-thread-shared", softwareThreadShared},
        {"software-thread-destroy", softwareThreadDestroy},
        {"grab-in-destructor", grabInDestructor}, {"nested-grab", nestedGrab}, {"short-fill", shortFill},
        {"spy-wait-across-threads", spyWaitAcrossThreads}};
    for (const auto &entry : faults) {
        if (std::strcmp(fault, entry.name) == 0)
            return entry.run();
    }
    std::fprintf(stderr, "usage: qt-faults closed-window|unwritten-rows|stale-swapchain|frame-callback|scaled-output|"
                         "software-rows|stale-framebuffer|software-thread-hidden|software-thread-shown-again|"
                         "software-thread-shared|software-thread-destroy|grab-in-destructor|nested-grab|short-fill|"
                         "spy-wait-across-threads\n");
    return 2;
}
