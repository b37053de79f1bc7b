// SPDX-License-Identifier: MIT
package zorv.example;

import io.github.zorv.nativeutils.ImageBuffer;
import io.github.zorv.nativeutils.NativeUtils;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.core.QCoreApplication;
import io.qt.core.QObject;
import io.qt.core.QPointF;
import io.qt.core.QTimer;
import io.qt.core.QUrl;
import io.qt.core.Qt;
import io.qt.gui.QColor;
import io.qt.gui.QGuiApplication;
import io.qt.gui.QImage;
import io.qt.gui.QPixmap;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickWindow;
import io.qt.webview.QtWebView;

import java.io.File;
import java.lang.ref.Reference;
import java.net.URISyntaxException;
import java.util.Map;

/**
 * Example host driven through QtJambi, as the module's users drive Qt from Java, with the module
 * from its Maven artifacts: no import path.
 * <pre>
 *   Host                    a rounded window that captures itself and shows the capture, beside a
 *                           WebView that shows a local page
 *   Host --snapshot F.png   render, wait for the page, capture through the module, write F.png, exit 0
 * </pre>
 */
public final class Host {
    private Host() {}

    static final String USAGE = "usage: Host [--snapshot FILE.png]";
    /** The background of the page beside the captures (page.html). */
    static final QColor PAGE = new QColor("#3a7bd5");

    public static void main(String[] args) throws URISyntaxException {
        String snapshot = null;
        if (args.length == 2 && args[0].equals("--snapshot"))
            snapshot = args[1];
        else if (args.length != 0) {
            System.err.println(USAGE);
            System.exit(2);
        }
        // The order a host that shows Qt WebView needs: contexts shared (which WebEngine asks
        // for, or warns), WebView, the module, application, engine.
        QCoreApplication.setAttribute(Qt.ApplicationAttribute.AA_ShareOpenGLContexts);
        QtWebView.initialize();
        NativeUtils.initialize();
        QGuiApplication.initialize("zorv_native_utils from Java", new String[0]);
        QQmlApplicationEngine engine = new QQmlApplicationEngine();
        int status = run(engine, snapshot);
        // Windows and engine go before the application, so shutdown finds nothing to delete.
        engine.dispose();
        QGuiApplication.shutdown();
        System.exit(status);
    }

    /**
     * A document or page of the host: a file beside its classes when run from a build, else
     * (a shipped jar) the class path's, which QtJambi serves as qrc:.
     */
    static QUrl resource(String name) throws URISyntaxException {
        File classes = new File(Host.class.getProtectionDomain().getCodeSource().getLocation().toURI());
        return classes.isDirectory() ? QUrl.fromLocalFile(new File(classes, name).getPath()) : new QUrl("qrc:/" + name);
    }

    private static int run(QQmlApplicationEngine engine, String snapshot) throws URISyntaxException {
        engine.setInitialProperties(Map.of("beside", resource("Beside.qml")));
        engine.load(resource("main.qml"));
        if (engine.rootObjects().isEmpty())
            return 1;
        QQuickWindow window = (QQuickWindow) engine.rootObjects().get(0);
        if (snapshot == null)
            return QGuiApplication.exec();
        String file = snapshot;
        int[] status = {2};
        // The window now shows its first capture; the snapshot is a later one that shows the
        // page's pixels. QtJambi holds a slot's receiver only weakly: this one is kept until the
        // loop has ended.
        Object receiver = new Object() {
            @SuppressWarnings("unused")
            public void shown() {
                snapshotOnceRendered(engine, window, file, status);
            }
        };
        window.metaObject().method("captureShown").toSignal(window).connect(receiver, "shown()");
        QTimer.singleShot(20000, () -> {
            System.err.println("Host: the page did not render within 20 s");
            QGuiApplication.exit(2);
        });
        QGuiApplication.exec();
        Reference.reachabilityFence(receiver);
        return status[0];
    }

    /**
     * Captures the window until the capture shows the page, then writes it and ends the loop.
     * None of these captures is shown: each goes from the store once read, and each copy of its
     * pixels at once (docs/java.md, Captures and memory).
     */
    private static void snapshotOnceRendered(QQmlApplicationEngine engine, QQuickWindow window, String file,
                                             int[] status) {
        QTimer.singleShot(50, () -> {
            ImageBuffer imageBuffer = ImageBuffer.of(engine);
            QUrl url = WindowUtils.of(engine).captureImage(window);
            try {
                if (imageBuffer.size(url).isEmpty()) {
                    System.err.println("Host: no capture at " + url.toString());
                    QGuiApplication.exit(status[0] = 1);
                    return;
                }
                if (!showsPage(imageBuffer, url, window)) {
                    snapshotOnceRendered(engine, window, file, status);
                    return;
                }
                boolean ok = imageBuffer.save(url, file);
                (ok ? System.out : System.err).println("Host: " + (ok ? "wrote " : "could not write ") + file + " from "
                                                       + url.toString() + ", beside the page");
                QGuiApplication.exit(status[0] = ok ? 0 : 1);
            } finally {
                imageBuffer.remove(url);
            }
        });
    }

    /** Whether the capture has the page's pixels where the document beside the captures shows it. */
    private static boolean showsPage(ImageBuffer imageBuffer, QUrl url, QQuickWindow window) {
        QPointF centre = (QPointF) ((QObject) window.property("besideItem")).property("pageCentre");
        QPixmap capture = imageBuffer.pixmap(url);
        QImage image = capture.toImage();
        try {
            double ratio = capture.devicePixelRatio();
            return image.pixelColor((int) (centre.x() * ratio), (int) (centre.y() * ratio)).equals(PAGE);
        } finally {
            image.dispose();
            capture.dispose();
        }
    }
}
