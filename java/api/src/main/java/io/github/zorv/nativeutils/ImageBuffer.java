// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.core.QSize;
import io.qt.core.QUrl;
import io.qt.qml.QQmlEngine;

/** The singleton {@code ImageBuffer} of an engine: the in-memory store of captures. */
public final class ImageBuffer extends Singleton {
    private ImageBuffer(QQmlEngine engine) {
        super(engine, "ImageBuffer");
    }

    /**
     * The engine's {@code ImageBuffer}; asking for it makes the engine resolve the store's URLs.
     *
     * @param engine an engine of the process, after {@link NativeUtils#initialize()}
     * @return the engine's instance
     * @throws IllegalStateException when the module is not registered
     */
    public static ImageBuffer of(QQmlEngine engine) {
        return new ImageBuffer(engine);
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
     * Erases an entry.
     *
     * @param id the bare identifier (URL text erases nothing)
     */
    public void remove(String id) {
        call("remove", String.class, id);
    }

    /**
     * The identifier of a capture's or {@link #toUrl(String)}'s URL.
     *
     * @param url an {@code image://native_utils_image/} URL
     * @return the identifier that it names
     */
    public static String idOf(QUrl url) {
        return url.path().substring(1);
    }
}
