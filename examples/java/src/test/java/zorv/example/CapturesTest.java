// SPDX-License-Identifier: MIT
package zorv.example;

import static zorv.example.Check.verify;
import static zorv.example.Check.waitFor;

import io.github.zorv.nativeutils.ImageBuffer;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.core.QByteArray;
import io.qt.QtUtilities;
import io.qt.core.QMetaObject;
import io.qt.core.QObject;
import io.qt.core.QUrl;
import io.qt.core.Qt;
import io.qt.gui.QColor;
import io.qt.gui.QGuiApplication;
import io.qt.gui.QImage;
import io.qt.gui.QPixmap;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickWindow;

import java.io.IOException;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.LinkedHashMap;
import java.util.Map;
import java.util.concurrent.atomic.AtomicReference;

/**
 * Captures as an application keeps them, and from a worker thread:
 * <pre>  CapturesTest</pre>
 * 500 captures of an 840 × 480 window (1.6 MB each), each shown by an Image, read and removed
 * once the next one shows, the even ones read through pixmap and disposed, the odd ones written
 * to a PNG through save, leave the process's resident memory within 20 MB of where it was after
 * the first 20; a worker thread captures the window through QMetaObject.invokeMethod with a
 * blocking queued connection, in each way that docs/java.md shows and this QtJambi has, and gets
 * the window's pixels. Exits 0 when all of that holds.
 */
public final class CapturesTest {
    private CapturesTest() {}

    static final int WIDTH = 840, HEIGHT = 480, CAPTURES = 500, SETTLED = 20;
    static final long LIMIT = 20L << 20;
    static final QColor BACKGROUND = new QColor("#2060a0");

    /**
     * A window of that size and colour that shows the capture at its property source, and counts
     * its frames; its Image caches nothing, as docs/java.md advises for captures.
     */
    static final String DOCUMENT = "import QtQuick\nimport zorv_native_utils\n"
        + "Window { id: root; width: " + WIDTH + "; height: " + HEIGHT + "; visible: true; color: '"
        + BACKGROUND.name() + "'\n"
        + "  property url source\n  property int frames: 0\n  onFrameSwapped: frames++\n"
        + "  readonly property bool shown: shot.status === Image.Ready\n"
        + "  Component.onCompleted: ImageBuffer.init()\n"
        + "  Image { id: shot; source: root.source; cache: false; x: 420; width: 210; height: 120 } }\n";

