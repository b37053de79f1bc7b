// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.QThreadAffinityException;
import io.qt.core.QObject;
import io.qt.core.QThread;
import io.qt.core.QUrl;
import io.qt.qml.QQmlComponent;
import io.qt.qml.QQmlEngine;
import io.qt.qml.QQmlError;

import java.util.HashMap;
import java.util.Map;
import java.util.Objects;
import java.util.WeakHashMap;
import java.util.function.Function;
import java.util.stream.Collectors;

/** One of the module's singletons of an engine, called through its meta-object as QML does. */
abstract class Singleton {
    /** Each engine's wrappers by class, so that {@code of(e) == of(e)}; they hold no engine. */
    private static final Map<QQmlEngine, Map<Class<?>, Singleton>> wrappers = new WeakHashMap<>();

    /** The engine's instance; native code owns it, so the wrapper never deletes it. */
    final QObject instance;

    Singleton(QObject instance) {
        this.instance = instance;
    }

    /** The engine's wrapper of that class, made on first use from the instance that QML sees. */
    static <T extends Singleton> T of(QQmlEngine engine, Class<T> type, Function<QObject, T> wrap) {
        Objects.requireNonNull(engine, "engine is null");
        // Before any object of the engine gets its Java class.
        NativeUtils.loadQtQuick();
        checkThread(engine, type.getSimpleName() + ".of");
        synchronized (wrappers) {
            Map<Class<?>, Singleton> ofEngine = wrappers.computeIfAbsent(engine, e -> new HashMap<>());
            Singleton wrapper = ofEngine.get(type);
            if (wrapper == null) {
                // No map call around this: a wrapper may ask for another of the same engine.
                wrapper = wrap.apply(instance(engine, type.getSimpleName()));
                ofEngine.put(type, wrapper);
            }
            return type.cast(wrapper);
        }
    }

    /**
     * The engine's instance, through an import of the module as a document's. A type id lookup
     * before the module's first import would leave the module empty for the whole process: the
     * lookup registers the module's name, and imports then take the module as fully registered.
     */
    private static QObject instance(QQmlEngine engine, String name) {
        QQmlComponent component = new QQmlComponent(engine);
        try {
            component.setData("import QtQml\nimport " + NativeUtils.MODULE + "\nQtObject { readonly property QtObject instance: "
                + name + " }\n", new QUrl());
            QObject holder = component.isError() ? null : component.create();
            if (holder == null)
                throw new IllegalStateException(NativeUtils.MODULE + " is not importable in this engine"
                    + (NativeUtils.isLoaded() ? "" : "; call NativeUtils.initialize() before asking for " + name) + " ("
                    + component.errors().stream().map(QQmlError::description).collect(Collectors.joining("; ")) + ")");
            QObject instance = (QObject) holder.property("instance");
            holder.dispose();
            return instance;
        } finally {
            component.dispose();
        }
    }

    /**
     * Fails, as QtJambi's own checks do, unless the caller is on the object's thread; here,
     * since QtJambi's check does nothing unless the host turns it on (QtJambi 6.8).
     */
    static void checkThread(QObject object, String call) {
        QThread expected = object.thread();
        QThread current = QThread.currentThread();
        if (!current.equals(expected))
            throw new QThreadAffinityException(call + " called on thread \"" + Thread.currentThread().getName()
                + "\", not on the engine's thread \"" + name(expected) + "\"", object, expected, current);
    }

    private static String name(QThread thread) {
        Thread java = thread == null ? null : thread.javaThread();
        return java != null ? java.getName() : thread == null ? "none" : thread.objectName();
    }

    /** Checks the thread and invokes the instance's method of that parameter type. */
    final Object call(String method, Class<?> type, Object argument) {
        checkThread(instance, getClass().getSimpleName() + "." + method);
        return instance.metaObject().method(method, type).invoke(instance, argument);
    }

    /**
     * The singleton itself, for what the typed methods do not cover; it lives on the engine's
     * thread.
     *
     * @return the engine's instance, owned by native code
     */
    public final QObject object() {
        return instance;
    }
}
