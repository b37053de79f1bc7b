// SPDX-License-Identifier: MIT
package zorv.example;

import static zorv.example.Check.load;
import static zorv.example.Check.shows;
import static zorv.example.Check.verify;
import static zorv.example.Check.waitFor;

import io.github.zorv.nativeutils.ImageBuffer;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.core.QCoreApplication;
import io.qt.core.Qt;
import io.qt.core.QPoint;
import io.qt.core.QUrl;
import io.qt.gui.QColor;
import io.qt.gui.QGuiApplication;
import io.qt.gui.QImage;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickWindow;
import io.qt.webview.QtWebView;

import java.io.File;

/**
 * The module beside Qt WebView, as its users' hosts show both:
 * <pre>  WebViewTest PAGE</pre>
 * OpenGL contexts shared, WebView initialised and the module loaded before the application; a WebView showing a local page in a second window;
 * the first window captured through the module, the capture's pixels checked, and the page seen
 * rendered in the second window. Exits 0 when all of that holds.
 */
public final class WebViewTest {
    private WebViewTest() {}

    static final QColor PAGE = new QColor("#3a7bd5");

    public static void main(String[] args) {
        // Without it, Qt 6.4's WebEngine warns that it is initialised from a plugin.
        QCoreApplication.setAttribute(Qt.ApplicationAttribute.AA_ShareOpenGLContexts);
        QtWebView.initialize();
        Check.initialize();
        QGuiApplication.initialize(args);
        QQmlApplicationEngine engine = new QQmlApplicationEngine();
        QQuickWindow window = load(engine, Check.showingDocument("red"));
        File page = new File(args[0]);
        QQmlApplicationEngine web = new QQmlApplicationEngine();
        QQuickWindow browser = load(web,
            "import QtQuick\nimport QtWebView\nWindow { x: 200; width: 200; height: 150; visible: true\n"
            + "  WebView { anchors.fill: parent; url: '" + QUrl.fromLocalFile(page.getPath()).toString() + "' } }\n");

        // Qt 6.4's WebView reports a load with an error string even when it succeeds: the
        // page's own colour tells.
        waitFor(() -> {
            QImage shown = browser.grabWindow();
            return !shown.isNull() && shown.pixelColor(shown.width() / 2, shown.height() / 2).equals(PAGE);
        }, "the page shows in the WebView's window");

        WindowUtils windowUtils = WindowUtils.of(engine);
        QUrl url = windowUtils.captureImage(window);
        QImage capture = ImageBuffer.of(engine).pixmap(ImageBuffer.idOf(url)).toImage();
        verify(capture.pixelColor(10, 10).equals(new QColor("red")), "the capture shows the window's colour: "
               + capture.pixelColor(10, 10).name());
        windowUtils.setRadius(window, 12);
        verify(window.mask().contains(new QPoint(80, 60)) && !window.mask().contains(new QPoint(0, 0)),
               "setRadius rounded the window's mask");
        window.setProperty("source", url);
        waitFor(() -> shows(window), "the window shows its capture");
        System.out.println("WebViewTest: captured beside a WebView that shows " + page.getName());
        web.dispose();
        engine.dispose();
        QGuiApplication.shutdown();
    }
}
