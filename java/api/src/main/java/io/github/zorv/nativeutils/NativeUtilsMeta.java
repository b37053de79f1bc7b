// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.core.QVersionNumber;
import io.qt.qml.QQmlEngine;

/** The singleton {@code NativeUtilsMeta} of an engine: the module's version. */
public final class NativeUtilsMeta extends Singleton {
    private NativeUtilsMeta(QQmlEngine engine) {
        super(engine, "NativeUtilsMeta");
    }

    /**
     * The engine's {@code NativeUtilsMeta}.
     *
     * @param engine an engine of the process, after {@link NativeUtils#initialize()}
     * @return the engine's instance
     * @throws IllegalStateException when the module is not registered
     */
    public static NativeUtilsMeta of(QQmlEngine engine) {
        return new NativeUtilsMeta(engine);
    }

    /**
     * The version of the native part that is loaded.
     *
     * @return major, minor and revision, such as 1.0.3
     */
    public QVersionNumber version() {
        return new QVersionNumber((Integer) instance.property("majorVersion"), (Integer) instance.property("minorVersion"),
                                  (Integer) instance.property("revisionVersion"));
    }
}
