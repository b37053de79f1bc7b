// SPDX-License-Identifier: MIT
#include "testutils.h"

#include <imagebuffer.h>
#include <windowutils.h>

#include <QtCore/qdatetime.h>
#include <QtCore/qlibraryinfo.h>
#include <QtCore/qversionnumber.h>
#include <QtCore/qregularexpression.h>
#include <QtGui/qguiapplication.h>
#include <QtGui/qopenglcontext.h>
#include <QtGui/qopenglextrafunctions.h>
#include <QtGui/qregion.h>
#include <QtQuick/qquickitem.h>
#include <QtQuick/qquickview.h>
#include <QtQuick/qsgrendererinterface.h>
#include <QtTest/qtest.h>

#ifdef ZORV_X_CLIENT
#include "xclient.h"
#endif

#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace TestUtils;

// Runs at every device pixel ratio: CTest runs it once more with QT_SCALE_FACTOR=2 and 1.5.
class tst_WindowUtils : public QObject
{
    Q_OBJECT

private slots:
    void captureBeforeAnyEngineResolvesLater();
    void captureNullWindow();
    void captureKeepsWholeWindow();
    void captureBesideApplicationsFramebuffer_data();
    void captureBesideApplicationsFramebuffer();
    void capturesInOneMillisecondKeepBoth();
    void captureShownByImage_data();
    void captureShownByImage();
    void captureAfterResizeInSameTurn_data();
    void captureAfterResizeInSameTurn();
    void captureOfEmptyWindow();
    void captureInWindowState_data();
    void captureInWindowState();
    void captureInsideWindowDestructor_data();
    void captureInsideWindowDestructor();
    void captureAsWindowReappearsInSameTurn_data();
    void captureAsWindowReappearsInSameTurn();
    void captureInComponentCompleted();
    void captureInsideAnotherCapturesFrame();
    void pixmapOfEitherSceneGraphShownByImage_data();
    void pixmapOfEitherSceneGraphShownByImage();
    void mask_data();
    void mask();
    void maskOverRadii_data();
    void maskOverRadii();
    void maskOfHugeWindow();
    void maskKeepsSizeOfCall();
    void maskUnchanged_data();
    void maskUnchanged();
    void maskAtArcsEnd_data();
    void maskAtArcsEnd();
    void maskOfWindowWithoutArea_data();
    void maskOfWindowWithoutArea();
    void maskOfFramedWindow();
};

namespace {

const QRegularExpression captureUrl(u"^image://native_utils_image/(\\d{13})$"_s);

// Keeps the update requests from a window, so that it renders no frame of its own.
class UpdateRequestCatcher : public QObject
{
public:
    bool caught = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return false;
        caught = true;
        return true;
    }
};

// Calls its function on each event of the type that an object it watches takes, before the object.
class EventCatcher : public QObject
{
public:
    EventCatcher(QEvent::Type type, std::function<void()> function) : type(type), function(std::move(function)) { }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type)
            function();
        return false;
    }

private:
    const QEvent::Type type;
    const std::function<void()> function;
};

// Whether the windows are Wayland's, under any name of Qt's Wayland plugin (wayland, wayland-egl,
// wayland-brcm).
bool onWayland()
{
    return QGuiApplication::platformName().startsWith(u"wayland"_s);
}

// Whether Qt's Wayland client may free a frame callback twice where the compositor answers it as
// its window goes (KDE bug 450003), which aborts the process now and then: fixed in qtwayland by
// eaa7c263, first in Qt 6.4.3 and 6.5.0.
bool waylandFreesFrameCallbackTwice()
{
    return onWayland() && QLibraryInfo::version() < QVersionNumber(6, 4, 3);
}

// Whether Qt's software scene graph runs its threaded render loop, whose grab of a window that is
// not shown and exposed crashes (the capture gives up there), and which now and then deadlocks in
// a window's destructor: the render thread takes the release awake, and then waits for events for
// ever while the GUI thread waits for it (qt-faults software-thread-destroy, docs/qt-faults.md).
bool softwareRendersOnThread()
{
    return qEnvironmentVariable("QT_QUICK_BACKEND") == u"software"_s
        && qEnvironmentVariable("QSG_RENDER_LOOP") == u"threaded"_s;
}

// Deletes a window once Qt's Wayland client has handled the compositor's answer to its last
// frame, where that client may free the answer twice. A window not exposed has no frame waiting.
// Where deleting a window may deadlock, it is hidden and kept for the process's life instead.
struct DeleteAfterLastFrame
{
    void operator()(QQuickView *view) const
    {
        if (softwareRendersOnThread()) {
            view->hide();
            return; // kept on purpose, not deleted
        }
        if (view->isExposed() && waylandFreesFrameCallbackTwice()) {
            UpdateRequestCatcher catcher;
            view->installEventFilter(&catcher);
            // Waits for a frame being rendered, and presents none of its own on OpenGL.
            (void)view->grabWindow();
            // Qt delivers an update request once the last frame's callback is answered; the
            // second request takes the callback's lock after the event thread let it go.
            for (int request = 0; request < 2; ++request) {
                catcher.caught = false;
                view->requestUpdate();
                (void)QTest::qWaitFor([&] { return catcher.caught; }); // the window goes either way
            }
        }
        delete view;
    }
};

using ShownWindow = std::unique_ptr<QQuickView, DeleteAfterLastFrame>;

// A window of the document's content, not shown yet; transparent, with an alpha channel, when its
// colour is.
ShownWindow windowOf(const QByteArray &content, const QSize &size, const QColor &color = Qt::white)
{
    ShownWindow view(new QQuickView);
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(color);
    if (color.alpha() < 255) {
        QSurfaceFormat format = view->format();
        format.setAlphaBufferSize(8);
        view->setFormat(format);
    }
    QQmlComponent component(view->engine());
    component.setData(content, QUrl());
    view->setContent(QUrl(), &component, component.create());
    view->resize(size);
    return view;
}

// A window of the document's content, shown and rendered.
ShownWindow shownWindow(const QByteArray &content, const QSize &size, const QColor &color = Qt::white)
{
    ShownWindow view = windowOf(content, size, color);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return {};
    return view;
}

// Four quadrants, red, green, blue and the tint, of the grid's size, with the properties given.
QByteArray quadrantGrid(const QByteArray &tint, const QByteArray &properties = {})
{
    return "Grid { columns: 2; " + properties + "\n"
           "Repeater { model: ['red', 'lime', 'blue', '" + tint + "']\n"
           "Rectangle { width: parent.width / 2; height: parent.height / 2; color: modelData } } }";
}

// A document of the quadrants.
QByteArray quadrants(const QByteArray &tint)
{
    return "import QtQuick\n" + quadrantGrid(tint);
}

// A window whose four quadrants are red, green, blue and the tint, shown and rendered.
ShownWindow quadrantWindow(const QSize &size, const QByteArray &tint = "white")
{
    return shownWindow(quadrants(tint), size);
}

// Quadrants with small text on each: edges finer than a pixel, which any scaling would change.
const QByteArray detailed = "import QtQuick\nGrid { columns: 2\n"
                            "Repeater { model: ['red', 'lime', 'blue', 'white']\n"
                            "Rectangle { width: parent.width / 2; height: parent.height / 2; color: modelData\n"
                            "Text { x: 3.3; y: 2.6; text: 'Capture ' + index; font.pixelSize: 9 } } } }";
// Translucent content on a transparent window: half-covered, a corner left clear, text.
const QByteArray translucent = "import QtQuick\nItem {\n"
                               "Rectangle { width: parent.width / 2; height: parent.height; color: Qt.rgba(1, 0, 0, 0.5) }\n"
                               "Rectangle { x: parent.width / 2; width: parent.width / 4; height: parent.height / 2; "
                               "color: Qt.rgba(0, 0.5, 1, 0.25) }\n"
                               "Text { x: 3.3; y: 2.6; text: 'Capture'; font.pixelSize: 9; color: Qt.rgba(0, 0, 0, 0.75) } }";

// The window's device pixels, rounded.
QSize deviceSize(QQuickWindow *window)
{
    return (QSizeF(window->size()) * window->devicePixelRatio()).toSize();
}

