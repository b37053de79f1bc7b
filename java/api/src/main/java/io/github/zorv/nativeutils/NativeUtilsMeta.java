// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.core.QObject;
import io.qt.core.QVersionNumber;
import io.qt.qml.QQmlEngine;

/**
 * The singleton {@code NativeUtilsMeta}, which every engine of the process shares: the module's
 * version. Called on the engine's thread: elsewhere it throws
 * {@link io.qt.QThreadAffinityException}, which names the thread. Once the wrapper's engine is
 * gone it throws {@link IllegalStateException}.
 */
public final class NativeUtilsMeta extends Singleton {
    private NativeUtilsMeta(QObject instance) {
        super(instance);
    }

    /**
     * The engine's {@code NativeUtilsMeta}, the same object at each call. Works before, after or
     * without any document of the engine.
     *
     * @param engine an engine of the process, after {@link NativeUtils#initialize()}
     * @return the engine's wrapper of the process's instance
     * @throws NullPointerException when the engine is null
     * @throws IllegalStateException when the engine is gone or cannot import the module
     * @throws io.qt.QThreadAffinityException when called off the engine's thread
     */
    public static NativeUtilsMeta of(QQmlEngine engine) {
        return Singleton.of(engine, NativeUtilsMeta.class, NativeUtilsMeta::new);
    }

    /**
     * The version of the native part that is loaded.
     *
     * @return major, minor and revision, such as 1.0.3
     */
    public QVersionNumber version() {
        check("version");
        return new QVersionNumber((Integer) instance.property("majorVersion"), (Integer) instance.property("minorVersion"),
                                  (Integer) instance.property("revisionVersion"));
    }
}
