// SPDX-License-Identifier: MIT
package zorv.example;

import static zorv.example.Check.verify;

import io.github.zorv.nativeutils.ImageBuffer;
import io.github.zorv.nativeutils.NativeUtilsMeta;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.QThreadAffinityException;
import io.qt.core.QByteArray;
import io.qt.core.QCoreApplication;
import io.qt.core.QSize;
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
 * of() gives the same object each time and names a null engine; idOf gives the identifier of
 * each of the store's URLs, whatever its characters, and rejects every other URL; pixmap gives
 * a capture's pixels; size, pixmap and remove take an entry's identifier, URL text or URL, and
 * null as no entry; a disposed window is none; of() and every wrapper of a disposed engine fail
 * alike, saying so; every typed call from a worker thread fails at once with QtJambi's
 * QThreadAffinityException naming the thread, and does nothing. Exits 0 when all of that holds.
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

    /** Identifiers of every kind of character, which the store's URLs carry escaped. */
    static final String[] IDS = {"made-by_hand.1~", "a b", "100%", "a%20b", "%41", "tab\tx", "back\\slash", "\u00e9t\u00e9",
                                 "a?b#c", "a/b", ""};

    /** The URL of an entry as the store gives it: every '%' of the identifier escaped, then parsed tolerantly. */
    static QUrl storeUrl(String id) {
        return new QUrl("image://native_utils_image/" + id.replace("%", "%25"), QUrl.ParsingMode.TolerantMode);
    }

    /** The URL, and the identifier that idOf gives for it, or null where it must throw. */
    static void identifiers(WindowUtils windowUtils, ImageBuffer imageBuffer, QQuickWindow window) {
        QUrl capture = windowUtils.captureImage(window);
        String captureId = capture.path().substring(1);
        Map<String, Object[]> rows = new LinkedHashMap<>();
        rows.put("a capture", new Object[] {capture, captureId});
        rows.put("toUrl", new Object[] {imageBuffer.toUrl("made-by_hand.1~"), "made-by_hand.1~"});
        for (String id : IDS)
            rows.put("the store's URL of \"" + id + "\"", new Object[] {storeUrl(id), id});
        rows.put("the empty URL of no window", new Object[] {windowUtils.captureImage(null), null});
        rows.put("null", new Object[] {null, null});
        rows.put("another scheme", new Object[] {new QUrl("http://native_utils_image/" + captureId), null});
        rows.put("another provider", new Object[] {new QUrl("image://other/" + captureId), null});
        rows.put("no path", new Object[] {new QUrl("image://native_utils_image"), null});
        rows.forEach((row, values) -> {
            try {
                String id = ImageBuffer.idOf((QUrl) values[0]);
                verify(id.equals(values[1]), "idOf of " + row + ": \"" + id + "\"");
            } catch (IllegalArgumentException e) {
                verify(values[1] == null, "idOf of " + row + " threw " + e.getMessage());
            }
        });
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

    /** An entry's names, each of which size, pixmap and remove take alike, by the capture's URL. */
    static final Map<String, Function<QUrl, Object>> NAMES = new LinkedHashMap<>();
    static {
        NAMES.put("the bare identifier", ImageBuffer::idOf);
        NAMES.put("the URL text", QUrl::toString);
        NAMES.put("the URL text, its scheme and host in upper case", url -> "IMAGE://NATIVE_UTILS_IMAGE/" + ImageBuffer.idOf(url));
        NAMES.put("the URL", url -> url);
    }

    static QSize size(ImageBuffer buffer, Object name) {
        return name instanceof QUrl ? buffer.size((QUrl) name) : buffer.size((String) name);
    }

    static QPixmap pixmap(ImageBuffer buffer, Object name) {
        return name instanceof QUrl ? buffer.pixmap((QUrl) name) : buffer.pixmap((String) name);
    }

    static void remove(ImageBuffer buffer, Object name) {
        if (name instanceof QUrl)
            buffer.remove((QUrl) name);
        else
            buffer.remove((String) name);
    }

    /** size, pixmap and remove find an entry by each of its names, and take null as no entry, without a throw. */
    static void storeCalls(WindowUtils windowUtils, ImageBuffer imageBuffer, QQuickWindow window) {
        NAMES.forEach((what, name) -> {
            QUrl capture = windowUtils.captureImage(window);
            Object of = name.apply(capture);
            verify(size(imageBuffer, of).equals(window.size()), "size of " + what + ": " + size(imageBuffer, of));
            verify(!pixmap(imageBuffer, of).isNull(), "pixmap of " + what + " is null");
            remove(imageBuffer, of);
            verify(!imageBuffer.size(capture).isValid() && imageBuffer.pixmap(capture).isNull(), "remove of " + what
                   + " left the entry");
        });
        String kept = ImageBuffer.idOf(windowUtils.captureImage(window));
        Map<String, Runnable> nulls = new LinkedHashMap<>();
        nulls.put("size((String) null)", () -> verify(!imageBuffer.size((String) null).isValid(), "an entry"));
        nulls.put("size((QUrl) null)", () -> verify(!imageBuffer.size((QUrl) null).isValid(), "an entry"));
        nulls.put("pixmap((String) null)", () -> verify(imageBuffer.pixmap((String) null).isNull(), "a pixmap"));
        nulls.put("pixmap((QUrl) null)", () -> verify(imageBuffer.pixmap((QUrl) null).isNull(), "a pixmap"));
        nulls.put("remove((String) null)", () -> imageBuffer.remove((String) null));
        nulls.put("remove((QUrl) null)", () -> imageBuffer.remove((QUrl) null));
        nulls.put("toUrl(null)", () -> verify(imageBuffer.toUrl(null).toString().equals("image://native_utils_image/"),
                                              "the URL of the empty identifier"));
        nulls.forEach((call, run) -> {
            try {
                run.run();
            } catch (RuntimeException e) {
                Check.fail(call + " threw " + e);
            }
        });
        verify(imageBuffer.size(kept).isValid(), "a call with null erased another entry");
    }

    /** A window that QtJambi has disposed of is no window: the empty URL, no mask, no throw. */
    static void disposedWindow(QQmlApplicationEngine engine, WindowUtils windowUtils) {
        engine.loadData(new QByteArray(Check.showingDocument("blue")), new QUrl("file:///gone.qml"));
        QQuickWindow gone = (QQuickWindow) engine.rootObjects().get(engine.rootObjects().size() - 1);
        gone.dispose();
        try {
            verify(windowUtils.captureImage(gone).isEmpty(), "captureImage of a disposed window gave a URL");
            windowUtils.setRadius(gone, 10);
        } catch (RuntimeException e) {
            Check.fail("a call with a disposed window threw " + e);
        }
    }

    /**
     * A disposed engine: of() and every wrapper of it fail alike, naming the engine as gone,
     * while the wrappers of another engine go on working.
     */
    static void disposedEngine(WindowUtils windowUtils, ImageBuffer imageBuffer, QQuickWindow window) {
        QQmlApplicationEngine second = new QQmlApplicationEngine();
        WindowUtils secondWindows = WindowUtils.of(second);
        ImageBuffer secondBuffer = ImageBuffer.of(second);
        NativeUtilsMeta secondMeta = NativeUtilsMeta.of(second);
        String kept = ImageBuffer.idOf(windowUtils.captureImage(window));
        second.dispose();
        Map<String, Runnable> calls = new LinkedHashMap<>();
        FACTORIES.forEach((name, of) -> calls.put(name + ".of", () -> of.apply(second)));
        calls.put("WindowUtils.captureImage", () -> secondWindows.captureImage(window));
        calls.put("WindowUtils.setRadius", () -> secondWindows.setRadius(window, 20));
        calls.put("WindowUtils.object", secondWindows::object);
        calls.put("ImageBuffer.toUrl", () -> secondBuffer.toUrl(kept));
        calls.put("ImageBuffer.size", () -> secondBuffer.size(kept));
        calls.put("ImageBuffer.pixmap", () -> secondBuffer.pixmap(kept));
        calls.put("ImageBuffer.remove", () -> secondBuffer.remove(kept));
        calls.put("NativeUtilsMeta.version", secondMeta::version);
        Map<String, String> failures = new LinkedHashMap<>();
        calls.forEach((call, run) -> {
            try {
                run.run();
                failures.put(call, "returned");
            } catch (IllegalStateException e) {
                if (!e.getMessage().startsWith(call + ": ") || !e.getMessage().contains("is gone"))
                    failures.put(call, "says " + e.getMessage());
            } catch (RuntimeException e) {
                failures.put(call, "threw " + e);
            }
        });
        verify(failures.isEmpty(), "calls on a disposed engine: " + failures);
        verify(imageBuffer.size(kept).isValid() && windowUtils.captureImage(window).isValid(),
               "the first engine's wrappers stopped, or a call on the disposed engine erased an entry");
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
        storeCalls(windowUtils, imageBuffer, window);
        disposedWindow(engine, windowUtils);
        disposedEngine(windowUtils, imageBuffer, window);
        threads(engine, windowUtils, imageBuffer, window);
        engine.dispose();
        QGuiApplication.shutdown();
        System.out.println("ApiTest: passed");
    }
}