// The device pixels that a size of the window covers whole.
QSize wholePixels(QSize size, qreal ratio)
{
    const QSizeF pixels = QSizeF(size) * ratio;
    return QSize(int(pixels.width()), int(pixels.height()));
}

// Whether Qt's RHI scene graph sizes the window's frames as the platform's buffer and draws the
// window over all of it (from Qt 6.6.2: qt-faults unwritten-rows and scaled-output), which a
// capture keeps whole.
bool framesAreBuffers(QQuickWindow *window)
{
    return QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi())
        && QLibraryInfo::version() >= QVersionNumber(6, 6, 2);
}

// The size of the texture that Qt renders an OpenGL window's frames into where it renders them
// into a framebuffer object of its own (Qt's Wayland client, for a window it decorates); an
// invalid size where it renders into the window surface, and on the software scene graph.
QSize framebufferTexture(QQuickWindow *window)
{
    if (window->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        return {};
    // Outlives an emission that the disconnection races with.
    auto size = std::make_shared<QSize>();
    const auto connection = QObject::connect(window, &QQuickWindow::afterRendering, window, [size] {
        QOpenGLExtraFunctions *gl = QOpenGLContext::currentContext()->extraFunctions();
        GLint framebuffer = 0;
        GLint type = GL_NONE;
        GLint name = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        if (framebuffer == 0)
            return;
        gl->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        gl->glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        if (type != GL_TEXTURE)
            return;
        GLint bound = 0;
        GLint width = 0;
        GLint height = 0;
        gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        gl->glBindTexture(GL_TEXTURE_2D, GLuint(name));
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        gl->glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        gl->glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        *size = QSize(width, height);
    }, Qt::DirectConnection);
    (void)window->grabWindow(); // waits for the frame
    QObject::disconnect(connection);
    return *size;
}

// Whether Qt renders the window's frames into a framebuffer object of its own that covers another
// size of the window than it has.
bool framebufferIsStale(QQuickWindow *window)
{
    const QSize texture = framebufferTexture(window);
    return texture.isValid() && (QSizeF(texture) / window->devicePixelRatio()).toSize() != window->size();
}

// Whether Qt scales the windows by a factor of its own, as the lanes set it.
bool qtScales()
{
    return qEnvironmentVariableIsSet("QT_SCALE_FACTOR") && qEnvironmentVariable("QT_SCALE_FACTOR") != u"1"_s;
}

// Whether a capture of the window may fall up to a pixel of the window short of its size: Qt's
// Wayland client at a scale factor of Qt's sizes its buffers in whole pixels of the compositor's,
// which OpenGL captures keep, and draws its software frames no further than its platform window.
bool capturesMayFallShort()
{
    return onWayland() && qtScales();
}

// The device pixels of the window that a capture keeps: on the software scene graph those that
// the window covers whole, and on Wayland at a scale factor of Qt's those of its size but a pixel;
// the platform's whole buffer where Qt draws the window over it; on OpenGL no more than the
// buffer that Qt renders into holds.
QSize keptPixels(QQuickWindow *window)
{
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        const QSize drawn = capturesMayFallShort() ? window->size() - QSize(1, 1) : window->size();
        return wholePixels(drawn, window->devicePixelRatio());
    }
    if (framesAreBuffers(window))
        return window->grabWindow().size();
    const QSize texture = framebufferTexture(window);
    return texture.isValid() ? deviceSize(window).boundedTo(texture) : deviceSize(window);
}

// The window's device pixels of a fresh grab, as far as the grab holds them: where the platform
// scales the window as well, it may round the buffer up past them, or down, which on OpenGL,
// read bottom up, leaves the grab's top rows out. On the software scene graph only those that
// the window covers whole, as a capture keeps them.
QImage windowPixels(QQuickWindow *window)
{
    const QImage grab = window->grabWindow();
    const QSize kept = keptPixels(window);
    const QSize device = deviceSize(window);
    const bool openGL = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    const int top = openGL && !framesAreBuffers(window) && kept.height() < device.height() ? grab.height() - kept.height() : 0;
    return grab.copy(QRect(QPoint(0, top), kept) & grab.rect());
}

// The pixels that Qt leaves undrawn in a window's frames of the given size: none but where
// Weston at ratio 2 grants an odd size, whose OpenGL frames lose their top row. Those pixels
// may hold what an earlier window drew, so each call fills with a colour of its own.
QRegion undrawn(const QSize &size)
{
    static int calls = 0;
    const QColor fill(17, 1 + (calls / 256) % 256, calls % 256);
    ++calls;
    auto plain = shownWindow("import QtQuick\nItem { }", size, fill);
    if (!plain)
        return {};
    const QImage frame = windowPixels(plain.get());
    QRegion region;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (frame.pixelColor(x, y) != fill)
                region += QRect(x, y, 1, 1);
        }
    }
    return region;
}

// Checks that Qt drew every pixel of the window's frames that a capture keeps.
void verifyAllDrawn(const QRegion &undrawn)
{
    QVERIFY2(undrawn.isEmpty(), qPrintable(u"%1 rectangles undrawn within (%2, %3) to (%4, %5)"_s.arg(undrawn.rectCount())
                                               .arg(undrawn.boundingRect().left()).arg(undrawn.boundingRect().top())
                                               .arg(undrawn.boundingRect().right()).arg(undrawn.boundingRect().bottom())));
}

// Whether the pixel of a frame is the window's background at the frame's far edge as Qt's raster
// engine paints it where floating-point arithmetic keeps excess precision (i386's x87): the
// software scene graph paints the background as an antialiased rectangle, which Qt 6.11's engine
// fills there a fraction of a pixel short of its far edge (docs/qt-faults.md). The last column or
// row then keeps up to 1/255 of what the buffer held before the frame: a resized buffer's unset
// pixels (black, or transparent where the buffer has alpha, as on X11), whose frame is the first
// to paint the background there.
bool isBackgroundAtFarEdge(QQuickWindow *window, const QImage &frame, QPoint pixel, const QColor &background)
{
    if (FLT_EVAL_METHOD != 2 || window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software)
        return false;
    if (pixel.x() != frame.width() - 1 && pixel.y() != frame.height() - 1)
        return false;
    const QColor color = frame.pixelColor(pixel);
    const auto near = [](int channel, int expected) { return std::abs(channel - expected) <= 1; };
    return near(color.alpha(), background.alpha()) && near(color.red(), background.red())
        && near(color.green(), background.green()) && near(color.blue(), background.blue());
}

// Where two images differ but in the pixels ignored, for a failure message; empty when they
// have the same size and pixels, whatever their formats.
QString difference(const QImage &actual, const QImage &expected, const QRegion &ignored = {})
{
    if (actual.size() != expected.size()) {
        return u"%1 x %2 pixels, not %3 x %4"_s.arg(actual.width()).arg(actual.height())
            .arg(expected.width()).arg(expected.height());
    }
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int count = 0;
    QPoint first;
    QRect where;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != e.pixel(x, y) && !ignored.contains(QPoint(x, y))) {
                if (count++ == 0)
                    first = QPoint(x, y);
                where |= QRect(x, y, 1, 1);
            }
        }
    }
    if (count == 0)
        return {};
    return u"%1 pixels differ, within (%6, %7) to (%8, %9), the first at (%2, %3): #%4, not #%5"_s.arg(count).arg(first.x()).arg(first.y())
        .arg(uint(a.pixel(first)), 8, 16, QChar(u'0')).arg(uint(e.pixel(first)), 8, 16, QChar(u'0'))
        .arg(where.left()).arg(where.top()).arg(where.right()).arg(where.bottom());
}

