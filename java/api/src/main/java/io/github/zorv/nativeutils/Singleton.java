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

/**
 * One of the module's singletons, which every engine of the process shares, called through
 * its meta-object as QML does; the wrapper belongs to one engine and works while it lives.
 */
abstract class Singleton {
    /** Each engine's wrappers, so that {@code of(e) == of(e)}; they hold no engine. */
    private static final Map<QQmlEngine, Engine> engines = new WeakHashMap<>();

    /** An engine's wrappers by class, and whether the engine is gone, as its destroyed signal says. */
    private static final class Engine {
        final Map<Class<?>, Singleton> wrappers = new HashMap<>();
        volatile boolean gone;
    }

    /** The process's instance; native code owns it, so the wrapper never deletes it. */
    final QObject instance;
    /** The wrapper's engine, set as the wrapper is made. */
    private Engine engine;

    Singleton(QObject instance) {
        this.instance = instance;
    }

    /** The engine's wrapper of that class, made on first use from the instance that QML sees. */
    static <T extends Singleton> T of(QQmlEngine engine, Class<T> type, Function<QObject, T> wrap) {
        String call = type.getSimpleName() + ".of";
        Objects.requireNonNull(engine, "engine is null");
        if (engine.isDisposed())
            throw gone(call, "the engine");
        checkThread(engine, call);
        // Before any object of the engine gets its Java class.
        NativeUtils.loadQtQuick();
        synchronized (engines) {
            Engine of = engines.computeIfAbsent(engine, Singleton::watch);
            Singleton wrapper = of.wrappers.get(type);
            if (wrapper == null) {
                // No map call around this: a wrapper may ask for another of the same engine.
                wrapper = wrap.apply(instance(engine, type.getSimpleName()));
                wrapper.engine = of;
                of.wrappers.put(type, wrapper);
            }
            return type.cast(wrapper);
        }
    }

    /** A record of the engine's wrappers, told when the engine goes (dispose() or a C++ owner's delete). */
    private static Engine watch(QQmlEngine engine) {
        Engine of = new Engine();
        engine.destroyed.connect(() -> of.gone = true);
        return of;
    }

    /**
     * The instance, through an import of the module as a document's. The lookup of a name that
     * the module lacks gives null rather than a warning.
     */
    private static QObject instance(QQmlEngine engine, String name) {
        QQmlComponent component = new QQmlComponent(engine);
        try {
            component.setData("import QtQml\nimport " + NativeUtils.MODULE + "\nQtObject { readonly property QtObject instance: "
                + "typeof " + name + " === \"undefined\" ? null : " + name + " }\n", new QUrl());
            QObject holder = component.isError() ? null : component.create();
            if (holder == null)
                throw new IllegalStateException(NativeUtils.MODULE + " is not importable in this engine"
                    + (NativeUtils.isLoaded() ? "" : "; call NativeUtils.initialize() before asking for " + name) + " ("
                    + component.errors().stream().map(QQmlError::description).collect(Collectors.joining("; ")) + ")");
            QObject instance = (QObject) holder.property("instance");
            holder.dispose();
            if (instance == null)
                throw new IllegalStateException(NativeUtils.MODULE + " has no type " + name + " in this process: a "
                    + "QtQml.qmlTypeId lookup of the module before its first import leaves it empty; call "
                    + "NativeUtils.initialize(), which registers its types, before any such lookup");
            return instance;
        } finally {
            component.dispose();
        }
    }

    private static IllegalStateException gone(String call, String whose) {
        return new IllegalStateException(call + ": " + whose + " is gone (disposed or deleted); take the wrapper of an engine"
            + " that lives, from of(engine)");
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

    /** Fails unless the wrapper's engine lives and the caller is on its thread. */
    final void check(String method) {
        String call = getClass().getSimpleName() + "." + method;
        if (engine.gone)
            throw gone(call, "the engine of this " + getClass().getSimpleName());
        checkThread(instance, call);
    }

    /** Checks the engine and the thread and invokes the instance's method of that parameter type. */
    final Object call(String method, Class<?> type, Object argument) {
        check(method);
        return instance.metaObject().method(method, type).invoke(instance, argument);
    }

    /**
     * The singleton itself, for what the typed methods do not cover; it lives on the engine's
     * thread, and every engine of the process shares it.
     *
     * @return the process's instance, owned by native code
     * @throws IllegalStateException when the wrapper's engine is gone
     */
    public final QObject object() {
        if (engine.gone)
            throw gone(getClass().getSimpleName() + ".object", "the engine of this " + getClass().getSimpleName());
        return instance;
    }
}
