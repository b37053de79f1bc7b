// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.core.QObject;
import io.qt.qml.QQmlEngine;
import io.qt.qml.QtQml;

/** One of the module's singletons of an engine, called through its meta-object as QML does. */
abstract class Singleton {
    /** The engine's instance; native code owns it, so the wrapper never deletes it. */
    final QObject instance;

    Singleton(QQmlEngine engine, String name) {
        // Qt 6.4's engine finds a singleton by its type id only.
        int typeId = QtQml.qmlTypeId(NativeUtils.MODULE, NativeUtils.MAJOR_VERSION, NativeUtils.MINOR_VERSION, name);
        if (typeId < 0)
            throw new IllegalStateException(NativeUtils.MODULE + " is not registered: call NativeUtils.initialize()");
        instance = engine.singletonInstance(QObject.class, typeId);
        if (instance == null)
            throw new IllegalStateException("the engine has no " + name);
    }

    final Object call(String method, Class<?> type, Object argument) {
        return instance.metaObject().method(method, type).invoke(instance, argument);
    }

    /**
     * The singleton itself, for what the typed methods do not cover.
     *
     * @return the engine's instance, owned by native code
     */
    public final QObject object() {
        return instance;
    }
}
