// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.core.QMetaObject;
import io.qt.core.QObject;
import io.qt.core.QSize;
import io.qt.core.QUrl;
import io.qt.gui.QPixmap;
import io.qt.qml.QQmlEngine;
import io.qt.quick.QQuickImageProvider;

import java.util.Objects;

/**
 * The singleton {@code ImageBuffer} of an engine: the in-memory store of captures, which every
 * engine shares. An engine resolves the store's {@code image://native_utils_image/} URLs once
 * {@code ImageBuffer} has been used in it: from Java by {@link #of(QQmlEngine)} (which
 * {@link WindowUtils#of(QQmlEngine)} calls), or by a document that names {@code ImageBuffer},
 * such as with {@code Component.onCompleted: ImageBuffer.init()}.
 * <p>
 * Its methods, but {@link #idOf(QUrl)}, are called on the engine's thread: elsewhere they throw
 * {@link io.qt.QThreadAffinityException}, which names the thread.
 */
public final class ImageBuffer extends Singleton {
    private static final String PROVIDER = "native_utils_image";
    /** The engine's own provider of the store's URLs. */
    private final QQuickImageProvider provider;

    private ImageBuffer(QObject instance, QQuickImageProvider provider) {
        super(instance);
        this.provider = provider;
    }

    /**
     * The engine's {@code ImageBuffer}, the same object at each call; from then on the engine
     * resolves the store's URLs. Works before, after or without any document of the engine.
     *
     * @param engine an engine of the process, after {@link NativeUtils#initialize()}
     * @return the engine's instance
     * @throws NullPointerException when the engine is null
     * @throws IllegalStateException when the engine cannot import the module
     * @throws io.qt.QThreadAffinityException when called off the engine's thread
     */
    public static ImageBuffer of(QQmlEngine engine) {
        // Asking the engine for the instance installs its provider.
        return Singleton.of(engine, ImageBuffer.class,
            instance -> new ImageBuffer(instance, QMetaObject.cast(QQuickImageProvider.class, engine.imageProvider(PROVIDER))));
    }

    /**
     * The URL that shows the entry of that identifier; the store is not consulted.
     *
     * @param id the entry's identifier
     * @return {@code image://native_utils_image/} followed by the identifier
     */
    public QUrl toUrl(String id) {
        return (QUrl) call("toUrl", String.class, id);
    }

    /**
     * The recorded size of an entry.
     *
     * @param id the bare identifier or the entry's full URL text
     * @return the size; -1 × -1 (not valid) when there is no such entry
     */
    public QSize size(String id) {
        return (QSize) call("size", String.class, id);
    }

    /**
     * The pixmap of an entry, as an {@code Image} of this engine gets it: all its device pixels,
     * with the device pixel ratio of the window it was captured from.
     *
     * @param id the bare identifier, such as {@link #idOf(QUrl)} gives
     * @return a shared copy of the pixmap; a null pixmap ({@link QPixmap#isNull()}) when there is
     *         no such entry
     */
    public QPixmap pixmap(String id) {
        checkThread(instance, "ImageBuffer.pixmap");
        return provider.requestPixmap(Objects.requireNonNull(id, "id is null"), new QSize(), new QSize());
    }

    /**
     * Erases an entry.
     *
     * @param id the bare identifier (URL text erases nothing)
     */
    public void remove(String id) {
        call("remove", String.class, id);
    }

    /**
     * The identifier of a capture's or {@link #toUrl(String)}'s URL; on any thread.
     *
     * @param url an {@code image://native_utils_image/} URL
     * @return the identifier that it names
     * @throws NullPointerException when the URL is null
     * @throws IllegalArgumentException when it is no URL of the store, such as the empty URL that
     *         {@link WindowUtils#captureImage} gives for no window
     */
    public static String idOf(QUrl url) {
        String path = Objects.requireNonNull(url, "url is null").path();
        if (!url.scheme().equals("image") || !url.host().equals(PROVIDER) || !path.startsWith("/"))
            throw new IllegalArgumentException("not an image://" + PROVIDER + "/ URL: \"" + url.toString() + "\"");
        return path.substring(1);
    }
}
