// SPDX-License-Identifier: MIT
// Captures of a window in the states that users and other programs put it in. Each input is a
// window of its own, red with a blue left half, beside another window that stays open; each line
// one step:
//   resize W H       resize (0 to 2000 each)
//   xresize W H      on X11, resize it through the X server, as a window manager does, in the
//                    server's pixels (1 to 2000 each); nothing elsewhere
//   show | full | hide | close | destroy    show it, full screen, hide, close it, or destroy its
//                    platform window
//   closing-capture  from now on, capture it in its closing handler
//   radius R         setRadius(R)
//   capture          capture it
//   wait MS          run the event loop for MS milliseconds (up to 1000)
//   expose | frame   run it until the window is exposed, or until it has shown a frame (1 s at most)
// Each capture is the failed grab (a null pixmap recorded as 0 x 0) or a render of the window, no
// larger than it, holding only the layout's colours; a crash is a crash. (Where the blue half is
// drawn is not checked: a window never shown has no layout yet, and its render holds the red alone.)
#include "fuzzinput.h"

#include <imagebuffer.h>
#include <windowutils.h>

#include <QtCore/qdeadlinetimer.h>
#include <QtCore/qthread.h>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qimage.h>
#include <QtGui/qpixmap.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQml/qqmlengine.h>
#include <QtQuick/qquickimageprovider.h>
#include <QtQuick/qquickwindow.h>

#include <memory>

#ifdef ZORV_FUZZ_XCB
#include <xcb/xcb.h>
#endif

namespace {

const QRgb red = qRgb(255, 0, 0);
const QRgb blue = qRgb(0, 0, 255);

struct Fixture
{
    QQmlEngine engine;
    QQuickImageProvider *provider = nullptr;
    std::unique_ptr<QQuickWindow> other;
};

Fixture *fixture = nullptr;

std::unique_ptr<QQuickWindow> makeWindow(const QByteArray &body)
{
    QQmlComponent component(&fixture->engine);
    component.setData("import QtQuick\nimport QtQuick.Window\n" + body, QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::abort();
    }
    return window;
}

void runFor(int milliseconds, const std::function<bool()> &done = [] { return false; })
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QByteArray sizeText(const QSize &size)
{
    return QByteArray::number(size.width()) + " x " + QByteArray::number(size.height());
}

// The capture is the failed grab or a render of the window in the layout's colours.
void checkCapture(const QByteArray &line, QQuickWindow *window)
{
    const QSize windowSize = window->size();
    const qreal ratio = window->devicePixelRatio();
    const QUrl url = WindowUtils::get()->captureImage(window);
    if (url.isEmpty())
        FuzzInput::fail(line, "no URL for a window");
    const QSize recorded = ImageBuffer::get()->size(url.toString());
    QSize served;
    const QPixmap pixmap = fixture->provider->requestPixmap(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1),
                                                            &served, {});
    ImageBuffer::get()->remove(url.path().mid(1));
    if (served != recorded)
        FuzzInput::fail(line, "the provider serves " + sizeText(served) + ", size() says " + sizeText(recorded));
    if (recorded == QSize(0, 0)) {
        if (!pixmap.isNull())
            FuzzInput::fail(line, "a pixmap recorded as 0 x 0");
        return;
    }
    if (recorded != windowSize)
        FuzzInput::fail(line, "recorded " + sizeText(recorded) + " for a window of " + sizeText(windowSize));
    if (pixmap.isNull() || pixmap.devicePixelRatio() != ratio)
        FuzzInput::fail(line, "a render of no pixels or of another ratio");
    // Never past the window's device pixels; fewer where the platform's buffer holds fewer (one
    // less at a fractional ratio, or the X server's size while it resizes the window).
    const QSize device = (QSizeF(windowSize) * ratio).toSize();
    const QSize pixels = pixmap.size();
    if (pixels.width() > device.width() || pixels.height() > device.height())
        FuzzInput::fail(line, "a render of " + sizeText(pixels) + " device pixels for " + sizeText(device));
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = row[x] | 0xff000000;
            if (pixel != red && pixel != blue)
                FuzzInput::fail(line, "pixel " + QByteArray::number(x) + ", " + QByteArray::number(y) + " of "
                                + sizeText(pixels) + " is #" + QByteArray::number(pixel & 0xffffff, 16)
                                + ", which the layout does not draw");
        }
    }
}

