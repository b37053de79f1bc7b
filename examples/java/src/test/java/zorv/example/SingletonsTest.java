// SPDX-License-Identifier: MIT
package zorv.example;

import static zorv.example.Check.call;
import static zorv.example.Check.load;
import static zorv.example.Check.shows;
import static zorv.example.Check.singleton;
import static zorv.example.Check.verify;
import static zorv.example.Check.waitFor;

import io.qt.QNativePointer;
import io.qt.QtUtilities;
import io.qt.core.QObject;
import io.qt.core.QSize;
import io.qt.core.QUrl;
import io.qt.gui.QGuiApplication;
import io.qt.qml.QJSEngine;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickWindow;

import java.lang.ref.WeakReference;

/**
 * The module's singletons from Java, under the garbage collector:
 * <pre>  SingletonsTest IMPORT_DIR</pre>
 * the instances come from the engine's singleton lookup and are called through the meta-object;
 * after every Java reference to them is dropped and the collector has run five rounds they are
 * the same native objects and still work, from Java and from QML; a second engine shows a
 * capture of the first and is disposed while the first goes on showing its own; the application
 * shuts down with captures in the store. Exits 0 when all of that holds.
 */
public final class SingletonsTest {
    private SingletonsTest() {}

    static long address(QObject object) {
        return QNativePointer.fromObject(object).pointer();
    }

    /** Five rounds of the collector, each until a throw-away object is gone. */
    static void collectGarbage() {
        for (int round = 0; round < 5; ++round) {
            WeakReference<Object> canary = new WeakReference<>(new Object());
            System.gc();
            waitFor(() -> {
                System.gc();
                return canary.get() == null;
            }, "garbage-collector round " + (round + 1));
        }
    }

    public static void main(String[] args) {
        QGuiApplication.initialize(args);
        QtUtilities.initializePackage("io.qt.quick");
        String importPath = args[0];
        QQmlApplicationEngine first = new QQmlApplicationEngine();
        QQuickWindow window = load(first, importPath, Check.showingDocument("red"));

        QObject windowUtils = singleton(first, "WindowUtils");
        QObject imageBuffer = singleton(first, "ImageBuffer");
        long windowUtilsAddress = address(windowUtils);
        long imageBufferAddress = address(imageBuffer);
        int javaIdentity = System.identityHashCode(windowUtils);
        System.out.println("SingletonsTest: ownership " + QJSEngine.objectOwnership(windowUtils) + " and "
                           + QJSEngine.objectOwnership(imageBuffer));
        QUrl kept = (QUrl) call(windowUtils, "captureImage", QQuickWindow.class, window);
        String id = kept.path().substring(1);
        verify(call(imageBuffer, "size", String.class, id).equals(window.size()), "the capture's recorded size");
        verify(call(imageBuffer, "toUrl", String.class, id).equals(kept), "toUrl gives the capture's URL");
        QUrl removed = (QUrl) call(windowUtils, "captureImage", QQuickWindow.class, window);
        call(imageBuffer, "remove", String.class, removed.path().substring(1));
        verify(!((QSize) call(imageBuffer, "size", String.class, removed.path().substring(1))).isValid(),
               "remove erased the second capture");

        windowUtils = null;
        imageBuffer = null;
        collectGarbage();
        windowUtils = singleton(first, "WindowUtils");
        imageBuffer = singleton(first, "ImageBuffer");
        verify(address(windowUtils) == windowUtilsAddress && address(imageBuffer) == imageBufferAddress,
               "the singletons are other native objects after the collector ran");
        System.out.println("SingletonsTest: after 5 collector rounds the same native objects; the Java wrapper is "
                           + (System.identityHashCode(windowUtils) == javaIdentity ? "the same" : "a new one"));
        verify(call(imageBuffer, "size", String.class, id).equals(window.size()), "ImageBuffer works from Java");
        window.setProperty("source", kept);
        waitFor(() -> shows(window), "the first engine shows the capture");

        // A second engine shows the first capture, and goes while the first shows its own.
        QQmlApplicationEngine second = new QQmlApplicationEngine();
        QQuickWindow other = load(second, importPath, Check.showingDocument("blue"));
        other.setProperty("source", kept);
        waitFor(() -> shows(other), "the second engine shows the first capture");
        second.dispose();
        QUrl later = (QUrl) call(singleton(first, "WindowUtils"), "captureImage", QQuickWindow.class, window);
        window.setProperty("source", later);
        waitFor(() -> shows(window), "the first engine shows a new capture after the second went");
        verify(address(singleton(first, "ImageBuffer")) == imageBufferAddress, "ImageBuffer outlived the second engine");

        // Both captures stay in the store through the shutdown.
        first.dispose();
        QGuiApplication.shutdown();
        System.out.println("SingletonsTest: passed");
    }
}
