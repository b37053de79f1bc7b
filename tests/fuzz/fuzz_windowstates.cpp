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
//   wait MS          run the event loop for MS milliseconds (up to 100; more is 100)
//   expose | frame   run it until the window is exposed, or until it has shown a frame (1 s at
//                    most; at once where a hidden window can have neither)
// The input ends with a capture, and another after expose and frame. Each capture is the failed
// grab (a null pixmap recorded as 0 x 0) or a render of the window: no larger than its device
// pixels and at most a pixel of the window smaller each way, each row blue, then red, the rows that
// hold blue first and alike (a window never shown has no layout yet, so its render may be red
// alone). Where the documented window states
// decide the result, the capture is that one: a render of a window shown, exposed and framed at a
// size Qt has taken from the platform, of one hidden after that but on Wayland, and of one never
// shown on OpenGL at ratio 1 but on Wayland; the failed grab for a window of no area, one closed
// once its scene graph began and not shown again, a software window never shown, and on Wayland
// and the software scene graph's threaded loop one hidden or not exposed. A crash is a crash.
#include "fuzzinput.h"

#include <imagebuffer.h>
#include <windowutils.h>

#include <QtCore/qdeadlinetimer.h>
#include <QtCore/qeventloop.h>
#include <QtCore/qlibraryinfo.h>
#include <QtCore/qtimer.h>
#include <QtCore/qversionnumber.h>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qimage.h>
#include <QtGui/qpixmap.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQml/qqmlengine.h>
#include <QtQuick/qquickimageprovider.h>
#include <QtQuick/qquickwindow.h>
#include <QtQuick/qsgrendererinterface.h>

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
    std::unique_ptr<QQmlComponent> window;
    std::unique_ptr<QQuickWindow> other;
};

Fixture *fixture = nullptr;

std::unique_ptr<QQmlComponent> makeComponent(const QByteArray &body)
{
    auto component = std::make_unique<QQmlComponent>(&fixture->engine);
    component->setData("import QtQuick\nimport QtQuick.Window\n" + body, QUrl());
    return component;
}

std::unique_ptr<QQuickWindow> makeWindow(QQmlComponent &component)
{
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::abort();
    }
    return window;
}

// Runs the event loop until done or for the milliseconds, whichever is first, waking for each
// event (a frame's signal, an expose) rather than on a clock.
void runFor(int milliseconds, const std::function<bool()> &done = [] { return false; })
{
    const QDeadlineTimer deadline(milliseconds, Qt::PreciseTimer);
    QTimer wake; // ends a wait at the deadline
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    QEventLoop loop;
    while (!done() && !deadline.hasExpired()) {
        wake.start(int(deadline.remainingTime()) + 1);
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QByteArray sizeText(const QSize &size)
{
    return QByteArray::number(size.width()) + " x " + QByteArray::number(size.height());
}

// The window's size on the X server, in its pixels; an invalid size off X11 or before the window
// has a platform window.
QSize serverSize(QQuickWindow *window)
{
#ifdef ZORV_FUZZ_XCB
    // The offscreen platform answers for X11 too, with no connection.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !window->handle())
        return {};
    xcb_get_geometry_reply_t *reply
        = xcb_get_geometry_reply(x11->connection(), xcb_get_geometry(x11->connection(), xcb_drawable_t(window->winId())), nullptr);
    if (!reply)
        return {};
    const QSize size(reply->width, reply->height);
    std::free(reply);
    return size;
#else
    Q_UNUSED(window);
    return {};
#endif
}

// What the input has done to the window, as far as the documented window states decide a capture.
struct Model
{
    bool everShown = false;
    // Shown, exposed and framed at a size that Qt has taken from the platform, and nothing since.
    bool settled = false;
    // Hidden when settled, and nothing since but hides.
    bool hiddenWhenSettled = false;
    // Closed or its platform window destroyed once its scene graph began, and not shown again.
    bool closed = false;
    // Resized while hidden, and not since while shown.
    bool resizedHidden = false;
};

enum class Expected { Either, Render, FailedGrab };

const char *expectedText(Expected expected)
{
    return expected == Expected::Render ? "a render" : "the failed grab";
}

Expected expectedCapture(const Model &model, QQuickWindow *window)
{
    const bool rhi = QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
    if (window->size().isEmpty() || model.closed)
        return Expected::FailedGrab;
    // The software scene graph's threaded loop lets a hidden window's backing store go.
    const bool softwareThreaded = !rhi && qgetenv("QSG_RENDER_LOOP") == "threaded";
    if ((onWayland() || softwareThreaded) && !(window->isVisible() && window->isExposed()))
        return Expected::FailedGrab;
    if (!model.everShown)
        return !rhi ? Expected::FailedGrab : window->devicePixelRatio() == 1 ? Expected::Render : Expected::Either;
    // Qt's Wayland client before 6.6.0 renders a decorated window shown again after a resize into a
    // framebuffer object of its old size.
    if (onWayland() && rhi && model.resizedHidden && QLibraryInfo::version() < QVersionNumber(6, 6, 0))
        return Expected::Either;
    // A window a pixel wide or high may have no pixel drawn whole (Qt's Wayland client draws a
    // software window at a scale factor of Qt's up to a pixel short of its size).
    if (window->width() <= 1 || window->height() <= 1)
        return Expected::Either;
    if (model.settled && window->isVisible() && window->isExposed())
        return Expected::Render;
    if (model.hiddenWhenSettled && !onWayland())
        return Expected::Render;
    return Expected::Either;
}

// The render holds the layout in place: red with a blue rectangle at its top left, where the
// layout drew it at a size of the window that Qt has taken (a resize in the same turn renders the
// new size before the layout follows). So each row is blue, then red, and the rows that hold blue
// come first and hold the same.
void checkPlaces(const QByteArray &line, const QImage &image)
{
    const auto pixelText = [&](int x, int y) {
        return "pixel " + QByteArray::number(x) + ", " + QByteArray::number(y) + " of " + sizeText(image.size()) + " is #"
            + QByteArray::number(image.pixel(x, y) & 0xffffff, 16);
    };
    int blueWidth = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int blues = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = row[x] | 0xff000000;
            if (pixel != red && pixel != blue)
                FuzzInput::fail(line, pixelText(x, y) + ", which the layout does not draw");
            if (pixel == blue && blues != x)
                FuzzInput::fail(line, pixelText(x, y) + ", right of red");
            blues += pixel == blue ? 1 : 0;
        }
        if (y == 0)
            blueWidth = blues;
        else if (blues != 0 && blues != blueWidth)
            FuzzInput::fail(line, "row " + QByteArray::number(y) + " of " + sizeText(image.size()) + " holds " + QByteArray::number(blues)
                            + " blue pixels, row 0 " + QByteArray::number(blueWidth));
        if (blues == 0)
            blueWidth = 0;
    }
}