// What a window of the given size and colour shows of an Image of url at its top left, in the
// window's device pixels. The Image is sized from the recorded size, except at a fractional ratio
// on the software scene graph, which draws a point as exactly the ratio in device pixels: there
// it is sized to the device pixels over the ratio, and so where OpenGL's buffer is short of the
// window's device pixels, which a capture leaves out.
QImage shownByImage(const QUrl &url, const QSize &size, const QColor &color)
{
    auto view = shownWindow("import QtQuick\nimport zorv_native_utils\nItem { Component.onCompleted: ImageBuffer.init() }",
                            size, color);
    if (!view)
        return {};
    const qreal dpr = view->devicePixelRatio();
    const bool software = view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    const QSize device = deviceSize(view.get());
    const QSize kept = keptPixels(view.get());
    // Where Qt draws the window over its whole buffer, an Image of the recorded size covers the
    // buffer as the capture does; otherwise one of the capture's points, and where OpenGL's buffer
    // is cut short of the frame (from its top), the rows that it holds of the showing window
    // start as many rows down.
    const bool cropped = !framesAreBuffers(view.get()) && (kept.width() < device.width() || kept.height() < device.height());
    const QByteArray top = QByteArray::number(cropped && !software ? (device.height() - kept.height()) / dpr : 0.0);
    const QByteArray sizing = cropped
        ? "width: sourceSize.width / Screen.devicePixelRatio; height: sourceSize.height / Screen.devicePixelRatio"
        : "width: ImageBuffer.size(source).width; height: ImageBuffer.size(source).height";
    // Unfiltered: an Image of a capture short of the device pixels is a fraction of a point in
    // size, and Qt's filter would blend neighbouring pixels of it where it places that fraction.
    QQmlComponent component(view->engine());
    component.setData("import QtQuick\nimport QtQuick.Window\nimport zorv_native_utils\nImage { cache: false; smooth: false; source: \""
                          + url.toEncoded() + "\"; y: " + top + "; " + sizing + " }", QUrl());
    auto *image = qobject_cast<QQuickItem *>(component.create());
    if (!image)
        return {};
    image->setParent(view->rootObject());
    image->setParentItem(view->rootObject());
    if (!QTest::qWaitFor([&] { return image->property("status").toInt() == imageReady; }))
        return {};
    // A Wayland compositor may make the window larger or smaller than asked for: only the pixels
    // that it shows of the size asked for.
    const QImage pixels = windowPixels(view.get());
    const QImage shown = pixels.copy(QRect(QPoint(), size * view->devicePixelRatio()) & pixels.rect());
    // The scene graph frees a texture in the frame after its picture is gone, so that frame is
    // made here: no frame of any window might come before the exit.
    image->setProperty("source", QUrl());
    view->grabWindow();
    return shown;
}

// Where the pixels that a window shows of an Image differ from the expected ones, as difference()
// does, over the pixels that both have: a Wayland compositor may round the showing window's size
// down by a point, at the ratio given.
QString differenceShown(const QImage &shown, const QImage &expected, const QRegion &ignored, qreal ratio)
{
    const int slack = int(std::ceil(ratio));
    if (shown.width() < expected.width() - slack || shown.height() < expected.height() - slack)
        return difference(shown, expected);
    const QRect both = shown.rect() & expected.rect();
    return difference(shown.copy(both), expected.copy(both), ignored);
}

QString idOf(const QUrl &url)
{
    return captureUrl.match(url.toString()).captured(1);
}

// A capture as an engine shows it, and the size the store recorded for it.
struct TakenCapture
{
    QImage image;
    QSize recorded;
};

// Takes the capture under id out of the store, once an engine has shown it.
TakenCapture takeCapture(const QString &id)
{
    auto engine = engineUsingImageBuffer();
    TakenCapture taken{served(*engine, id).toImage(), ImageBuffer::get()->size(id)};
    ImageBuffer::get()->remove(id);
    return taken;
}

// The region of two bands and four corner ellipses, as the mask is defined.
QRegion roundedRect(int width, int height, int r, int d)
{
    QRegion region;
    region += QRect(QPoint(r, 0), QPoint(width - 1 - r, height - 1));
    region += QRect(QPoint(0, r), QPoint(width - 1, height - 1 - r));
    if (d > 0) {
        for (const QPoint corner : {QPoint(0, 0), QPoint(width - d, 0), QPoint(width - d, height - d),
                                    QPoint(0, height - d)})
            region += QRegion(QRect(corner, QSize(d, d)), QRegion::Ellipse);
    }
    return region;
}

// A mask that hides the whole window: not empty, which would mean no mask, but outside it.
const QRegion hidden(-1, -1, 1, 1);

// The rounded rectangle's part inside the window, or the mask that hides it when none is.
QRegion shownPart(int width, int height, int r, int d)
{
    const QRegion shown = roundedRect(width, height, r, d) & QRect(0, 0, width, height);
    return shown.isEmpty() ? hidden : shown;
}

// The radius W + H + sqrt(2 W H) past which the corners' far arcs no longer reach into the window.
double arcsEnd(const QSize &size)
{
    return size.width() + size.height() + std::sqrt(2.0 * size.width() * size.height());
}

// Checks the mask that each radius from `from` to `to`, in half pixels, gives a window of the
// size. The caller returns when QTest::currentTestFailed().
void verifyMasksOverRadii(const QSize &size, double from, double to)
{
    QQuickWindow window;
    window.resize(size);
    for (double radius = from; radius <= to; radius += 0.5) {
        WindowUtils::get()->setRadius(&window, radius);
        const QRegion expected = shownPart(size.width(), size.height(), int(radius), int(radius * 2));
        QVERIFY2(window.mask() == expected, qPrintable(u"radius "_s + QString::number(radius)));
    }
}

// An application's own OpenGL drawing before each of a window's frames, as Qt 6 lets one make it
// (inside beginExternalCommands): into a framebuffer object of its own, whose colour is a plain or
// a multisample texture of another size than the window's, left bound. At the start of each
// frame it keeps the first OpenGL error that came from elsewhere since its last one.
class OwnFramebuffer
{
public:
    OwnFramebuffer(QQuickWindow *window, bool multisample) : window(window), multisample(multisample)
    {
        connection = QObject::connect(window, &QQuickWindow::beforeRendering, window, [this] { draw(); },
                                      Qt::DirectConnection);
        (void)window->grabWindow(); // a frame that makes the framebuffer
    }
    ~OwnFramebuffer()
    {
        release = true;
        (void)window->grabWindow();
        QObject::disconnect(connection);
    }
    OwnFramebuffer(const OwnFramebuffer &) = delete;
    OwnFramebuffer &operator=(const OwnFramebuffer &) = delete;

    // Whether the framebuffer was made: OpenGL 4.3 and OpenGL ES 3.1 have multisample textures.
    bool made() const { return complete; }
    // The first error that did not come from its own drawing.
    GLenum othersError() const { return error; }

private:
    void draw()
    {
        window->beginExternalCommands();
        QOpenGLContext *context = QOpenGLContext::currentContext();
        QOpenGLExtraFunctions *gl = context->extraFunctions();
        if (const GLenum found = gl->glGetError(); found != GL_NO_ERROR && error == GL_NO_ERROR)
            error = found;
        if (release) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
            gl->glDeleteFramebuffers(1, &framebuffer);
            gl->glDeleteTextures(1, &texture);
        } else {
            if (framebuffer == 0)
                make(context);
            gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl->glClearColor(0.5f, 0.25f, 0.75f, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        while (gl->glGetError() != GL_NO_ERROR) { } // its own
        window->endExternalCommands();
    }

    void make(QOpenGLContext *context)
    {
        QOpenGLExtraFunctions *gl = context->extraFunctions();
        const GLenum target = multisample ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
        if (multisample && context->format().version() < (context->isOpenGLES() ? qMakePair(3, 1) : qMakePair(4, 3)))
            return;
        gl->glGenTextures(1, &texture);
        gl->glBindTexture(target, texture);
        if (multisample)
            gl->glTexStorage2DMultisample(target, 4, GL_RGBA8, 64, 48, GL_TRUE);
        else
            gl->glTexImage2D(target, 0, GL_RGBA, 64, 48, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl->glGenFramebuffers(1, &framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, 0);
        complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }

    QQuickWindow *const window;
    const bool multisample;
    QMetaObject::Connection connection;
    GLuint framebuffer = 0;
    GLuint texture = 0;
    std::atomic<bool> complete = false;
    std::atomic<bool> release = false;
    std::atomic<GLenum> error = GL_NO_ERROR;
};

} // namespace

void tst_WindowUtils::captureBeforeAnyEngineResolvesLater()
{
    auto view = quadrantWindow({60, 40});
    QVERIFY(view);
    const QUrl url = WindowUtils::get()->captureImage(view.get());
    QVERIFY2(captureUrl.match(url.toString()).hasMatch(), qPrintable(url.toString()));

    auto engine = engineUsingImageBuffer();
    auto image = loadImage(*engine, url);
    VERIFY_IMAGE_STATUS(image, imageReady);
    ImageBuffer::get()->remove(idOf(url));
}

void tst_WindowUtils::captureNullWindow()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(WindowUtils::get()->captureImage(nullptr).isEmpty());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    for (qint64 ms = before; ms <= after + 1; ++ms)
        QVERIFY(!ImageBuffer::get()->size(QString::number(ms)).isValid());
}

