// SPDX-License-Identifier: MIT
package zorv.example;

import static zorv.example.Check.verify;

import io.github.zorv.nativeutils.ImageBuffer;
import io.github.zorv.nativeutils.NativeUtilsMeta;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.QThreadAffinityException;
import io.qt.core.QCoreApplication;
import io.qt.core.QUrl;
import io.qt.gui.QColor;
import io.qt.gui.QGuiApplication;
import io.qt.gui.QImage;
import io.qt.gui.QPixmap;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.qml.QQmlEngine;
import io.qt.quick.QQuickWindow;

import java.util.LinkedHashMap;
import java.util.Map;
import java.util.function.Function;

/**
 * The typed API's edges:
 * <pre>  ApiTest</pre>
 * of() gives the same object each time and names a null engine; idOf takes the store's URLs
 * and rejects every other; pixmap gives a capture's pixels; every typed call from a worker
 * thread fails at once with QtJambi's QThreadAffinityException naming the thread, and does
 * nothing. Exits 0 when all of that holds.
 */
public final class ApiTest {
    private ApiTest() {}

    static final Map<String, Function<QQmlEngine, Object>> FACTORIES = new LinkedHashMap<>();
    static {
        FACTORIES.put("WindowUtils", WindowUtils::of);
        FACTORIES.put("ImageBuffer", ImageBuffer::of);
        FACTORIES.put("NativeUtilsMeta", NativeUtilsMeta::of);
    }

    static void factories(QQmlEngine engine) {
        FACTORIES.forEach((name, of) -> {
            verify(of.apply(engine) == of.apply(engine), name + ".of gives the same object each time");
            try {
                of.apply(null);
                Check.fail(name + ".of(null) returned");
            } catch (NullPointerException e) {
                verify(String.valueOf(e.getMessage()).contains("engine"), name + ".of(null) names the engine: "
                       + e.getMessage());
            }
        });
    }

    /** The URL, and the identifier that idOf gives for it, or null where it must throw. */
    static void identifiers(WindowUtils windowUtils, ImageBuffer imageBuffer, QQuickWindow window) {
        QUrl capture = windowUtils.captureImage(window);
        String captureId = capture.path().substring(1);
        Map<String, Object[]> rows = new LinkedHashMap<>();
        rows.put("a capture", new Object[] {capture, captureId});
        rows.put("toUrl", new Object[] {imageBuffer.toUrl("made-by_hand.1~"), "made-by_hand.1~"});
        rows.put("the empty URL of no window", new Object[] {windowUtils.captureImage(null), null});
        rows.put("another scheme", new Object[] {new QUrl("http://native_utils_image/" + captureId), null});
        rows.put("another provider", new Object[] {new QUrl("image://other/" + captureId), null});
        rows.put("no path", new Object[] {new QUrl("image://native_utils_image"), null});
        rows.forEach((row, values) -> {
            try {
                String id = ImageBuffer.idOf((QUrl) values[0]);
                verify(id.equals(values[1]), "idOf of " + row + ": " + id);
            } catch (IllegalArgumentException e) {
                verify(values[1] == null, "idOf of " + row + " threw " + e.getMessage());
            }
        });
        try {
            ImageBuffer.idOf(null);
            Check.fail("idOf(null) returned");
        } catch (NullPointerException e) {
            verify(e.getMessage() != null, "idOf(null) says what is null");
        }
    }

    static void pixmaps(WindowUtils windowUtils, ImageBuffer imageBuffer, QQuickWindow window) {
        String id = ImageBuffer.idOf(windowUtils.captureImage(window));
        QPixmap pixmap = imageBuffer.pixmap(id);
        QImage image = pixmap.toImage();
        verify(!pixmap.isNull() && pixmap.size().equals(window.size().times(pixmap.devicePixelRatio()))
               && image.pixelColor(10, 10).equals(new QColor("red")), "pixmap gives the capture's pixels");
        imageBuffer.remove(id);
        verify(imageBuffer.pixmap(id).isNull(), "pixmap of a removed entry is null");
    }

    /** Each typed call from a worker fails at once, naming the call and the thread. */
    static void threads(QQmlEngine engine, WindowUtils windowUtils, ImageBuffer imageBuffer, QQuickWindow window) {
        String kept = ImageBuffer.idOf(windowUtils.captureImage(window));
        Map<String, Runnable> calls = new LinkedHashMap<>();
        FACTORIES.forEach((name, of) -> calls.put(name + ".of", () -> of.apply(engine)));
        calls.put("WindowUtils.captureImage", () -> windowUtils.captureImage(window));
        calls.put("WindowUtils.setRadius", () -> windowUtils.setRadius(window, 20));
        calls.put("ImageBuffer.toUrl", () -> imageBuffer.toUrl(kept));
        calls.put("ImageBuffer.size", () -> imageBuffer.size(kept));
        calls.put("ImageBuffer.pixmap", () -> imageBuffer.pixmap(kept));
        calls.put("ImageBuffer.remove", () -> imageBuffer.remove(kept));
        NativeUtilsMeta meta = NativeUtilsMeta.of(engine);
        calls.put("NativeUtilsMeta.version", meta::version);
        String thread = "zorv-worker";
        Map<String, String> failures = new LinkedHashMap<>();
        Thread worker = new Thread(() -> calls.forEach((call, run) -> {
            try {
                run.run();
                failures.put(call, "returned");
            } catch (QThreadAffinityException e) {
                if (!e.getMessage().contains(call) || !e.getMessage().contains('"' + thread + '"'))
                    failures.put(call, "says " + e.getMessage());
            } catch (RuntimeException e) {
                failures.put(call, "threw " + e);
            }
        }), thread);
        worker.start();
        try {
            worker.join();
        } catch (InterruptedException e) {
            Check.fail("interrupted");
        }
        verify(failures.isEmpty(), "calls from a worker thread: " + failures);
        // Nothing was queued to run later on the engine's thread.
        QCoreApplication.processEvents();
        verify(window.mask().isEmpty(), "setRadius from a worker changed the mask");
        verify(imageBuffer.size(kept).isValid(), "remove from a worker erased the entry");
    }

    public static void main(String[] args) {
        QGuiApplication.initialize(args);
        Check.initialize();
        QQmlApplicationEngine engine = new QQmlApplicationEngine();
        QQuickWindow window = Check.load(engine, Check.showingDocument("red"));
        WindowUtils windowUtils = WindowUtils.of(engine);
        ImageBuffer imageBuffer = ImageBuffer.of(engine);
        factories(engine);
        identifiers(windowUtils, imageBuffer, window);
        pixmaps(windowUtils, imageBuffer, window);
        threads(engine, windowUtils, imageBuffer, window);
        engine.dispose();
        QGuiApplication.shutdown();
        System.out.println("ApiTest: passed");
    }
}