// The capture is the failed grab or a render of the window in the layout's colours and places,
// and the one that the window's state decides.
void checkCapture(const QByteArray &line, QQuickWindow *window, const Model &model)
{
    const QSize windowSize = window->size();
    const qreal ratio = window->devicePixelRatio();
    const Expected expected = expectedCapture(model, window);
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
        if (expected == Expected::Render)
            FuzzInput::fail(line, QByteArray("the failed grab of a ") + sizeText(windowSize) + " window, where " + expectedText(expected)
                            + " is due");
        return;
    }
    if (expected == Expected::FailedGrab)
        FuzzInput::fail(line, "a render, where the failed grab is due");
    if (recorded != windowSize)
        FuzzInput::fail(line, "recorded " + sizeText(recorded) + " for a window of " + sizeText(windowSize));
    if (pixmap.isNull() || pixmap.devicePixelRatio() != ratio)
        FuzzInput::fail(line, "a render of no pixels or of another ratio");
    // Never past the window's device pixels; fewer where the platform's buffer holds fewer (one
    // less at a fractional ratio, or the X server's size while it resizes the window), down to
    // the device pixels of a window a pixel smaller each way (Wayland at a scale factor of Qt's).
    const QSize device = (QSizeF(windowSize) * ratio).toSize();
    const QSizeF least = QSizeF(windowSize - QSize(1, 1)) * ratio;
    const QSize pixels = pixmap.size();
    if (pixels.width() > device.width() || pixels.height() > device.height())
        FuzzInput::fail(line, "a render of " + sizeText(pixels) + " device pixels for " + sizeText(device));
    if ((pixels.width() < int(least.width()) || pixels.height() < int(least.height())))
        FuzzInput::fail(line, "a render of " + sizeText(pixels) + " device pixels for " + sizeText(device));
    checkPlaces(line, pixmap.toImage().convertToFormat(QImage::Format_RGB32));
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

// Captures the window in its closing handler, in the state the close found it in. (The signal's
// argument is of a private type, so the connection is by name.)
class ClosingCapture : public QObject
{
    Q_OBJECT

public:
    ClosingCapture(const QByteArray &line, QQuickWindow *window, const Model &model) : line(line), window(window), model(model)
    {
        connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(capture()));
    }

private Q_SLOTS:
    void capture() { checkCapture(line, window, model); }

private:
    const QByteArray line;
    QQuickWindow *const window;
    const Model &model;
};

// Whether Qt's size of the window is the platform's: on X11 the server's size over the ratio,
// rounded as Qt takes it; elsewhere Qt's size is the platform's own.
bool sizeTaken(QQuickWindow *window)
{
    const QSize server = serverSize(window);
    return !server.isValid() || (QSizeF(server) / window->devicePixelRatio()).toSize() == window->size();
}