void tst_WindowUtils::captureKeepsWholeWindow()
{
    auto view = quadrantWindow({300, 200});
    QVERIFY(view);
    const qreal dpr = view->devicePixelRatio();
    // The size the window got: a Wayland compositor may grant another than was asked for.
    const QSize size = view->size();
    if (!onWayland())
        QCOMPARE(size, QSize(300, 200));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QUrl url = WindowUtils::get()->captureImage(view.get());
    const QString id = idOf(url);
    QVERIFY2(!id.isEmpty(), qPrintable(url.toString()));
    QVERIFY(id.toLongLong() >= before);
    QCOMPARE(ImageBuffer::get()->size(id), size);

    auto engine = engineUsingImageBuffer();
    QSize reported;
    const QPixmap capture = served(*engine, id, &reported);
    QCOMPARE(reported, size);
    QCOMPARE(capture.devicePixelRatio(), dpr);
    QCOMPARE(capture.size(), keptPixels(view.get()));
    // The window's size, but for the fraction of a device pixel that a fractional ratio leaves,
    // and the pixel that Qt's Wayland client may not draw of software frames at a factor of Qt's.
    const QSizeF independent = capture.deviceIndependentSize();
    const double fraction = (capturesMayFallShort() ? 1 : 0) + 1 / dpr + 1e-9;
    QVERIFY2(std::abs(independent.width() - size.width()) < fraction && std::abs(independent.height() - size.height()) < fraction,
             qPrintable(u"%1 x %2"_s.arg(independent.width()).arg(independent.height())));

    // All four quadrants, sampled at their centres in device pixels.
    const QImage pixels = capture.toImage();
    const auto at = [&](int x, int y) { return pixels.pixelColor(QPoint(x, y) * dpr); };
    QCOMPARE(at(75, 50), QColor(Qt::red));
    QCOMPARE(at(225, 50), QColor(Qt::green));
    QCOMPARE(at(75, 150), QColor(Qt::blue));
    QCOMPARE(at(225, 150), QColor(Qt::white));
    ImageBuffer::get()->remove(id);
}

void tst_WindowUtils::captureBesideApplicationsFramebuffer_data()
{
    QTest::addColumn<bool>("multisample");
    QTest::newRow("plain texture") << false;
    QTest::newRow("multisample texture") << true;
}

// An application that draws into a framebuffer of its own before each frame and leaves it bound:
// every capture is a render of the window, and the capture puts no error into OpenGL's state.
void tst_WindowUtils::captureBesideApplicationsFramebuffer()
{
    QFETCH(bool, multisample);
    auto view = quadrantWindow({120, 80});
    QVERIFY(view);
    if (view->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
        QSKIP("OpenGL's own state");
    std::optional<OwnFramebuffer> own(std::in_place, view.get(), multisample);
    if (!own->made())
        QSKIP("no such framebuffer in this OpenGL");
    const qreal dpr = view->devicePixelRatio();
    for (int capture = 0; capture < 5; ++capture) {
        const QString id = idOf(WindowUtils::get()->captureImage(view.get()));
        QVERIFY(!id.isEmpty());
        const QImage pixels = takeCapture(id).image;
        QVERIFY2(!pixels.isNull(), "the failed grab");
        QCOMPARE(pixels.pixelColor((QPointF(30, 20) * dpr).toPoint()), QColor(Qt::red));
        QCOMPARE(pixels.pixelColor((QPointF(90, 60) * dpr).toPoint()), QColor(Qt::white));
    }
    (void)view->grabWindow(); // a frame whose start sees what the last capture left
    // Open: on Wayland with Qt 6.5 to 6.10 (seen on 6.5.3 and 6.8.2; not on 6.4.2, 6.11.2, 6.12.1)
    // the application's context holds GL_INVALID_OPERATION, on 6.8.2 where the capture makes no
    // OpenGL call at all (docs/platforms.md).
    if (onWayland() && QLibraryInfo::version() >= QVersionNumber(6, 5) && QLibraryInfo::version() < QVersionNumber(6, 11))
        QEXPECT_FAIL("", "an OpenGL error in the application's context on Wayland with Qt 6.5 to 6.10, of no known source", Abort);
    QCOMPARE(own->othersError(), GLenum(GL_NO_ERROR));
    own.reset();
}

void tst_WindowUtils::capturesInOneMillisecondKeepBoth()
{
    auto first = quadrantWindow({40, 40}, "white");
    auto second = quadrantWindow({40, 40}, "black");
    QVERIFY(first && second);
    QUrl urls[2];
    for (int round = 0; round < 5; ++round) { // several rounds, so some fall in one millisecond
        urls[0] = WindowUtils::get()->captureImage(first.get());
        urls[1] = WindowUtils::get()->captureImage(second.get());
        QVERIFY(urls[0] != urls[1]);
        QVERIFY(idOf(urls[1]).toLongLong() > idOf(urls[0]).toLongLong());
        auto engine = engineUsingImageBuffer();
        const qreal dpr = first->devicePixelRatio();
        QCOMPARE(served(*engine, idOf(urls[0])).toImage().pixelColor(QPoint(30, 30) * dpr), QColor(Qt::white));
        QCOMPARE(served(*engine, idOf(urls[1])).toImage().pixelColor(QPoint(30, 30) * dpr), QColor(Qt::black));
        for (const QUrl &url : urls)
            ImageBuffer::get()->remove(idOf(url));
    }
}

void tst_WindowUtils::captureShownByImage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QColor>("color");
    QTest::newRow("opaque, with text") << detailed << QColor(Qt::white);
    QTest::newRow("transparent, translucent content") << translucent << QColor(Qt::transparent);
}

void tst_WindowUtils::captureShownByImage()
{
    QFETCH(QByteArray, content);
    QFETCH(QColor, color);
    auto view = shownWindow(content, {121, 81}, color); // at ratio 1.5, no whole device pixels
    QVERIFY(view);
    auto engine = engineUsingImageBuffer();
    const QUrl url = WindowUtils::get()->captureImage(view.get());
    const QString id = idOf(url);
    const QPixmap capture = served(*engine, id);

    // The grab's own pixels, alpha and all: the same frame rendered again gives the same ones.
    // Where the grab is larger than the window, they stay in its buffer, line for line.
    const QImage fullGrab = view->grabWindow();
    const QImage grab = windowPixels(view.get());
    const QRegion undrawnPixels = undrawn(view->size());
    verifyAllDrawn(undrawnPixels);
    QCOMPARE(capture.toImage().format(), grab.format());
    QCOMPARE(difference(capture.toImage(), grab, undrawnPixels), QString());
    QCOMPARE(capture.toImage().bytesPerLine(), fullGrab.bytesPerLine());
    if (color.alpha() < 255 && grab.hasAlphaChannel()) {
        const QPoint clear = QPoint(110, 70) * view->devicePixelRatio();
        QCOMPARE(qAlpha(capture.toImage().pixel(clear)), 0);
    }

    // Sized by the recorded size, the Image shows the window's size with every device pixel of
    // the capture (sourceSize). Its implicit size is Qt's choice: the reported size on Qt 6.4, the
    // pixmap's device pixels on later versions.
    auto image = loadImage(*engine, url, "width: ImageBuffer.size(source).width; "
                                         "height: ImageBuffer.size(source).height");
    VERIFY_IMAGE_STATUS(image, imageReady);
    auto *item = qobject_cast<QQuickItem *>(image.get());
    QCOMPARE(item->size(), QSizeF(view->size()));
    QCOMPARE(image->property("sourceSize").toSize(), grab.size());

    // On a window of the same colour, it shows exactly the captured pixels.
    const QImage shown = shownByImage(url, view->size(), color);
    QVERIFY(!shown.isNull());
    QCOMPARE(differenceShown(shown, grab, undrawnPixels, view->devicePixelRatio()), QString());
    ImageBuffer::get()->remove(id);
}

