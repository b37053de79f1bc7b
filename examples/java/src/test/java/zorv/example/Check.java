// SPDX-License-Identifier: MIT
package zorv.example;

import io.github.zorv.nativeutils.NativeUtils;
import io.qt.core.QByteArray;
import io.qt.core.QCoreApplication;
import io.qt.core.QElapsedTimer;
import io.qt.core.QObject;
import io.qt.core.QUrl;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickWindow;

import java.util.function.BooleanSupplier;

/** What the Java tests share: documents, waits and failures that end the program. */
final class Check {
    private Check() {}

    /** The module's native part loaded, as a host does first; with a second, idle call. */
    static void initialize() {
        NativeUtils.initialize();
        NativeUtils.initialize();
    }

    /** Fails the test: says why and exits 1. */
    static void fail(String why) {
        System.err.println("FAIL: " + why);
        System.exit(1);
    }

    static void verify(boolean condition, String what) {
        if (!condition)
            fail(what);
    }

    /** Runs the event loop until the condition holds, or fails after 30 s. */
    static void waitFor(BooleanSupplier condition, String what) {
        QElapsedTimer timer = new QElapsedTimer();
        timer.start();
        while (!condition.getAsBoolean()) {
            if (timer.elapsed() > 30000)
                fail("timed out waiting: " + what);
            QCoreApplication.processEvents();
            try {
                Thread.sleep(5);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
    }

    /** An engine that has loaded the document; its window, exposed. */
    static QQuickWindow load(QQmlApplicationEngine engine, String document) {
        engine.loadData(new QByteArray(document), new QUrl("file:///check.qml"));
        verify(!engine.rootObjects().isEmpty(), "the document did not load");
        QQuickWindow window = (QQuickWindow) engine.rootObjects().get(0);
        waitFor(window::isExposed, "the window is exposed");
        return window;
    }

    /** A window that shows the capture at the URL of its property source, once it has one. */
    static String showingDocument(String color) {
        return "import QtQuick\nimport zorv_native_utils\n"
            + "Window { id: root; width: 160; height: 120; visible: true; color: '" + color + "'\n"
            + "  property url source\n"
            + "  readonly property bool shown: shot.status === Image.Ready\n"
            + "  Component.onCompleted: ImageBuffer.init()\n"
            + "  Image { id: shot; source: root.source; cache: false; x: 80; width: 80; height: 60 } }\n";
    }

    static boolean shows(QObject window) {
        return Boolean.TRUE.equals(window.property("shown"));
    }
}