// Shows the next frame of an exposed window; whether one came.
bool frame(QQuickWindow *window)
{
    if (!window->isExposed())
        return false;
    // Shared with the slot: on the threaded render loop the signal comes queued, maybe after this.
    const auto swapped = std::make_shared<bool>(false);
    const QMetaObject::Connection connection
        = QObject::connect(window, &QQuickWindow::frameSwapped, window, [swapped] { *swapped = true; });
    window->update();
    runFor(1000, [&] { return *swapped; });
    QObject::disconnect(connection);
    return *swapped;
}

struct Input
{
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<ClosingCapture> closingCapture;
    Model model;
};

// Whether closing the window, or destroying its platform window, leaves it closed: a window closed
// before its scene graph began is rendered offscreen, as one never shown.
bool closes(const Model &model, QQuickWindow *window)
{
    const bool rhi = QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
    return model.everShown && (window->isSceneGraphInitialized() || !rhi);
}

// The state that the step is about to change, as the model keeps it (a close once it is done, as
// its closing handler sees the window open).
void changeState(Model &model, const QByteArray &op, QQuickWindow *window)
{
    const bool shown = op == "show" || op == "full";
    if (shown) {
        model.everShown = true;
        model.closed = false;
    }
    if (op == "resize" || op == "xresize")
        model.resizedHidden = !window->isVisible();
    model.hiddenWhenSettled = op == "hide" && (model.settled || model.hiddenWhenSettled);
    model.settled = false;
}

void run(const QByteArray &line, Input &input)
{
    QQuickWindow *window = input.window.get();
    Model &model = input.model;
    const auto [op, rest] = FuzzInput::splitFirst(line);
    const QByteArrayList words = rest.split(' ');
    const auto number = FuzzInput::integer(words.value(0));
    const auto height = FuzzInput::integer(words.value(1));
    const bool isSize = number && height && *number >= 0 && *height >= 0 && *number <= 2000 && *height <= 2000;
    if (op == "resize" && isSize) {
        changeState(model, op, window);
        window->resize(int(*number), int(*height));
    } else if (op == "xresize" && isSize && *number >= 1 && *height >= 1) {
        changeState(model, op, window);
        resizeOnServer(window, uint32_t(*number), uint32_t(*height));
    } else if (op == "show" || op == "full" || op == "hide" || op == "close" || op == "destroy") {
        const bool closing = (op == "close" || op == "destroy") && closes(model, window);
        changeState(model, op, window);
        if (op == "show")
            window->show();
        else if (op == "full")
            window->showFullScreen();
        else if (op == "hide")
            window->hide();
        else if (op == "close")
            window->close();
        else
            window->destroy();
        model.closed = model.closed || closing;
    } else if (op == "closing-capture" && !input.closingCapture) {
        input.closingCapture = std::make_unique<ClosingCapture>(line, window, model);
    } else if (op == "radius") {
        char *end = nullptr;
        const double radius = std::strtod(rest.constData(), &end);
        if (!rest.isEmpty() && end == rest.constData() + rest.size())
            WindowUtils::get()->setRadius(window, radius);
    } else if (op == "capture") {
        checkCapture(line, window, model);
    } else if (op == "wait") {
        if (number && *number >= 0)
            runFor(int(std::min(*number, 100LL)));
    } else if (op == "expose") {
        if (window->isVisible())
            runFor(1000, [&] { return window->isExposed(); });
    } else if (op == "frame") {
        if (frame(window) && !model.hiddenWhenSettled)
            model.settled = window->isVisible() && sizeTaken(window);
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
    // Compiled once, each input's window made from it.
    fixture->window = makeComponent("Window { width: 200; height: 100; color: '#ff0000'\n"
                                    "    Rectangle { width: Math.floor(parent.width / 2); height: parent.height; color: '#0000ff' } }");
    // Open for the whole run: a window closed beside another that stays open.
    fixture->other = makeWindow(*makeComponent("Window { width: 50; height: 50; visible: true; color: 'green' }"));
    runFor(1000, [] { return fixture->other->isExposed(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input{makeWindow(*fixture->window), {}, {}};
    for (const QByteArray &line : FuzzInput::lines(data, size))
        run(line, input);
    // Every input ends with a capture of the state it made, so that none goes unchecked, and
    // another once a shown window has settled (exposed and framed), whose result the model decides.
    checkCapture("(the input's end)", input.window.get(), input.model);
    for (const QByteArray step : {"expose", "frame", "capture"})
        run(step, input);
    input.closingCapture.reset();
    input.window.reset();
    // The window's deferred deletions, before the next input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return 0;
}

#include "fuzz_windowstates.moc"
