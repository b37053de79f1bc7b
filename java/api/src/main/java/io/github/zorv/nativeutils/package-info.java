// SPDX-License-Identifier: MIT
/**
 * The QML module {@code zorv_native_utils} for Java hosts on QtJambi.
 * <p>
 * A host calls {@link io.github.zorv.nativeutils.NativeUtils#initialize()} once, at any time
 * before an engine loads a document that imports the module; the native part comes from the jar
 * {@code io.github.zorv:zorv-native-utils-native-linux-x64} on the class path, and no import
 * path is needed. {@link io.github.zorv.nativeutils.WindowUtils},
 * {@link io.github.zorv.nativeutils.ImageBuffer} and
 * {@link io.github.zorv.nativeutils.NativeUtilsMeta} call the module's singletons of an engine
 * without meta-object strings.
 */
package io.github.zorv.nativeutils;
