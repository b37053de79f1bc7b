// SPDX-License-Identifier: MIT
// A shipped application: its document from its resources, the module from the bundle's qml/
// folder with no import path. It rounds its window, captures it, reads the capture back, saves it
// to the file that its one argument names and prints what it sees: the mask's corner and centre,
// the capture's size and its centre's colour.
#include <zorv_native_utils/imagebuffer.h>
#include <zorv_native_utils/windowutils.h>

#include <QtGui/qguiapplication.h>
#include <QtGui/qimage.h>
#include <QtGui/qregion.h>
#include <QtQml/qqmlapplicationengine.h>
#include <QtQuick/qquickwindow.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: appshipped CAPTURE.png\n");
        return 2;
    }
    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/shipped/Main.qml")));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window) {
        std::fprintf(stderr, "shipped: the document did not load\n");
        return 1;
    }
    const QRegion mask = window->mask();
    const QUrl capture = WindowUtils::get()->captureImage(window);
    const QImage image = ImageBuffer::get()->pixmap(capture.toString()).toImage();
    if (!image.save(QString::fromLocal8Bit(argv[1])))
        return 1;
    std::printf("mask corner %s, centre %s; capture %dx%d %s\n", mask.contains(QPoint(0, 0)) ? "true" : "false",
                mask.contains(QPoint(80, 60)) ? "true" : "false", image.width(), image.height(),
                qPrintable(image.pixelColor(image.width() / 2, image.height() / 2).name()));
    return 0;
}
