// SPDX-License-Identifier: MIT
package zorv.example;

import io.qt.QtUtilities;
import io.qt.core.QSize;
import io.qt.core.QTimer;
import io.qt.core.QUrl;
import io.qt.gui.QGuiApplication;
import io.qt.gui.QPixmap;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickImageProvider;
import io.qt.quick.QQuickWindow;
import io.qt.webview.QtWebView;

import java.io.File;
import java.lang.ref.Reference;
import java.net.URISyntaxException;
import java.util.ArrayList;
import java.util.List;

/**
 * Example host driven through QtJambi, as the module's users drive Qt from Java.
 * <pre>
 *   Host -I DIR                    a rounded window that captures itself and shows the capture
 *   Host -I DIR --snapshot F.png   render, capture through the module, write F.png, exit 0
 * </pre>
 * DIR is the folder that holds the module folder; the engine loads the module's plugin from
 * there, so the JVM links nothing of it.
 */
public final class Host {
    private Host() {}

    public static void main(String[] args) throws URISyntaxException {
        // The order a host that shows Qt WebView needs: WebView, application, engine, import path.
        QtWebView.initialize();
        QGuiApplication.initialize("zorv_native_utils from Java", args);
        // Without it the root window comes back as a plain QWindow.
        QtUtilities.initializePackage("io.qt.quick");
        List<String> importPaths = new ArrayList<>();
        String snapshot = null;
        for (int i = 0; i + 1 < args.length; i += 2) {
            if (args[i].equals("-I"))
                importPaths.add(args[i + 1]);
            else if (args[i].equals("--snapshot"))
                snapshot = args[i + 1];
        }
        QQmlApplicationEngine engine = new QQmlApplicationEngine();
        for (String path : importPaths)
            engine.addImportPath(path);
        int status = run(engine, snapshot);
        // Windows and engine go before the application, so shutdown finds nothing to delete.
        engine.dispose();
        QGuiApplication.shutdown();
        System.exit(status);
    }

    static File document() throws URISyntaxException {
        return new File(new File(Host.class.getProtectionDomain().getCodeSource().getLocation().toURI()), "main.qml");
    }

    private static int run(QQmlApplicationEngine engine, String snapshot) throws URISyntaxException {
        engine.load(QUrl.fromLocalFile(document().getPath()));
        if (engine.rootObjects().isEmpty())
            return 1;
        QQuickWindow window = (QQuickWindow) engine.rootObjects().get(0);
        if (snapshot == null)
            return QGuiApplication.exec();
        String file = snapshot;
        int[] status = {2};
        // The window now shows its first capture; this second one is the snapshot.
        // QtJambi holds a slot's receiver only weakly: this one is kept until the loop has ended.
        Object receiver = new Object() {
            @SuppressWarnings("unused")
            public void shown() {
                QTimer.singleShot(0, () -> {
                    status[0] = writeSnapshot(engine, window, file) ? 0 : 1;
                    QGuiApplication.exit(status[0]);
                });
            }
        };
        window.metaObject().method("captureShown").toSignal(window).connect(receiver, "shown()");
        QTimer.singleShot(20000, () -> QGuiApplication.exit(2));
        QGuiApplication.exec();
        Reference.reachabilityFence(receiver);
        return status[0];
    }

    /** The capture's pixmap, from the engine's image provider as an Image would get it. */
    static QPixmap fetchCapture(QQmlApplicationEngine engine, QUrl url) {
        QQuickImageProvider provider = (QQuickImageProvider) engine.imageProvider(url.host());
        return provider == null ? null : provider.requestPixmap(url.path().substring(1), new QSize(), new QSize());
    }

    private static boolean writeSnapshot(QQmlApplicationEngine engine, QQuickWindow window, String file) {
        QUrl url = new QUrl((String) window.metaObject().method("captureWindow").invoke(window));
        QPixmap capture = fetchCapture(engine, url);
        boolean ok = capture != null && !capture.isNull() && capture.save(file);
        (ok ? System.out : System.err).println("Host: " + (ok ? "wrote " : "could not write ") + file + " from " + url.toString());
        return ok;
    }
}
