// SPDX-License-Identifier: MIT
package zorv.example;

import static zorv.example.Check.load;
import static zorv.example.Check.shows;
import static zorv.example.Check.verify;
import static zorv.example.Check.waitFor;

import io.github.zorv.nativeutils.ImageBuffer;
import io.github.zorv.nativeutils.NativeUtils;
import io.github.zorv.nativeutils.NativeUtilsMeta;
import io.github.zorv.nativeutils.WindowUtils;
import io.qt.QNativePointer;
import io.qt.core.QObject;
import io.qt.core.QUrl;
import io.qt.gui.QGuiApplication;
import io.qt.qml.QJSEngine;
import io.qt.qml.QQmlApplicationEngine;
import io.qt.quick.QQuickWindow;

import java.lang.ref.WeakReference;

/**
 * The module's singletons from Java through its Java API, under the garbage collector:
 * <pre>  SingletonsTest</pre>
 * the module's native part is loaded after the application, and again once an engine exists;
 * its version is the Java jar's; the instances come from the engine's singleton lookup;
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

    /** The version with its last number raised: the release that a snapshot after it leads to. */
    static String nextUp(String version) {
        int dot = version.lastIndexOf('.') + 1;
        return version.substring(0, dot) + (Integer.parseInt(version.substring(dot)) + 1);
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
        Check.initialize();
        QQmlApplicationEngine first = new QQmlApplicationEngine();
        QQuickWindow window = load(first, Check.showingDocument("red"));
        NativeUtils.initialize();

        // The jar's manifest says it on the class path; on the module path, the module's name does,
        // which is the artifact's version: a snapshot's names the release it leads to
        // (-snapshot...), the module's own before that release, the next one up after it.
        String version = NativeUtils.class.getPackage().getImplementationVersion();
        String native_ = NativeUtilsMeta.of(first).version().toString();
        if (version == null && NativeUtils.class.getModule().isNamed()) {
            String raw = NativeUtils.class.getModule().getDescriptor().rawVersion().orElse("");
            String leadsTo = raw.replaceFirst("-snapshot\\..*", "");
            version = !leadsTo.equals(raw) && leadsTo.equals(nextUp(native_)) ? native_ : leadsTo;
        }
        verify(native_.equals(version), "the native part's version " + native_ + " is the Java jar's " + version);
        WindowUtils windowUtils = WindowUtils.of(first);
        ImageBuffer imageBuffer = ImageBuffer.of(first);
        long windowUtilsAddress = address(windowUtils.object());
        long imageBufferAddress = address(imageBuffer.object());
        int javaIdentity = System.identityHashCode(windowUtils.object());
        System.out.println("SingletonsTest: ownership " + QJSEngine.objectOwnership(windowUtils.object()) + " and "
                           + QJSEngine.objectOwnership(imageBuffer.object()));
        QUrl kept = windowUtils.captureImage(window);
        String id = ImageBuffer.idOf(kept);
        verify(imageBuffer.size(id).equals(window.size()), "the capture's recorded size");
        verify(imageBuffer.toUrl(id).equals(kept), "toUrl gives the capture's URL");
        String removed = ImageBuffer.idOf(windowUtils.captureImage(window));
        imageBuffer.remove(removed);
        verify(!imageBuffer.size(removed).isValid(), "remove erased the second capture");

        windowUtils = null;
        imageBuffer = null;
        collectGarbage();
        windowUtils = WindowUtils.of(first);
        imageBuffer = ImageBuffer.of(first);
        verify(address(windowUtils.object()) == windowUtilsAddress && address(imageBuffer.object()) == imageBufferAddress,
               "the singletons are other native objects after the collector ran");
        System.out.println("SingletonsTest: after 5 collector rounds the same native objects; the Java wrapper is "
                           + (System.identityHashCode(windowUtils.object()) == javaIdentity ? "the same" : "a new one"));
        verify(imageBuffer.size(id).equals(window.size()), "ImageBuffer works from Java");
        window.setProperty("source", kept);
        waitFor(() -> shows(window), "the first engine shows the capture");

        // A second engine shows the first capture, and goes while the first shows its own.
        QQmlApplicationEngine second = new QQmlApplicationEngine();
        QQuickWindow other = load(second, Check.showingDocument("blue"));
        other.setProperty("source", kept);
        waitFor(() -> shows(other), "the second engine shows the first capture");
        second.dispose();
        QUrl later = WindowUtils.of(first).captureImage(window);
        window.setProperty("source", later);
        waitFor(() -> shows(window), "the first engine shows a new capture after the second went");
        verify(address(ImageBuffer.of(first).object()) == imageBufferAddress, "ImageBuffer outlived the second engine");

        // Both captures stay in the store through the shutdown.
        first.dispose();
        QGuiApplication.shutdown();
        System.out.println("SingletonsTest: passed");
    }
}
