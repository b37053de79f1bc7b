// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.core.QObject;
import io.qt.core.QUrl;
import io.qt.qml.QQmlEngine;
import io.qt.quick.QQuickWindow;

/**
 * The singleton {@code WindowUtils}, which every engine of the process shares: window capture
 * and rounded windows. Its methods are called on the engine's thread: elsewhere they throw
 * {@link io.qt.QThreadAffinityException}, which names the thread, and do nothing. Once the
 * wrapper's engine is gone they throw {@link IllegalStateException}.
 * <p>
 * QtJambi gives a document's {@code Window} as a {@link QQuickWindow} once its Qt Quick binding
 * is loaded, which {@link NativeUtils#initialize()} and every {@code of} do; one that it wrapped
 * before comes as a plain {@code QWindow}: then take
 * {@code QMetaObject.cast(QQuickWindow.class, window)}, which QtJambi gives in its place from then
 * on (that {@code QWindow} object is then disposed).
 */
public final class WindowUtils extends Singleton {
    private WindowUtils(QObject instance) {
        super(instance);
    }

    /**
     * The engine's {@code WindowUtils}, the same object at each call. Works before, after or
     * without any document of the engine. The engine then resolves the URLs of captures, as
     * {@link ImageBuffer#of(QQmlEngine)} makes it; another engine does once {@code ImageBuffer}
     * has been used in it.
     *
     * @param engine an engine of the process, after {@link NativeUtils#initialize()}
     * @return the engine's wrapper of the process's instance
     * @throws NullPointerException when the engine is null
     * @throws IllegalStateException when the engine is gone or cannot import the module
     * @throws io.qt.QThreadAffinityException when called off the engine's thread
     */
    public static WindowUtils of(QQmlEngine engine) {
        return Singleton.of(engine, WindowUtils.class, instance -> {
            ImageBuffer.of(engine);
            return new WindowUtils(instance);
        });
    }

    /**
     * Captures the window into the {@link ImageBuffer} store, under a new identifier. Where the
     * grab gives no render of the window as it is (one of no area, for one), the URL is that of
     * a failed grab: an entry with a null pixmap, recorded 0 × 0.
     *
     * @param source the window; null, or one that QtJambi has disposed of, for none
     * @return the capture's {@code image://native_utils_image/} URL; empty for no window
     */
    public QUrl captureImage(QQuickWindow source) {
        return (QUrl) call("captureImage", QQuickWindow.class, live(source));
    }

    /**
     * Sets the window's mask to a rectangle of its current size with rounded corners; call again
     * after a resize. Up to half the shorter side that is a rounded rectangle; past it the mask
     * is what the four corners' circles cover of the window, and from about W + H + √(2WH)
     * none of it: the window is hidden. A radius of 0 or less gives the whole window.
     *
     * @param window the window; null, or one that QtJambi has disposed of, for nothing
     * @param radius the corners' radius in the window's coordinates, truncated toward zero; NaN
     *        and infinities change nothing
     */
    public void setRadius(QQuickWindow window, double radius) {
        check("setRadius");
        instance.metaObject().method("setRadius", QQuickWindow.class, double.class).invoke(instance, live(window), radius);
    }

    /** The window, or null for one whose native object is gone, as the module takes it. */
    private static QQuickWindow live(QQuickWindow window) {
        return window == null || window.isDisposed() ? null : window;
    }
}
