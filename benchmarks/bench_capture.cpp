// Cost of WindowUtils::captureImage against the plain grab it is built on.
//   QT_QPA_PLATFORM=offscreen bench_capture [width height [rounds]]
// Prints the median time of each and their ratio.
#include <imagebuffer.h>
#include <windowutils.h>

#include <QtCore/qelapsedtimer.h>
#include <QtGui/qguiapplication.h>
#include <QtGui/qpixmap.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQuick/qquickview.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double medianMs(int rounds, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[rounds / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QSize size(args.value(1, QStringLiteral("1920")).toInt(), args.value(2, QStringLiteral("1080")).toInt());
    const int rounds = args.value(3, QStringLiteral("200")).toInt();
    if (size.isEmpty() || rounds < 1) {
        std::fprintf(stderr, "usage: bench_capture [width height [rounds]], each at least 1\n");
        return 2;
    }

    QQuickView view;
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nRectangle { gradient: Gradient { GradientStop { position: 0; color: 'navy' }"
                      " GradientStop { position: 1; color: 'orange' } }\n"
                      "Text { anchors.centerIn: parent; text: 'capture'; font.pixelSize: 120 } }", QUrl());
    view.setContent(QUrl(), &component, component.create());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.show();
    while (!view.isExposed())
        app.processEvents();

    for (int i = 0; i < 5; ++i) // warm-up
        view.grabWindow();
    const double grab = medianMs(rounds, [&] { view.grabWindow(); });
    // For reference: the grab followed by a deep copy of the whole window.
    const double copied = medianMs(rounds, [&] { QPixmap::fromImage(view.grabWindow()).copy(QRect(QPoint(), size)); });
    const double capture = medianMs(rounds, [&] {
        const QUrl url = WindowUtils::get()->captureImage(&view);
        ImageBuffer::get()->remove(url.path().mid(1));
    });
    std::printf("window %dx%d at ratio %.2f, %d rounds\n", size.width(), size.height(), view.devicePixelRatio(),
                rounds);
    std::printf("grabWindow           %7.2f ms\n", grab);
    std::printf("grab and deep copy   %7.2f ms  (%.2f x grab)\n", copied, copied / grab);
    std::printf("captureImage         %7.2f ms  (%.3f x grab)\n", capture, capture / grab);
    return 0;
}
