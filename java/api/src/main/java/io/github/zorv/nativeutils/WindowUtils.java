// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.core.QUrl;
import io.qt.qml.QQmlEngine;
import io.qt.quick.QQuickWindow;

/** The singleton {@code WindowUtils} of an engine: window capture and rounded windows. */
public final class WindowUtils extends Singleton {
    private WindowUtils(QQmlEngine engine) {
        super(engine, "WindowUtils");
    }

    /**
     * The engine's {@code WindowUtils}.
     *
     * @param engine an engine of the process, after {@link NativeUtils#initialize()}
     * @return the engine's instance
     * @throws IllegalStateException when the module is not registered
     */
    public static WindowUtils of(QQmlEngine engine) {
        return new WindowUtils(engine);
    }

    /**
     * Captures the window into the {@link ImageBuffer} store.
     *
     * @param source the window, or null
     * @return the capture's {@code image://native_utils_image/} URL; empty for null
     */
    public QUrl captureImage(QQuickWindow source) {
        return (QUrl) call("captureImage", QQuickWindow.class, source);
    }

    /**
     * Sets the window's mask to a rectangle of its current size with rounded corners; call again
     * after a resize.
     *
     * @param window the window, or null for nothing
     * @param radius the corners' radius in the window's coordinates, truncated toward zero
     */
    public void setRadius(QQuickWindow window, double radius) {
        instance.metaObject().method("setRadius", QQuickWindow.class, double.class).invoke(instance, window, radius);
    }
}