    /**
     * The process's resident memory, in bytes. The test's environment has glibc map every block
     * of a capture's size on its own (glibc.malloc.mmap_threshold), so that what is freed leaves
     * the process and the figure follows the pixels held, not what the allocator keeps; and the
     * JVM compile with C1 alone and collect on its own thread, whose memory grows by 20 MB at
     * once, at random, otherwise.
     */
    static long resident() {
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/status")))
                if (line.startsWith("VmRSS:"))
                    return Long.parseLong(line.replaceAll("[^0-9]", "")) << 10;
        } catch (IOException e) {
            Check.fail("no /proc/self/status: " + e);
        }
        throw new IllegalStateException("no VmRSS in /proc/self/status");
    }

    /** The capture's top left pixel, read from copies that are disposed at once. */
    static QColor corner(ImageBuffer imageBuffer, QUrl capture) {
        QPixmap pixmap = imageBuffer.pixmap(capture);
        try {
            verify(!pixmap.isNull(), "pixmap of " + capture.toString() + " is null");
            QImage image = pixmap.toImage();
            try {
                return image.pixelColor(0, 0);
            } finally {
                image.dispose();
            }
        } finally {
            pixmap.dispose();
        }
    }

    /** Shows each capture in turn, reads it and removes the one before; the memory stays flat. */
    static void memory(WindowUtils windowUtils, ImageBuffer imageBuffer, QQuickWindow window) throws IOException {
        Path png = Files.createTempFile("capture", ".png");
        try {
            QUrl shown = null;
            long settled = 0;
            for (int i = 0; i < CAPTURES; ++i) {
                QUrl capture = windowUtils.captureImage(window);
                int frames = (Integer) window.property("frames");
                window.setProperty("source", capture);
                waitFor(() -> Check.shows(window) && (Integer) window.property("frames") > frames,
                        "capture " + i + " is shown");
                if (i % 2 == 0) {
                    QColor corner = corner(imageBuffer, capture);
                    verify(corner.equals(BACKGROUND), "capture " + i + "'s corner is " + corner.name());
                } else {
                    verify(imageBuffer.save(capture, png.toString()), "capture " + i + " was not written");
                    QImage written = new QImage(png.toString());
                    verify(written.width() == WIDTH && written.pixelColor(0, 0).equals(BACKGROUND),
                           "capture " + i + " was written " + written.width() + " wide, its corner "
                           + written.pixelColor(0, 0).name());
                    written.dispose();
                }
                if (shown != null)
                    imageBuffer.remove(shown);
                shown = capture;
                if (i == SETTLED)
                    settled = resident();
            }
            long grown = resident() - settled;
            System.out.printf("CapturesTest: %d captures shown, read and removed; resident memory grew %.1f MB "
                              + "after the first %d%n", CAPTURES, grown / 1048576.0, SETTLED);
            verify(grown <= LIMIT, "resident memory grew " + (grown >> 20) + " MB over " + CAPTURES + " captures");
        } finally {
            Files.delete(png);
        }
    }

    /** A hand-over of a capture to the window's thread, as docs/java.md shows it. */
    interface HandOver {
        QUrl capture(WindowUtils windowUtils, QQuickWindow window) throws ReflectiveOperationException;
    }

    /**
     * A worker hands the capture to the window's thread and waits for its URL, in each way
     * that this QtJambi has: the meta-object call on every release, the call with a context
     * from QtJambi 6.5 on.
     */
    static void fromWorker(WindowUtils windowUtils, ImageBuffer imageBuffer, QQuickWindow window) throws InterruptedException {
        Map<String, HandOver> ways = new LinkedHashMap<>();
        ways.put("invokeMethod(object, member, BlockingQueuedConnection, window)", (utils, source) ->
            (QUrl) QMetaObject.invokeMethod(utils.object(), "captureImage(QQuickWindow*)",
                                            Qt.ConnectionType.BlockingQueuedConnection, source));
        try {
            Method withContext = QMetaObject.class.getMethod("invokeMethod", QObject.class, QMetaObject.Method0.class,
                                                              Qt.ConnectionType.class);
            ways.put("invokeMethod(context, () -> ..., BlockingQueuedConnection)", (utils, source) ->
                (QUrl) withContext.invoke(null, source, (QMetaObject.Method0<QUrl>) () -> utils.captureImage(source),
                                          Qt.ConnectionType.BlockingQueuedConnection));
        } catch (NoSuchMethodException e) {
            System.out.println("CapturesTest: QtJambi " + QtUtilities.qtjambiVersion() + " has no invokeMethod with a context");
        }
        for (Map.Entry<String, HandOver> way : ways.entrySet()) {
            AtomicReference<Object> result = new AtomicReference<>();
            Thread worker = new Thread(() -> {
                try {
                    result.set(way.getValue().capture(windowUtils, window));
                } catch (RuntimeException | ReflectiveOperationException e) {
                    result.set(e);
                }
            }, "zorv-worker");
            worker.start();
            // The worker waits for this thread's event loop.
            waitFor(() -> !worker.isAlive(), "the worker's capture through " + way.getKey());
            worker.join();
            verify(result.get() instanceof QUrl, way.getKey() + " gave " + result.get());
            QUrl url = (QUrl) result.get();
            verify(corner(imageBuffer, url).equals(BACKGROUND), "the capture through " + way.getKey()
                   + " is not the window's");
            imageBuffer.remove(url);
            System.out.println("CapturesTest: a worker captured through " + way.getKey());
        }
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        QGuiApplication.initialize(args);
        Check.initialize();
        QQmlApplicationEngine engine = new QQmlApplicationEngine();
        engine.loadData(new QByteArray(DOCUMENT), new QUrl("file:///captures.qml"));
        verify(!engine.rootObjects().isEmpty(), "the document did not load");
        QQuickWindow window = (QQuickWindow) engine.rootObjects().get(0);
        waitFor(window::isExposed, "the window is exposed");
        WindowUtils windowUtils = WindowUtils.of(engine);
        ImageBuffer imageBuffer = ImageBuffer.of(engine);
        memory(windowUtils, imageBuffer, window);
        fromWorker(windowUtils, imageBuffer, window);
        engine.dispose();
        QGuiApplication.shutdown();
        System.out.println("CapturesTest: passed");
    }
}
