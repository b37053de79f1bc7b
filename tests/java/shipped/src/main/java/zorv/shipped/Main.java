// SPDX-License-Identifier: MIT
package zorv.shipped;

import io.github.zorv.nativeutils.ImageBuffer;
import io.github.zorv.nativeutils.NativeUtils;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.core.QPoint;
import io.qt.core.QUrl;
import io.qt.gui.QColor;
import io.qt.gui.QGuiApplication;
import io.qt.gui.QImage;
import io.qt.gui.QRegion;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickWindow;

/**
 * A shipped application: the lines of the Java guide in their order, its document from the
 * class path (qrc:), the module with no import path. It rounds its window, captures it, saves
 * the capture to the file that its one argument names and prints what it sees: the mask's
 * corner and centre, the capture's size and its centre's colour.
 */
public final class Main {
    public static void main(String[] args) {
        NativeUtils.initialize();
        QGuiApplication.initialize(args);
        QQmlApplicationEngine engine = new QQmlApplicationEngine();
        engine.load(new QUrl("qrc:/zorv/shipped/Main.qml"));
        if (engine.rootObjects().isEmpty()) {
            System.err.println("shipped: the document did not load");
            System.exit(1);
        }
        QQuickWindow window = (QQuickWindow) engine.rootObjects().get(0);
        QRegion mask = window.mask();
        QUrl capture = WindowUtils.of(engine).captureImage(window);
        QImage image = ImageBuffer.of(engine).pixmap(ImageBuffer.idOf(capture)).toImage();
        image.save(args[args.length - 1]);
        QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        System.out.println("mask corner " + mask.contains(new QPoint(0, 0)) + ", centre "
                + mask.contains(new QPoint(80, 60)) + "; capture " + image.width() + "x"
                + image.height() + " " + centre.name());
        engine.dispose();
        QGuiApplication.shutdown();
    }
}
