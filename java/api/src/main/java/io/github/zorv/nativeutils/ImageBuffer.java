// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.core.QByteArray;
import io.qt.core.QMetaObject;
import io.qt.core.QObject;
import io.qt.core.QSize;
import io.qt.core.QUrl;
import io.qt.gui.QPixmap;
import io.qt.qml.QQmlEngine;
import io.qt.quick.QQuickImageProvider;

/**
 * The singleton {@code ImageBuffer}: the in-memory store of captures, which every engine of the
 * process shares. An engine resolves the store's {@code image://native_utils_image/} URLs once
 * {@code ImageBuffer} has been used in it: from Java by {@link #of(QQmlEngine)} (which
 * {@link WindowUtils#of(QQmlEngine)} calls), or by a document that names {@code ImageBuffer},
 * such as with {@code Component.onCompleted: ImageBuffer.init()}.
 * <p>
 * An entry is named by its identifier, or by its URL as {@link #toUrl(String)} and captures give
 * it; {@code size}, {@code pixmap} and {@code remove} take either, as text or as a {@code QUrl}.
 * The identifier of URL text is what follows {@code image://native_utils_image/} (its scheme
 * and host in any case), percent-decoded, where a {@code %} that two hex digits do not follow
 * stands for itself; any other text is an identifier. A null identifier or URL is the empty
 * identifier, which no capture has.
 * <p>
 * Its methods, but {@link #idOf(QUrl)}, are called on the engine's thread: elsewhere they throw
 * {@link io.qt.QThreadAffinityException}, which names the thread. Once the wrapper's engine is
 * gone they throw {@link IllegalStateException}.
 */
