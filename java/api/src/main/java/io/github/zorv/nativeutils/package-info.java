// SPDX-License-Identifier: MIT
/**
 * The QML module {@code zorv_native_utils} for Java hosts on QtJambi.
 * <p>
 * A host calls {@link io.github.zorv.nativeutils.NativeUtils#initialize()} once, before or after
 * its application and engines; the native part comes from the jar
 * {@code io.github.zorv:zorv-native-utils-native-linux-x64} on the class path, and no import
 * path is needed. From then on, documents that import the module and the typed API work in any
 * order: {@link io.github.zorv.nativeutils.WindowUtils},
 * {@link io.github.zorv.nativeutils.ImageBuffer} and
 * {@link io.github.zorv.nativeutils.NativeUtilsMeta} call the module's singletons of an engine
 * without meta-object strings, on the engine's thread.
 * <p>
 * An engine shows the store's {@code image://native_utils_image/} URLs once {@code ImageBuffer}
 * has been used in it: from Java through {@code WindowUtils.of(engine)} or
 * {@code ImageBuffer.of(engine)}, or by a document that names {@code ImageBuffer}.
 */
package io.github.zorv.nativeutils;