void tst_WindowUtils::captureAfterResizeInSameTurn_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("shrunk") << QSize(320, 240) << QSize(200, 150);
    QTest::newRow("grown") << QSize(200, 150) << QSize(320, 240);
    QTest::newRow("wider and shorter") << QSize(200, 150) << QSize(320, 100);
    QTest::newRow("narrower and taller") << QSize(320, 150) << QSize(200, 240);
}

// Resized and captured before the event loop runs, when the content may still have its old size
// and Qt's OpenGL scene graph has no frame of the new size yet: the capture is a render of the
// window as it is, or the failed grab, never pixels of another frame. In every layout the
// quadrants are where the content's size puts them, and the window's white is all else.
void tst_WindowUtils::captureAfterResizeInSameTurn()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    auto view = quadrantWindow(from, "yellow");
    QVERIFY(view);
    view->resize(to);
    const QSize size = view->size(); // a Wayland compositor may grant another size
    const QSizeF layout = view->rootObject()->size();
    const QUrl url = WindowUtils::get()->captureImage(view.get());
    const QString id = idOf(url);
    QVERIFY2(!id.isEmpty(), qPrintable(url.toString()));
    const auto [capture, recorded] = takeCapture(id);
    if (capture.isNull()) {
        QCOMPARE(recorded, QSize(0, 0));
        return;
    }
    QCOMPARE(recorded, size);
    const qreal dpr = view->devicePixelRatio();
    QCOMPARE(capture.size(), keptPixels(view.get()));

    const QRegion undrawnPixels = undrawn(size);
    verifyAllDrawn(undrawnPixels);
    const QList<QColor> colors = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::white};
    for (int y = 0; y < capture.height(); ++y) {
        for (int x = 0; x < capture.width(); ++x) {
            QVERIFY2(colors.contains(capture.pixelColor(x, y)) || undrawnPixels.contains(QPoint(x, y))
                         || isBackgroundAtFarEdge(view.get(), capture, QPoint(x, y), colors[4]),
                     qPrintable(u"#%1 at (%2, %3)"_s.arg(capture.pixel(x, y), 8, 16, QChar(u'0')).arg(x).arg(y)));
        }
    }
    const QPointF centres[] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const QPointF centre(centres[quadrant].x() * layout.width(), centres[quadrant].y() * layout.height());
        if (centre.x() < size.width() && centre.y() < size.height())
            QCOMPARE(capture.pixelColor((centre * dpr).toPoint()), colors[quadrant]);
    }
    if (layout.width() < size.width())
        QCOMPARE(capture.pixelColor((QPointF((layout.width() + size.width()) / 2, 1) * dpr).toPoint()), colors[4]);
    if (layout.height() < size.height())
        QCOMPARE(capture.pixelColor((QPointF(1, (layout.height() + size.height()) / 2) * dpr).toPoint()), colors[4]);
}

void tst_WindowUtils::captureOfEmptyWindow()
{
    auto view = quadrantWindow({40, 30});
    QVERIFY(view);
    view->resize(0, 0);
    if (!view->size().isEmpty())
        QSKIP("the platform gave the window no empty size");
    const QUrl url = WindowUtils::get()->captureImage(view.get());
    const QString id = idOf(url);
    QVERIFY2(!id.isEmpty(), qPrintable(url.toString()));
    auto engine = engineUsingImageBuffer();
    QVERIFY(served(*engine, id).isNull());
    QCOMPARE(ImageBuffer::get()->size(id), QSize(0, 0));
    ImageBuffer::get()->remove(id);
}

enum class WindowState {
    ClosedBesideAnother,
    Closing,
    ClosedAndShownAgain,
    Hidden,
    HiddenAndResized,
    HiddenResizedAndShown,
    NeverShown,
    ShownBeforeExposed,
    ResizedByAnotherClient,
    ShorterByAnotherClient,
    NarrowerByAnotherClient,
    ShorterByAnotherClientCapturedAtOnce,
    NarrowerByAnotherClientCapturedAtOnce,
    FullScreen,
};

bool rhiBased(QQuickWindow *window)
{
    return QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
}

// Whether Qt renders a window never shown as it is: offscreen, on an RHI scene graph at ratio 1
// alone (at another ratio it draws the scene at ratio 1 into a corner of the window's device
// pixels). The software scene graph renders one only by making its platform window, which looks
// to the capture as a closed window does, and Qt's Wayland client renders no window it does not
// show.
bool rendersNeverShown(QQuickWindow *window)
{
    return !onWayland() && rhiBased(window) && window->devicePixelRatio() == 1;
}

// Whether Qt renders a window shown but not yet exposed as it is: an RHI scene graph is not
// initialized before the first expose, so Qt renders the window as one never shown; the software
// one paints into the backing store that the show made. Not on Wayland, where Qt's client renders
// into buffers of the compositor's only once it shows the window.
bool rendersBeforeExposed(QQuickWindow *window)
{
    return !onWayland() && ((!rhiBased(window) && !softwareRendersOnThread()) || rendersNeverShown(window));
}

// The one result that a capture in the state gives on this lane, as docs/qml-api.md states it: a
// render of the window as it is, or the failed grab where Qt cannot render it. Asked before the
// capture, which only the check of a window hidden, resized and shown again grabs for.
bool rendersInState(WindowState state, QQuickWindow *window)
{
    switch (state) {
    case WindowState::ClosedBesideAnother:
        return false; // no swapchain on RHI, no platform window on software
    case WindowState::Hidden:
        return !onWayland() && !softwareRendersOnThread(); // Qt's Wayland client lets a hidden window's buffers go
    case WindowState::HiddenAndResized:
        // The swapchain keeps the old size until shown.
        return !onWayland() && !rhiBased(window) && !softwareRendersOnThread();
    case WindowState::HiddenResizedAndShown:
        // Qt's Wayland client renders a decorated OpenGL window into a framebuffer object that it
        // keeps at the size from before the hide: no frame of it is the window as it is.
        return !framebufferIsStale(window);
    case WindowState::NeverShown:
        return rendersNeverShown(window);
    case WindowState::ShownBeforeExposed:
        return rendersBeforeExposed(window);
    case WindowState::ShorterByAnotherClientCapturedAtOnce:
    case WindowState::NarrowerByAnotherClientCapturedAtOnce:
        // Qt's OpenGL frame is for the size it has, whose buffer is gone; the software one is
        // its backing store's.
        return !rhiBased(window);
    case WindowState::Closing:
    case WindowState::ClosedAndShownAgain:
    case WindowState::ResizedByAnotherClient:
    case WindowState::ShorterByAnotherClient:
    case WindowState::NarrowerByAnotherClient:
    case WindowState::FullScreen:
        return true;
    }
    return false;
}

// Where a capture of the quadrants of the layout's size, at the ratio, does not hold the quadrant's
// colour at its centre, for a failure message; empty where each holds it.
QString misplacedQuadrant(const QImage &capture, const QSizeF &layout, qreal ratio)
{
    const QPointF centres[] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
    const QColor colors[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const QPoint at = (QPointF(centres[quadrant].x() * layout.width(), centres[quadrant].y() * layout.height())
                           * ratio).toPoint();
        if (capture.pixelColor(at) != colors[quadrant]) {
            return u"#%1 at (%2, %3) of a %4 x %5 layout"_s.arg(capture.pixel(at), 8, 16, QChar(u'0'))
                .arg(at.x()).arg(at.y()).arg(layout.width()).arg(layout.height());
        }
    }
    return {};
}

// The size, in the X server's pixels, that another client gives the window in the state.
QSize sizeByAnotherClient(WindowState state, QQuickWindow *window)
{
    const QSize device = deviceSize(window);
    switch (state) {
    case WindowState::ShorterByAnotherClient:
    case WindowState::ShorterByAnotherClientCapturedAtOnce:
        return QSize(device.width(), device.height() * 7 / 10);
    case WindowState::NarrowerByAnotherClient:
    case WindowState::NarrowerByAnotherClientCapturedAtOnce:
        return QSize(device.width() * 7 / 10, device.height());
    default:
        return QSize(333, 257);
    }
}