public final class ImageBuffer extends Singleton {
    private static final String PROVIDER = "native_utils_image";
    private static final String PREFIX = "image://" + PROVIDER + "/";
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
     * @return the engine's wrapper of the process's instance
     * @throws NullPointerException when the engine is null
     * @throws IllegalStateException when the engine is gone or cannot import the module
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
     * @param id the entry's identifier; null for the empty one
     * @return {@code image://native_utils_image/} followed by the identifier
     */
    public QUrl toUrl(String id) {
        return (QUrl) call("toUrl", String.class, id == null ? "" : id);
    }

    /**
     * The recorded size of an entry: the window's size for a capture, 0 × 0 for a failed grab.
     *
     * @param id the bare identifier or the entry's URL text; null for the empty identifier
     * @return the size; -1 × -1 (not valid) when there is no such entry
     */
    public QSize size(String id) {
        return (QSize) call("size", String.class, id == null ? "" : id);
    }

    /**
     * The recorded size of the entry of that URL, as {@link #size(String)} of its text.
     *
     * @param url a URL of the store; null for the empty identifier
     * @return the size; -1 × -1 (not valid) when there is no such entry
     */
    public QSize size(QUrl url) {
        return size(text(url));
    }

    /**
     * The pixmap of an entry, as an {@code Image} of this engine gets it: all its device pixels,
     * with the device pixel ratio of the window it was captured from.
     * <p>
     * The copy shares its pixels with the entry (width × height × ratio² × 4 bytes for a capture),
     * and they stay in memory while either holds them: {@link #remove(String)} frees them only
     * once the copy is let go too. QtJambi lets it go when the copy is disposed, or after the
     * garbage collector has found it unreachable and the event loop has run, which a loop of
     * captures may not give for hundreds of them. So dispose of it once read, and of each
     * {@code QImage} made of it (which holds pixels of its own):
     * <pre>{@code
     * QPixmap capture = imageBuffer.pixmap(url);
     * QImage image = capture.toImage();
     * try {
     *     QColor corner = image.pixelColor(0, 0);
     * } finally {
     *     image.dispose();
     *     capture.dispose();
     * }
     * imageBuffer.remove(url); // once no Image shows it
     * }</pre>
     * To write an entry to a file, {@link #save(QUrl, String)} holds no copy.
     *
     * @param id the bare identifier or the entry's URL text; null for the empty identifier
     * @return a copy of the pixmap that shares its pixels; a null pixmap ({@link QPixmap#isNull()})
     *         when there is no such entry or it holds a failed grab
     */
    public QPixmap pixmap(String id) {
        check("pixmap");
        // The provider is given what an Image of the entry's URL gives it.
        String imageId = toUrl(key(id)).toString(QUrl.FormattingOption.RemoveScheme, QUrl.FormattingOption.RemoveAuthority);
        return provider.requestPixmap(imageId.substring(1), new QSize(), new QSize());
    }

    /**
     * The pixmap of the entry of that URL, as {@link #pixmap(String)} of its text; dispose of it
     * once read.
     *
     * @param url a URL of the store; null for the empty identifier
     * @return a copy of the pixmap that shares its pixels; a null pixmap when there is no such entry
     */
    public QPixmap pixmap(QUrl url) {
        return pixmap(text(url));
    }

    /**
     * Writes an entry's pixmap, all its device pixels, to a file, in the format that the file's
     * suffix names ({@code .png}, {@code .jpg}, ...: those of {@link QPixmap#save(String)}), and
     * keeps no copy of it: the entry's memory goes with {@link #remove(String)}.
     *
     * @param id the bare identifier or the entry's URL text; null for the empty identifier
     * @param fileName the file to write
     * @return whether it was written; false when there is no such entry, it holds a failed grab,
     *         or Qt could not write the file in that format
     */
    public boolean save(String id, String fileName) {
        QPixmap pixmap = pixmap(id);
        try {
            return !pixmap.isNull() && pixmap.save(fileName);
        } finally {
            pixmap.dispose();
        }
    }

    /**
     * Writes the pixmap of the entry of that URL to a file, as {@link #save(String, String)} of
     * its text.
     *
     * @param url a URL of the store; null for the empty identifier
     * @param fileName the file to write
     * @return whether it was written
     */
    public boolean save(QUrl url, String fileName) {
        return save(text(url), fileName);
    }

    /**
     * Erases an entry; nothing when there is none. An entry stays in the store until removed,
     * also once nothing shows it: remove each capture once it is no longer shown (an
     * {@code Image} that shows it keeps its own copy until its source changes).
     *
     * @param id the bare identifier or the entry's URL text; null for the empty identifier
     */
    public void remove(String id) {
        call("remove", String.class, key(id));
    }

    /**
     * Erases the entry of that URL, as {@link #remove(String)} of its text.
     *
     * @param url a URL of the store; null for the empty identifier
     */
    public void remove(QUrl url) {
        remove(text(url));
    }

    /**
     * The identifier of a capture's or {@link #toUrl(String)}'s URL, the same for every
     * identifier that {@code toUrl} was given; on any thread.
     *
     * @param url an {@code image://native_utils_image/} URL
     * @return the identifier that it names: the URL's text after that prefix, percent-decoded
     * @throws IllegalArgumentException when it is no URL of the store, such as null or the
     *         empty URL that {@link WindowUtils#captureImage} gives for no window
     */
    public static String idOf(QUrl url) {
        String text = text(url);
        if (!hasPrefix(text))
            throw new IllegalArgumentException("not an " + PREFIX + " URL: " + (url == null ? "null" : "\"" + text + "\""));
        return key(text);
    }

    /** The URL's text, fully encoded; the empty text for null. */
    private static String text(QUrl url) {
        return url == null ? "" : url.toEncoded().toString();
    }

    /** Whether the text starts with the store's URL prefix, its scheme and host in any case, as a URL's are. */
    private static boolean hasPrefix(String text) {
        return text.regionMatches(true, 0, PREFIX, 0, PREFIX.length());
    }

    /** The identifier that the text names, as the store reads it. */
    private static String key(String id) {
        if (id == null)
            return "";
        if (!hasPrefix(id))
            return id;
        return decode(id.substring(PREFIX.length()));
    }

    /** The URL's part percent-decoded as the store decodes it: a '%' that two hex digits do not follow stands for itself. */
    private static String decode(String part) {
        StringBuilder escaped = new StringBuilder(part.length());
        for (int i = 0; i < part.length(); ++i) {
            escaped.append(part.charAt(i));
            if (part.charAt(i) == '%' && !(i + 2 < part.length() && isHexDigit(part.charAt(i + 1)) && isHexDigit(part.charAt(i + 2))))
                escaped.append("25");
        }
        return QUrl.fromPercentEncoding(new QByteArray(escaped.toString().getBytes(java.nio.charset.StandardCharsets.UTF_8)));
    }

    private static boolean isHexDigit(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
}
