// SPDX-License-Identifier: MIT
/**
 * The QML module {@code zorv_native_utils} for Java hosts on QtJambi.
 * <p>
 * A host calls {@link io.github.zorv.nativeutils.NativeUtils#initialize()} once, before or after
 * its application and engines; the native part comes from the jar
 * {@code io.github.zorv:zorv-native-utils-native-linux-x64} on the class path, and no import
 * path is needed. From then on, the typed API and the documents that engines load work in any
 * order (one that failed before stays failed in its engine's component cache until
 * {@code engine.clearComponentCache()}): {@link io.github.zorv.nativeutils.WindowUtils},
 * {@link io.github.zorv.nativeutils.ImageBuffer} and
 * {@link io.github.zorv.nativeutils.NativeUtilsMeta} call the module's singletons, which every
 * engine of the process shares, without meta-object strings, through a wrapper for one engine,
 * on the engine's thread.
 * <p>
 * An engine shows the store's {@code image://native_utils_image/} URLs once {@code ImageBuffer}
 * has been used in it: from Java through {@code WindowUtils.of(engine)} or
 * {@code ImageBuffer.of(engine)}, or by a document that names {@code ImageBuffer}.
 */
package io.github.zorv.nativeutils;