void tst_WindowUtils::captureInWindowState_data()
{
    QTest::addColumn<WindowState>("state");
    QTest::newRow("closed, another window open") << WindowState::ClosedBesideAnother;
    QTest::newRow("closing") << WindowState::Closing;
    QTest::newRow("closed and shown again") << WindowState::ClosedAndShownAgain;
    QTest::newRow("hidden") << WindowState::Hidden;
    QTest::newRow("hidden and resized") << WindowState::HiddenAndResized;
    QTest::newRow("hidden, resized and shown again") << WindowState::HiddenResizedAndShown;
    QTest::newRow("never shown") << WindowState::NeverShown;
    QTest::newRow("shown, before it is exposed") << WindowState::ShownBeforeExposed;
    QTest::newRow("resized by another client to an odd size") << WindowState::ResizedByAnotherClient;
    QTest::newRow("made shorter by another client") << WindowState::ShorterByAnotherClient;
    QTest::newRow("made narrower by another client") << WindowState::NarrowerByAnotherClient;
    QTest::newRow("made shorter by another client, captured at once")
        << WindowState::ShorterByAnotherClientCapturedAtOnce;
    QTest::newRow("made narrower by another client, captured at once")
        << WindowState::NarrowerByAnotherClientCapturedAtOnce;
    QTest::newRow("full screen") << WindowState::FullScreen;
}

// The states that users' windows get into, each at the lane's ratio: each capture is the one
// result that rendersInState gives, a render of the window as it is, holding only its layout's
// colours where the layout puts them, or the failed grab; never a crash, and never a pixel that Qt
// did not draw. Another window stays open, so Qt's scene graph lives on.
void tst_WindowUtils::captureInWindowState()
{
    QFETCH(WindowState, state);
    // What Qt's basic render loop says where it was handed a window that it cannot grab.
    QTest::failOnWarning(QRegularExpression(u"this should not happen"_s));
    const QSize size(120, 81); // even one way and odd the other
    auto other = quadrantWindow({50, 50});
    QVERIFY(other);
    ShownWindow view;
    if (state == WindowState::NeverShown || state == WindowState::ShownBeforeExposed) {
        view = windowOf(quadrants("yellow"), size);
        view->rootObject()->setSize(size); // which a view sizes only once shown
    } else {
        view = quadrantWindow(size, "yellow");
        QVERIFY(view);
    }
    const auto waitForFrame = [&](const std::function<void()> &change) {
        (void)TestUtils::waitForFrame(view.get(), change); // a window the platform did not change renders no frame
    };
    // The capture, and the window's size and layout as it found them.
    QUrl url;
    QSize captured;
    QSizeF layout;
    const auto captureNow = [&] {
        url = WindowUtils::get()->captureImage(view.get());
        captured = view->size();
        layout = view->rootObject()->size();
    };
    switch (state) {
    case WindowState::ClosedBesideAnother:
        view->close();
        break;
    case WindowState::Closing:
    {
        // Where QML's onClosing runs: as the window takes its close event.
        EventCatcher closing(QEvent::Close, captureNow);
        view->installEventFilter(&closing);
        view->close();
    }
        QVERIFY(!url.isEmpty());
        break;
    case WindowState::ClosedAndShownAgain:
        view->close();
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        break;
    case WindowState::Hidden:
        view->hide();
        break;
    case WindowState::HiddenAndResized:
        view->hide();
        view->resize(160, 101);
        break;
    case WindowState::HiddenResizedAndShown:
        view->hide();
        view->resize(160, 101);
        waitForFrame([&] { view->show(); });
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        break;
    case WindowState::NeverShown:
        break;
    case WindowState::ShownBeforeExposed:
        view->show(); // captured before the event loop runs
        break;
    case WindowState::ResizedByAnotherClient:
    case WindowState::ShorterByAnotherClient:
    case WindowState::NarrowerByAnotherClient:
    case WindowState::ShorterByAnotherClientCapturedAtOnce:
    case WindowState::NarrowerByAnotherClientCapturedAtOnce:
#ifdef ZORV_X_CLIENT
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("only an X server lets another client resize a window");
        if (state == WindowState::ShorterByAnotherClientCapturedAtOnce
            || state == WindowState::NarrowerByAnotherClientCapturedAtOnce) {
            // Before the event loop runs, so before Qt takes the size.
            QVERIFY(XClient::resize(view->winId(), sizeByAnotherClient(state, view.get())));
            break;
        }
        waitForFrame([&] { QVERIFY(XClient::resize(view->winId(), sizeByAnotherClient(state, view.get()))); });
        QTRY_VERIFY(view->size() != size);
        break;
#else
        QSKIP("built without an X client");
#endif
    case WindowState::FullScreen:
        waitForFrame([&] {
            view->showFullScreen();
#ifdef ZORV_X_CLIENT
            // No window manager runs on the tests' X server to do it.
            if (QGuiApplication::platformName() == QLatin1String("xcb"))
                QVERIFY(XClient::fillScreen(view->winId()));
#endif
        });
        QTRY_VERIFY(view->size() != size);
        // A frame of the size it took: the one that the change brought can be of the old size,
        // where the platform gave the new one after it (a Wayland compositor's configure).
        waitForFrame([&] { view->update(); });
        break;
    }
    const bool renders = rendersInState(state, view.get());
    if (url.isEmpty())
        captureNow();
    const QString id = idOf(url);
    QVERIFY2(!id.isEmpty(), qPrintable(url.toString()));
    const auto [capture, recorded] = takeCapture(id);
    if (capture.isNull()) {
        QVERIFY2(!renders, "the failed grab, where Qt renders the window as it is");
        QCOMPARE(recorded, QSize(0, 0));
        return;
    }
    // Open: where Qt sizes its frames as the platform's buffer (Qt 6.6.2 and later), a window that
    // another client resized is captured before Qt takes the size as Qt's frame, with pixels that
    // Qt never drew (docs/platforms.md).
    if ((state == WindowState::ShorterByAnotherClientCapturedAtOnce
         || state == WindowState::NarrowerByAnotherClientCapturedAtOnce) && framesAreBuffers(view.get()))
        QEXPECT_FAIL("", "from Qt 6.6.2, a capture as another client resizes the window keeps pixels Qt never drew", Abort);
    QVERIFY2(renders, "a render, where Qt cannot render the window as it is");
    QCOMPARE(recorded, captured);
    // The window's device pixels, or where the platform's buffer is smaller, its pixels; where Qt
    // draws the window over the whole buffer, that buffer, which may be rounded up; where Qt's
    // Wayland client may fall short of them, up to a pixel of the window fewer.
    const QSize device = (QSizeF(captured) * view->devicePixelRatio()).toSize();
    const int over = framesAreBuffers(view.get()) ? 1 : 0;
    const int under = capturesMayFallShort() ? int(std::ceil(view->devicePixelRatio())) + 1 : 1;
    QVERIFY2(capture.width() <= device.width() + over && capture.height() <= device.height() + over
                 && capture.width() >= device.width() - under && capture.height() >= device.height() - under,
             qPrintable(u"%1 x %2 pixels for a window of %3 x %4 device pixels"_s.arg(capture.width())
                            .arg(capture.height()).arg(device.width()).arg(device.height())));
    const QList<QColor> colors = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::white};
    QString stray;
    for (int y = 0; y < capture.height() && stray.isEmpty(); ++y) {
        for (int x = 0; x < capture.width() && stray.isEmpty(); ++x) {
            if (!colors.contains(capture.pixelColor(x, y)))
                stray = u"#%1 at (%2, %3)"_s.arg(capture.pixel(x, y), 8, 16, QChar(u'0')).arg(x).arg(y);
        }
    }
    QVERIFY2(stray.isEmpty(), qPrintable(stray));
    // The layout as the capture found it, not as an earlier frame had it.
    QCOMPARE(misplacedQuadrant(capture, layout, view->devicePixelRatio()), QString());
}

