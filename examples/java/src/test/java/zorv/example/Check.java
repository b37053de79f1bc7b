// SPDX-License-Identifier: MIT
package zorv.example;

import io.qt.core.QByteArray;
import io.qt.core.QCoreApplication;
import io.qt.core.QElapsedTimer;
import io.qt.core.QObject;
import io.qt.core.QUrl;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.qml.QtQml;
import io.qt.quick.QQuickWindow;

import java.util.function.BooleanSupplier;

/** What the Java tests share: documents, waits and failures that end the program. */
final class Check {
    private Check() {}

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

    /** An engine with the module's import path that has loaded the document; its window, exposed. */
    static QQuickWindow load(QQmlApplicationEngine engine, String importPath, String document) {
        engine.addImportPath(importPath);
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

    /** The module's singleton of that name, from the engine's lookup. */
    static QObject singleton(QQmlApplicationEngine engine, String name) {
        // Qt 6.4's engine finds a singleton by its type id only.
        int typeId = QtQml.qmlTypeId("zorv_native_utils", 1, 0, name);
        verify(typeId >= 0, name + " has no QML type id");
        QObject instance = engine.singletonInstance(QObject.class, typeId);
        verify(instance != null, "the engine gave no " + name);
        return instance;
    }

    /** Calls an invokable method through the meta-object, as QML does; its result. */
    static Object call(QObject object, String method, Class<?> type, Object argument) {
        return object.metaObject().method(method, type).invoke(object, argument);
    }

    static boolean shows(QObject window) {
        return Boolean.TRUE.equals(window.property("shown"));
    }
}
