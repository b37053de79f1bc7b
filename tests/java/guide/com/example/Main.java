// SPDX-License-Identifier: MIT
package com.example;

import io.github.zorv.nativeutils.ImageBuffer;
import io.github.zorv.nativeutils.NativeUtils;
import io.github.zorv.nativeutils.NativeUtilsMeta;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.core.QByteArray;
import io.qt.core.QSize;
import io.qt.core.QUrl;
import io.qt.gui.QGuiApplication;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickWindow;

/**
 * A host of a new project built from the Java guide's pom alone: it compiles against the
 * module's Java jar and QtJambi's types that the API takes, and its run loads the module with
 * no import path, captures its window and prints the version and the capture's size.
 */
public class Main {
    public static void main(String[] args) {
        NativeUtils.initialize();
        QGuiApplication.initialize(args);
        QQmlApplicationEngine engine = new QQmlApplicationEngine();
        engine.loadData(new QByteArray("import QtQuick\nimport zorv_native_utils\n"
                + "Window { width: 64; height: 48; visible: true; color: \"teal\"\n"
                + "    property url capture: ImageBuffer.toUrl(\"none\") }\n"), new QUrl("guide.qml"));
        QQuickWindow window = (QQuickWindow) engine.rootObjects().get(0);
        QUrl capture = WindowUtils.of(engine).captureImage(window);
        QSize size = ImageBuffer.of(engine).size(ImageBuffer.idOf(capture));
        ImageBuffer.of(engine).remove(capture);
        System.out.println("version " + NativeUtilsMeta.of(engine).version() + ", capture "
                + size.width() + "x" + size.height());
        engine.dispose();
        QGuiApplication.shutdown();
    }
}