// A capture in Component.onCompleted of a visible window: Qt exposes it only once the event loop
// runs, so it is captured as a window shown before its first expose.
void tst_WindowUtils::captureInComponentCompleted()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport zorv_native_utils\n"
                      "Window { width: 120; height: 81; visible: true; property url capture\n"
                      + quadrantGrid("yellow", "width: 120; height: 81") + "\nComponent.onCompleted: capture = WindowUtils.captureImage(this) }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QVERIFY2(window, qPrintable(component.errorString()));
    QVERIFY(!window->isExposed());
    const QString id = idOf(window->property("capture").toUrl());
    QVERIFY(!id.isEmpty());
    const auto [capture, recorded] = takeCapture(id);
    if (!rendersBeforeExposed(window)) {
        QVERIFY2(capture.isNull(), "a render, where Qt cannot render the window as it is");
        QCOMPARE(recorded, QSize(0, 0));
        return;
    }
    QVERIFY2(!capture.isNull(), "the failed grab, where Qt renders the window as it is");
    QCOMPARE(recorded, QSize(120, 81));
    QCOMPARE(misplacedQuadrant(capture, QSizeF(120, 81), window->devicePixelRatio()), QString());
}

// A capture made while another capture's frame is rendered: on the software scene graph Qt emits
// the window's frameSwapped inside its grab, where a handler may capture the window again. Both
// are renders of the window.
void tst_WindowUtils::captureInsideAnotherCapturesFrame()
{
    auto view = quadrantWindow({120, 81}, "yellow");
    QVERIFY(view);
    bool capturing = false;
    bool inside = false;
    QUrl inner;
    const auto connection = connect(view.get(), &QQuickWindow::frameSwapped, view.get(), [&] {
        if (!inner.isEmpty())
            return;
        inside = capturing;
        inner = WindowUtils::get()->captureImage(view.get());
    });
    view->update(); // a frame to swap, which the outer capture renders
    capturing = true;
    const QUrl outer = WindowUtils::get()->captureImage(view.get());
    capturing = false;
    QTRY_VERIFY(!inner.isEmpty());
    disconnect(connection);
    if (!rhiBased(view.get()))
        QVERIFY2(inside, "the software scene graph swapped no frame inside its grab");
    for (const QUrl &url : {outer, inner}) {
        const auto [capture, recorded] = takeCapture(idOf(url));
        const char *which = url == outer ? "the outer capture" : "the inner capture";
        QVERIFY2(!capture.isNull(), which);
        QCOMPARE(recorded, view->size());
        QVERIFY2(misplacedQuadrant(capture, view->rootObject()->size(), view->devicePixelRatio()).isEmpty(), which);
    }
}

enum class Visibility { Shown, Hidden, NeverShown };

void tst_WindowUtils::captureInsideWindowDestructor_data()
{
    QTest::addColumn<Visibility>("visibility");
    QTest::newRow("shown") << Visibility::Shown;
    QTest::newRow("hidden") << Visibility::Hidden;
    QTest::newRow("never shown") << Visibility::NeverShown;
}

// A capture made as the window is destroyed, from the destroyed signal of an item that the window
// deletes in its destructor, once it has let its content item and its scene graph go: the failed
// grab, never a crash. Another window stays open, so Qt's render loop lives on.
void tst_WindowUtils::captureInsideWindowDestructor()
{
    QFETCH(Visibility, visibility);
    auto other = quadrantWindow({50, 50});
    QVERIFY(other);
    ShownWindow view;
    if (visibility == Visibility::NeverShown) {
        view.reset(new QQuickView);
        view->resize(120, 81);
    } else {
        view = quadrantWindow({120, 81});
        QVERIFY(view);
    }
    if (visibility == Visibility::Hidden)
        view->hide();
    QQuickWindow *window = view.get();
    auto *item = new QQuickItem(window->contentItem());
    item->setParent(window->contentItem());
    QUrl url;
    QObject::connect(item, &QObject::destroyed, [&] {
        QVERIFY(!window->contentItem());
        url = WindowUtils::get()->captureImage(window);
    });
    view.reset();
    const QString id = idOf(url);
    QVERIFY2(!id.isEmpty(), qPrintable(url.toString()));
    const auto [capture, recorded] = takeCapture(id);
    QVERIFY(capture.isNull());
    QCOMPARE(recorded, QSize(0, 0));
}

void tst_WindowUtils::captureAsWindowReappearsInSameTurn_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("closed and shown again") << true;
    QTest::newRow("hidden and shown again") << false;
}

// Hidden or closed and shown again, and captured before the event loop runs, so before the
// platform has exposed the window again (after a hide, QWindow has it exposed until the platform's
// answer comes). Qt cannot grab it there on an RHI scene graph after a close (no swapchain until
// the expose), nor on the software one's threaded render loop (no backing store until the expose:
// Qt crashes), nor on Wayland (no buffers): the failed grab. The software scene graph's basic loop
// paints it into the platform window's backing store, and the RHI loops render a hidden window
// into the swapchain it kept: a render of the window as it is.
void tst_WindowUtils::captureAsWindowReappearsInSameTurn()
{
    QFETCH(bool, closed);
    auto other = quadrantWindow({50, 50});
    QVERIFY(other);
    auto view = quadrantWindow({120, 81}, "yellow");
    QVERIFY(view);
    const bool software = view->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    const bool threaded = qEnvironmentVariable("QSG_RENDER_LOOP") == u"threaded"_s;
    // Watched from a first capture on, as a user's window that is captured again.
    if (threaded)
        ImageBuffer::get()->remove(idOf(WindowUtils::get()->captureImage(view.get())));
    if (closed)
        view->close();
    else
        view->hide();
    view->show();
    // The software threaded loop has let the backing store go, whatever QWindow says of the expose.
    const bool rendered = !(software && threaded) && (view->isExposed() || (!onWayland() && (software || !closed)));
    const QUrl url = WindowUtils::get()->captureImage(view.get());
    const QString id = idOf(url);
    QVERIFY2(!id.isEmpty(), qPrintable(url.toString()));
    const auto [capture, recorded] = takeCapture(id);
    if (!rendered) {
        QVERIFY(capture.isNull());
        QCOMPARE(recorded, QSize(0, 0));
        return;
    }
    QVERIFY(!capture.isNull());
    QCOMPARE(recorded, view->size());
    const qreal dpr = view->devicePixelRatio();
    QCOMPARE(capture.pixelColor((QPointF(30, 20) * dpr).toPoint()), QColor(Qt::red));
    QCOMPARE(capture.pixelColor((QPointF(90, 60) * dpr).toPoint()), QColor(Qt::yellow));
}

void tst_WindowUtils::pixmapOfEitherSceneGraphShownByImage_data()
{
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QColor>("color");
    QTest::newRow("software grab, opaque") << QImage::Format_RGB32 << detailed << QColor(Qt::white);
    QTest::newRow("software grab, transparent") << QImage::Format_ARGB32_Premultiplied << translucent
                                                << QColor(Qt::transparent);
    QTest::newRow("OpenGL grab, opaque") << QImage::Format_RGBA8888_Premultiplied << detailed << QColor(Qt::white);
    QTest::newRow("OpenGL grab, transparent") << QImage::Format_RGBA8888_Premultiplied << translucent
                                              << QColor(Qt::transparent);
}

// A process has one scene graph, so a capture from the other one is stood for by the same
// pixels in the format that the other one grabs in.
void tst_WindowUtils::pixmapOfEitherSceneGraphShownByImage()
{
    QFETCH(QImage::Format, format);
    QFETCH(QByteArray, content);
    QFETCH(QColor, color);
    auto view = shownWindow(content, {121, 81}, color); // at ratio 1.5, no whole device pixels
    QVERIFY(view);
    const QImage grab = windowPixels(view.get());
    const QRegion undrawnPixels = undrawn(view->size());
    QPixmap pixmap = QPixmap::fromImage(grab.convertToFormat(format), Qt::NoFormatConversion);
    QCOMPARE(pixmap.toImage().format(), format);
    pixmap.setDevicePixelRatio(view->devicePixelRatio());
    const QString id = u"other-scene-graph"_s;
    const QUrl url = ImageBuffer::get()->add(id, view->size(), &pixmap);
    const QImage shown = shownByImage(url, view->size(), color);
    QVERIFY(!shown.isNull());
    QCOMPARE(differenceShown(shown, grab, undrawnPixels, view->devicePixelRatio()), QString());
    ImageBuffer::get()->remove(id);
}