// Resizes the window's X11 window on the server, which tells Qt afterwards, as a window manager's
// resize does; nothing off X11 or before the window has a platform window.
void resizeOnServer(QQuickWindow *window, uint32_t width, uint32_t height)
{
#ifdef ZORV_FUZZ_XCB
    // The offscreen platform answers for X11 too, with no connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->handle())
        return;
    const uint32_t values[] = {width, height};
    xcb_configure_window(x11->connection(), xcb_window_t(window->winId()),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    xcb_flush(x11->connection());
#else
    Q_UNUSED(window);
    Q_UNUSED(width);
    Q_UNUSED(height);
#endif
}

// Captures the window in its closing handler. (QQuickWindow::closing's argument is of a private
// type, so the connection is by name.)
class ClosingCapture : public QObject
{
    Q_OBJECT

public:
    ClosingCapture(const QByteArray &line, QQuickWindow *window) : line(line), window(window)
    {
        connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(capture()));
    }

private Q_SLOTS:
    void capture() { checkCapture(line, window); }

private:
    const QByteArray line;
    QQuickWindow *const window;
};

void run(const QByteArray &line, std::unique_ptr<QQuickWindow> &window, std::unique_ptr<ClosingCapture> &closingCapture)
{
    const auto [op, rest] = FuzzInput::splitFirst(line);
    const QByteArrayList words = rest.split(' ');
    const auto number = FuzzInput::integer(words.value(0));
    if (op == "resize") {
        const auto height = FuzzInput::integer(words.value(1));
        if (number && height && *number >= 0 && *height >= 0 && *number <= 2000 && *height <= 2000)
            window->resize(int(*number), int(*height));
    } else if (op == "xresize") {
        const auto height = FuzzInput::integer(words.value(1));
        if (number && height && *number >= 1 && *height >= 1 && *number <= 2000 && *height <= 2000)
            resizeOnServer(window.get(), uint32_t(*number), uint32_t(*height));
    } else if (op == "show") {
        window->show();
    } else if (op == "full") {
        window->showFullScreen();
    } else if (op == "hide") {
        window->hide();
    } else if (op == "close") {
        window->close();
    } else if (op == "destroy") {
        window->destroy();
    } else if (op == "closing-capture" && !closingCapture) {
        closingCapture = std::make_unique<ClosingCapture>(line, window.get());
    } else if (op == "radius") {
        char *end = nullptr;
        const double radius = std::strtod(rest.constData(), &end);
        if (!rest.isEmpty() && end == rest.constData() + rest.size())
            WindowUtils::get()->setRadius(window.get(), radius);
    } else if (op == "capture") {
        checkCapture(line, window.get());
    } else if (op == "wait") {
        if (number && *number >= 0 && *number <= 1000)
            runFor(int(*number));
    } else if (op == "expose") {
        runFor(1000, [&] { return window->isExposed(); });
    } else if (op == "frame") {
        // Shared with the slot: on the threaded render loop the signal comes queued, maybe after this.
        const auto swapped = std::make_shared<bool>(false);
        const QMetaObject::Connection connection
            = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [swapped] { *swapped = true; });
        window->requestUpdate();
        runFor(1000, [&] { return *swapped; });
        QObject::disconnect(connection);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzInput::makeApplication(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    fixture = new Fixture;
    ImageBuffer::create(&fixture->engine, nullptr);
    fixture->provider = dynamic_cast<QQuickImageProvider *>(fixture->engine.imageProvider(QStringLiteral("native_utils_image")));
    // Open for the whole run: a window closed beside another that stays open.
    fixture->other = makeWindow("Window { width: 50; height: 50; visible: true; color: 'green' }");
    runFor(1000, [] { return fixture->other->isExposed(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<QQuickWindow> window = makeWindow(
        "Window { width: 200; height: 100; color: '#ff0000'\n"
        "    Rectangle { width: Math.floor(parent.width / 2); height: parent.height; color: '#0000ff' } }");
    std::unique_ptr<ClosingCapture> closingCapture;
    for (const QByteArray &line : FuzzInput::lines(data, size))
        run(line, window, closingCapture);
    closingCapture.reset();
    window.reset();
    // The window's deferred deletions and the render loop's clean-up, before the next input.
    runFor(20);
    return 0;
}

#include "fuzz_windowstates.moc"
