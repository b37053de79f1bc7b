// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.QtUtilities;

/**
 * Loads the module's native part, which registers the QML module {@code zorv_native_utils} with
 * every engine of the process.
 */
public final class NativeUtils {
    /** The QML module's name, for {@code import zorv_native_utils}. */
    public static final String MODULE = "zorv_native_utils";
    /** The QML module's major version. */
    public static final int MAJOR_VERSION = 1;
    /** The QML module's minor version. */
    public static final int MINOR_VERSION = 0;
    private static final String NATIVE_ARTIFACT = "io.github.zorv:zorv-native-utils-native-";

    private static boolean loaded;

    private NativeUtils() {}

    /**
     * Loads the native library from the jar {@code zorv-native-utils-native-<platform>} through
     * QtJambi's loader. May be called more than once, before or after the application and the
     * engines are made; later calls do nothing.
     *
     * @throws UnsatisfiedLinkError when the native jar for this platform is not on the class path,
     *         naming the jar and the platform
     */
    public static synchronized void initialize() {
        if (loaded)
            return;
        try {
            // The loader unpacks the bundle and links the library, whose static registration
            // makes the module importable; the module's plugin is never loaded.
            QtUtilities.loadLibrary(MODULE);
        } catch (LinkageError e) {
            // QtJambi's QLibraryNotFoundError, or the JVM's own when a library will not link.
            UnsatisfiedLinkError error = new UnsatisfiedLinkError(MODULE + ": no native part for " + platform()
                + " on the class path; add " + NATIVE_ARTIFACT + platform() + " beside "
                + "io.github.zorv:zorv-native-utils (" + e.getMessage() + ")");
            error.initCause(e);
            throw error;
        }
        loaded = true;
    }

    /** This machine's platform in QtJambi's terms, as the native jars are named: linux-x64. */
    static String platform() {
        String os = System.getProperty("os.name").toLowerCase(java.util.Locale.ROOT);
        String arch = System.getProperty("os.arch");
        String system = os.startsWith("windows") ? "windows" : os.startsWith("mac") ? "macos" : os;
        String cpu = arch.equals("amd64") || arch.equals("x86_64") ? "x64" : arch.equals("aarch64") ? "arm64" : arch;
        return system + "-" + cpu;
    }
}