void tst_WindowUtils::mask_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QRegion>("expected");
    const int bigPositive = std::numeric_limits<int>::max() / 2;

    QTest::newRow("radius 0 is the rectangle") << QSize(400, 300) << 0.0 << QRegion(0, 0, 400, 300);
    QTest::newRow("radius below 1") << QSize(400, 300) << 0.75 << QRegion(0, 0, 400, 300);
    QTest::newRow("radius above -1") << QSize(400, 300) << -0.75 << QRegion(0, 0, 400, 300);
    QTest::newRow("radius 10") << QSize(400, 300) << 10.0 << roundedRect(400, 300, 10, 20);
    QTest::newRow("radius 7.5 truncates r and 2r apart") << QSize(400, 300) << 7.5 << roundedRect(400, 300, 7, 15);
    QTest::newRow("radius -5 is the whole window") << QSize(40, 30) << -5.0 << QRegion(0, 0, 40, 30);
    QTest::newRow("radius 50 on 100 x 100 is a circle") << QSize(100, 100) << 50.0
        << QRegion(0, 0, 100, 100, QRegion::Ellipse);
    QTest::newRow("2r beyond the height") << QSize(400, 200) << 120.0 << shownPart(400, 200, 120, 240);
    QTest::newRow("2r beyond the width") << QSize(100, 300) << 60.0 << shownPart(100, 300, 60, 120);
    QTest::newRow("below the int range is clamped") << QSize(40, 30) << -1e300 << QRegion(0, 0, 40, 30);
    QTest::newRow("twice the radius below int is clamped") << QSize(40, 30) << -1.5e9 << QRegion(0, 0, 40, 30);
    // Past half the window, the corners' far arcs still reach into it, up to a radius of about
    // W + H + sqrt(2 W H); beyond, the mask hides the whole window. Qt builds no ellipse past
    // 100,000 rows, that is a radius of 50,000.
    QTest::newRow("radius 1000 on 400 x 300, arcs reach in") << QSize(400, 300) << 1000.0 << shownPart(400, 300, 1000, 2000);
    QTest::newRow("radius 1185, the arcs' last pixels") << QSize(400, 300) << 1185.0 << shownPart(400, 300, 1185, 2370);
    QTest::newRow("radius 1195, past the arcs") << QSize(400, 300) << 1195.0 << shownPart(400, 300, 1195, 2390);
    QTest::newRow("radius 5000 hides the window") << QSize(400, 300) << 5000.0 << shownPart(400, 300, 5000, 10000);
    QTest::newRow("radius 49999.5, Qt's largest ellipse") << QSize(400, 300) << 49999.5 << hidden;
    QTest::newRow("radius 50000.5, past Qt's largest") << QSize(400, 300) << 50000.5 << hidden;
    QTest::newRow("radius 60000") << QSize(400, 300) << 60000.0 << hidden;
    QTest::newRow("radius 1e9") << QSize(1920, 1080) << 1e9 << hidden;
    QTest::newRow("twice the radius above int is clamped") << QSize(40, 30) << double(bigPositive) * 3 << hidden;
    QTest::newRow("above the int range is clamped") << QSize(40, 30) << 1e300 << hidden;
}

void tst_WindowUtils::mask()
{
    QFETCH(QSize, size);
    QFETCH(double, radius);
    QFETCH(QRegion, expected);
    QQuickWindow window;
    window.resize(size);
    WindowUtils::get()->setRadius(&window, radius);
    QCOMPARE(window.mask(), expected);
}

void tst_WindowUtils::maskOverRadii_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("40 x 30") << QSize(40, 30);
    QTest::newRow("30 x 40") << QSize(30, 40);
    QTest::newRow("17 x 9") << QSize(17, 9);
}

// Every radius up to the one that hides the window, in half pixels: the corners' arcs end on,
// next to and beyond each edge of the window.
void tst_WindowUtils::maskOverRadii()
{
    QFETCH(QSize, size);
    verifyMasksOverRadii(size, 0, arcsEnd(size) + 2);
}

void tst_WindowUtils::maskOfHugeWindow()
{
    // Here the corners' squares are 102,000 pixels wide, past Qt's ellipse regions, and still
    // reach in: each window corner is inside the circle of the opposite one, the centre is not.
    QQuickWindow window;
    window.resize(16000, 16000);
    WindowUtils::get()->setRadius(&window, 51000);
    const QRegion mask = window.mask();
    for (const QPoint corner : {QPoint(0, 0), QPoint(15999, 0), QPoint(15999, 15999), QPoint(0, 15999)})
        QVERIFY2(mask.contains(corner), qPrintable(QString::number(corner.x()) + u',' + QString::number(corner.y())));
    QVERIFY(!mask.contains(QPoint(8000, 8000)));
    QCOMPARE(mask.boundingRect(), QRect(0, 0, 16000, 16000));
}

void tst_WindowUtils::maskKeepsSizeOfCall()
{
    QQuickWindow window;
    window.resize(200, 100);
    WindowUtils::get()->setRadius(&window, 10);
    window.resize(300, 300);
    QCOMPARE(window.mask(), roundedRect(200, 100, 10, 20));
}

void tst_WindowUtils::maskUnchanged_data()
{
    QTest::addColumn<double>("radius");
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("+infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
}

void tst_WindowUtils::maskUnchanged()
{
    QFETCH(double, radius);
    QQuickWindow window;
    window.resize(200, 100);
    WindowUtils::get()->setRadius(&window, 10);
    WindowUtils::get()->setRadius(&window, radius);
    QCOMPARE(window.mask(), roundedRect(200, 100, 10, 20));
    WindowUtils::get()->setRadius(nullptr, 10); // nothing to mask, nothing happens
}

void tst_WindowUtils::maskAtArcsEnd_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("400 x 300") << QSize(400, 300);
    QTest::newRow("333 x 257") << QSize(333, 257);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    QTest::newRow("1000 x 10") << QSize(1000, 10);
}

// Where the far arcs of the corners leave the window, at radius W + H + sqrt(2 W H), Qt's
// polygon of a circle bulges past the true circle by a part of a pixel: those last pixels are
// the mask's, as Qt's ellipse region has them.
void tst_WindowUtils::maskAtArcsEnd()
{
    QFETCH(QSize, size);
    const double end = std::floor(arcsEnd(size));
    verifyMasksOverRadii(size, end - 4, end + 4);
}

void tst_WindowUtils::maskOfWindowWithoutArea_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("radius");
    QTest::newRow("0 x 0, radius 10") << QSize(0, 0) << 10.0;
    QTest::newRow("0 x 0, radius 0") << QSize(0, 0) << 0.0;
    QTest::newRow("0 x 0, radius -5") << QSize(0, 0) << -5.0;
    QTest::newRow("0 x 0, radius 1e9") << QSize(0, 0) << 1e9;
    QTest::newRow("0 x 100, radius 10") << QSize(0, 100) << 10.0;
    QTest::newRow("100 x 0, radius 10") << QSize(100, 0) << 10.0;
}

// A window of no area, as one never shown is, gets no mask: nothing of it could be hidden, and
// a mask that hides it would keep hiding it once it has a size.
void tst_WindowUtils::maskOfWindowWithoutArea()
{
    QFETCH(QSize, size);
    QFETCH(double, radius);
    QQuickWindow window;
    window.resize(size);
    WindowUtils::get()->setRadius(&window, radius);
    QCOMPARE(window.mask(), QRegion());
    window.resize(200, 100);
    QCOMPARE(window.mask(), QRegion());
}

// The mask is in the window's own coordinates, of its size without the frame that a platform
// puts around a shown window (offscreen: 2 pixels each side; Wayland: Qt's own decorations).
void tst_WindowUtils::maskOfFramedWindow()
{
    const ShownWindow view = shownWindow("import QtQuick\nItem {}", QSize(200, 100));
    QVERIFY(view);
    if (QGuiApplication::platformName() == u"offscreen"_s) {
        QVERIFY(view->frameGeometry().size() != view->size());
        QTest::ignoreMessage(QtWarningMsg, "This plugin does not support setting window masks");
    }
    WindowUtils::get()->setRadius(view.get(), 10);
    QCOMPARE(view->mask(), roundedRect(view->width(), view->height(), 10, 20));
}

ZORV_TEST_MAIN(tst_WindowUtils, QGuiApplication)
#include "tst_windowutils.moc"
