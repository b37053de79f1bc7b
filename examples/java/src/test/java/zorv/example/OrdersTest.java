// SPDX-License-Identifier: MIT
package zorv.example;

import static zorv.example.Check.verify;
import static zorv.example.Check.waitFor;

import io.github.zorv.nativeutils.NativeUtils;
import io.github.zorv.nativeutils.NativeUtilsMeta;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.core.QByteArray;
import io.qt.core.QUrl;
import io.qt.gui.QGuiApplication;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.qml.QQmlComponent;
import io.qt.qml.QtQml;
import io.qt.quick.QQuickWindow;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The orders in which a host may call initialize(), the typed API and documents, one to a process:
 * <pre>  OrdersTest ORDER</pre>
 * after each, the module works in that engine and in a new one: a document that names the
 * module's types without ImageBuffer loads, and a capture made from Java shows in it. Exits 0
 * when it does.
 */
public final class OrdersTest {
    private OrdersTest() {}

    /** A window that names WindowUtils and NativeUtilsMeta, never ImageBuffer, and shows source. */
    static final String DOCUMENT = "import QtQuick\nimport zorv_native_utils\n"
        + "Window { id: root; width: 160; height: 120; visible: true; color: 'red'\n"
        + "  property url source\n"
        + "  readonly property int major: NativeUtilsMeta.majorVersion\n"
        + "  readonly property int status: shot.status\n"
        + "  readonly property url none: WindowUtils.captureImage(null)\n"
        + "  Image { id: shot; source: root.source; cache: false; x: 80; width: 80; height: 60 } }\n";

    /** The engine that the order made last, and every engine made, to dispose of. */
    static QQmlApplicationEngine engine;
    static final List<QQmlApplicationEngine> engines = new ArrayList<>();

    static QQmlApplicationEngine newEngine() {
        engines.add(new QQmlApplicationEngine());
        return engine = engines.get(engines.size() - 1);
    }

    static void application() {
        QGuiApplication.initialize(new String[0]);
    }

    /** A typed call before anything else in the engine. */
    static void typedCall(QQmlApplicationEngine in) {
        verify(NativeUtilsMeta.of(in).version().majorVersion() == NativeUtils.MAJOR_VERSION, "the typed call's version");
    }

    static final Map<String, Runnable> ORDERS = new LinkedHashMap<>();
    static {
        ORDERS.put("typed_before_document", () -> {
            NativeUtils.initialize();
            application();
            typedCall(newEngine());
        });
        ORDERS.put("document_before_typed", () -> {
            NativeUtils.initialize();
            application();
            newEngine();
            Check.load(engine, DOCUMENT);
            typedCall(engine);
        });
        ORDERS.put("typed_on_second_engine", () -> {
            NativeUtils.initialize();
            application();
            Check.load(newEngine(), DOCUMENT);
            typedCall(newEngine());
        });
        ORDERS.put("initialize_after_engine", () -> {
            application();
            newEngine();
            NativeUtils.initialize();
            typedCall(engine);
        });
        // A type id lookup before the module's first import, which Qt takes as the whole module.
        ORDERS.put("type_id_after_initialize", () -> {
            NativeUtils.initialize();
            application();
            verify(QtQml.qmlTypeId(NativeUtils.MODULE, 1, 0, "WindowUtils") >= 0, "qmlTypeId finds no WindowUtils");
            typedCall(newEngine());
        });
        // What a host may have done before initialize(): a type id lookup, and a document that
        // failed to import the module, which its engine keeps failing until its cache is cleared.
        ORDERS.put("lookups_before_initialize", () -> {
            application();
            QUrl file = QUrl.fromLocalFile(new java.io.File(System.getProperty("java.io.tmpdir"), "early.qml").getPath());
            try {
                java.nio.file.Files.writeString(java.nio.file.Path.of(file.toLocalFile()), DOCUMENT);
            } catch (java.io.IOException e) {
                Check.fail("cannot write " + file.toLocalFile() + ": " + e);
            }
            newEngine();
            verify(loadError(file).contains("is not installed"), "the document loaded before initialize()");
            verify(QtQml.qmlTypeId(NativeUtils.MODULE, 1, 0, "WindowUtils") < 0, "qmlTypeId found the module's type");
            NativeUtils.initialize();
            verify(!loadError(file).isEmpty(), "the engine's cache kept no error: the docs say it does");
            engine.clearComponentCache();
            verify(loadError(file).isEmpty(), "the document fails after clearComponentCache(): " + loadError(file));
            verify(QtQml.qmlTypeId(NativeUtils.MODULE, 1, 0, "WindowUtils") >= 0, "qmlTypeId finds no WindowUtils");
            typedCall(engine);
        });
        ORDERS.put("typed_before_initialize", () -> {
            application();
            newEngine();
            try {
                typedCall(engine);
                Check.fail("a typed call before initialize() worked");
            } catch (IllegalStateException e) {
                System.out.println("OrdersTest: " + e.getMessage());
                verify(e.getMessage().contains("NativeUtils.initialize()"), "the error names initialize()");
            }
            NativeUtils.initialize();
            typedCall(engine);
        });
    }

    /** The engine's errors for the document at that URL; empty when it loads. */
    static String loadError(QUrl url) {
        QQmlComponent component = new QQmlComponent(engine, url);
        String errors = component.errorString();
        component.dispose();
        return errors;
    }

    /** The engine loads the document, which shows a capture of its window made from Java. */
    static void works(QQmlApplicationEngine in, String which) {
        QQuickWindow window = Check.load(in, DOCUMENT);
        verify(Integer.valueOf(NativeUtils.MAJOR_VERSION).equals(window.property("major")),
               which + ": the document sees NativeUtilsMeta");
        QUrl capture = WindowUtils.of(in).captureImage(window);
        window.setProperty("source", capture);
        // Image.Loading is 2; Ready 1, Error 3.
        waitFor(() -> !Integer.valueOf(2).equals(window.property("status")), which + ": the capture has loaded");
        verify(Integer.valueOf(1).equals(window.property("status")), which + ": the capture shows: status "
               + window.property("status"));
    }

    public static void main(String[] args) {
        Runnable order = args.length == 1 ? ORDERS.get(args[0]) : null;
        if (order == null)
            Check.fail("usage: OrdersTest " + String.join("|", ORDERS.keySet()));
        order.run();
        works(engine, "the engine");
        QQmlApplicationEngine last = engine;
        works(newEngine(), "a new engine");
        works(last, "the engine again");
        engines.forEach(QQmlApplicationEngine::dispose);
        QGuiApplication.shutdown();
        System.out.println("OrdersTest: " + args[0] + " passed");
    }
}
