// SPDX-License-Identifier: MIT
// The rounded mask as a display server shows it: a frameless window over a background of
// known colour, read back from the screen. Needs a server that applies masks and can be
// read back (X11); CTest runs it under its own Xvfb.
#include <windowutils.h>

#include <QtGui/qguiapplication.h>
#include <QtGui/qimage.h>
#include <QtGui/qpixmap.h>
#include <QtGui/qscreen.h>
#include <QtQuick/qquickwindow.h>
#include <QtTest/qtest.h>

#include <cmath>
#include <memory>

class tst_ScreenMask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cornersOnScreen_data();
    void cornersOnScreen();
    void radiusBeforeSize();

private:
    std::unique_ptr<QQuickWindow> background;
};

namespace {

const QColor backgroundColor(0, 0, 255);
const QColor windowColor(255, 0, 0);

std::unique_ptr<QQuickWindow> plainWindow(const QRect &geometry, const QColor &color)
{
    auto window = std::make_unique<QQuickWindow>();
    window->setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    window->setColor(color);
    window->setGeometry(geometry);
    window->show();
    return window;
}

// The screen as the server shows it, in the screen's own pixels.
QImage screenPixels(QWindow *window)
{
    return window->screen()->grabWindow(0).toImage();
}

} // namespace

void tst_ScreenMask::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server, whose screen shows the window's shape and can be read back");
    background = plainWindow(QRect(0, 0, 400, 300), backgroundColor);
    QVERIFY(QTest::qWaitForWindowExposed(background.get()));
}

void tst_ScreenMask::cornersOnScreen_data()
{
    QTest::addColumn<double>("radius");
    QTest::newRow("radius 0") << 0.0;
    QTest::newRow("radius 12.5") << 12.5;
    QTest::newRow("radius 40") << 40.0;
    // Corners too large to reach into the window hide it whole; from 55,000 up, Qt's own
    // ellipse regions made the X11 plugin crash.
    QTest::newRow("radius 5000 hides the window") << 5000.0;
    QTest::newRow("radius 60000 hides the window") << 60000.0;
    QTest::newRow("radius -1e9 is the whole window") << -1e9;
}

void tst_ScreenMask::cornersOnScreen()
{
    QFETCH(double, radius);
    const QRect geometry(60, 50, 240, 160);
    auto window = plainWindow(geometry, windowColor);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    QCOMPARE(origin, geometry.topLeft());
    const auto shown = [&](const QImage &screen, const QPoint &p) { return screen.pixelColor(origin + p); };
    // The server has drawn the window once its middle shows it; then it is masked, which may
    // hide it whole.
    QTRY_VERIFY(shown(screenPixels(window.get()), {120, 80}) == windowColor);
    WindowUtils::get()->setRadius(window.get(), radius);

    // Beyond each arc, by more than a pixel, the background shows; inside it, the window.
    const double d = std::trunc(radius * 2);
    const double centre = d / 2;
    const int w = geometry.width();
    const int h = geometry.height();
    int outside = 0;
    const auto mismatch = [&] {
        const QImage screen = screenPixels(window.get());
        outside = 0;
        for (int y = -2; y < h + 2; ++y) {
            for (int x = -2; x < w + 2; ++x) {
                // The distance from the nearest corner circle's centre, for points in a corner.
                const double cx = x < centre ? centre : x >= w - centre ? w - centre : x + 0.5;
                const double cy = y < centre ? centre : y >= h - centre ? h - centre : y + 0.5;
                const double distance = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                const bool inWindow = x >= 0 && y >= 0 && x < w && y < h;
                QColor expected;
                if (!inWindow)
                    expected = backgroundColor;
                else if (d <= 0 || distance < centre - 1.5)
                    expected = windowColor;
                else if (distance > centre + 1.5)
                    expected = backgroundColor;
                else
                    continue; // on the arc itself, the ellipse's own rasterisation decides
                outside += expected == backgroundColor && inWindow;
                if (shown(screen, {x, y}) != expected) {
                    return QStringLiteral("at (%1, %2) the screen shows %3, not %4")
                        .arg(x).arg(y).arg(shown(screen, {x, y}).name(), expected.name());
                }
            }
        }
        return QString();
    };
    QTRY_COMPARE(mismatch(), QString());
    QCOMPARE(outside > 0, radius >= 1); // the corners were really cut away
}

// A window given a radius while it has no size (never shown, 0 x 0) shows whole once it has one:
// no mask was set that would hide it.
void tst_ScreenMask::radiusBeforeSize()
{
    QQuickWindow window;
    window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    window.setColor(windowColor);
    WindowUtils::get()->setRadius(&window, 12);
    const QRect geometry(60, 50, 240, 160);
    window.setGeometry(geometry);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto corners = [&] {
        const QImage screen = screenPixels(&window);
        for (const QPoint p : {geometry.topLeft(), geometry.topRight(), geometry.bottomLeft(), geometry.bottomRight()}) {
            if (screen.pixelColor(p) != windowColor)
                return false;
        }
        return true;
    };
    QTRY_VERIFY(corners());
}

QTEST_MAIN(tst_ScreenMask)
#include "tst_screenmask.moc"
