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
    /** Which QtJambi runs on which Qt. */
    private static final String RELEASES = "QtJambi 6.4.x for Qt 6.4, 6.8.x for Qt 6.8";

    private static boolean loaded;
    private static boolean quickLoaded;

    private NativeUtils() {}

    /**
     * Loads QtJambi with its Qt Quick binding, then the module's native library from the jar
     * {@code zorv-native-utils-native-<platform>} through QtJambi's loader. May be called more
     * than once, before or after the application and the engines are made; later calls do
     * nothing. The host needs no {@code QtUtilities.initializePackage("io.qt.quick")} of its own.
     *
     * @throws NoClassDefFoundError when QtJambi's jar {@code io.qtjambi:qtjambi} or
     *         {@code io.qtjambi:qtjambi-quick} is not on the class path
     * @throws UnsatisfiedLinkError when a native part does not load, the message saying why
     *         first: QtJambi's native part is missing, QtJambi's release is not the one of this
     *         machine's Qt, or this module's native jar for this platform is missing
     */
    public static synchronized void initialize() {
        if (loaded)
            return;
        loadQtJambi();
        // Qt Quick first, through QtJambi, which finds Qt where the host put it: the module's
        // library, unpacked where no Qt is, finds nothing through its own RUNPATH ($ORIGIN).
        loadQtQuick();
        try {
            // The loader unpacks the bundle and links the library, whose static registration
            // makes the module importable; the module's plugin is never loaded.
            QtUtilities.loadLibrary(MODULE);
        } catch (LinkageError e) {
            if (notFound(e))
                throw linkError("no native part for " + platform() + " on the class path; add " + NATIVE_ARTIFACT
                    + platform() + " beside io.github.zorv:zorv-native-utils", e);
            throw linkError("the native part for " + platform() + " did not load", e);
        }
        loaded = true;
    }

    /** Whether {@link #initialize()} has loaded the native part. */
    static synchronized boolean isLoaded() {
        return loaded;
    }

    /** Loads QtJambi itself, whose failures would otherwise look like the module's. */
    private static void loadQtJambi() {
        try {
            Class.forName("io.qt.QtUtilities", true, NativeUtils.class.getClassLoader());
        } catch (ClassNotFoundException e) {
            NoClassDefFoundError error = new NoClassDefFoundError("QtJambi is not on the class path; add io.qtjambi:qtjambi "
                + "and io.qtjambi:qtjambi-native-" + platform() + " of this machine's Qt (" + RELEASES + ")");
            error.initCause(e);
            throw error;
        } catch (LinkageError e) {
            String why = e.getMessage() == null ? "" : e.getMessage();
            // A newer QtJambi names the mismatch; an older one's library does not link to a
            // newer Qt's private symbols.
            if (why.startsWith("Mismatching versions") || (why.contains("libQtJambi.so") && why.contains("undefined symbol")))
                throw linkError("QtJambi's release is not the one of this machine's Qt; take " + RELEASES, e);
            if (notFound(e) && why.startsWith("Library QtJambi "))
                throw linkError("QtJambi's native part is not on the class path; add io.qtjambi:qtjambi-native-"
                    + platform() + " of the release of io.qtjambi:qtjambi", e);
            throw linkError("QtJambi did not load", e);
        }
    }

    /**
     * QtJambi's Qt Quick binding, which also makes QtJambi give Qt Quick's objects (windows,
     * image providers) their own Java classes, not those of the types they derive from.
     */
    static synchronized void loadQtQuick() {
        if (quickLoaded)
            return;
        boolean found;
        try {
            found = QtUtilities.initializePackage("io.qt.quick");
        } catch (LinkageError e) {
            if (notFound(e))
                throw linkError("QtJambi's native part for Qt Quick is not on the class path; add io.qtjambi:qtjambi-quick-native-"
                    + platform() + " of the release of io.qtjambi:qtjambi-quick", e);
            throw linkError("QtJambi's Qt Quick did not load", e);
        }
        if (!found)
            throw new NoClassDefFoundError("QtJambi's Qt Quick is not on the class path; add io.qtjambi:qtjambi-quick and "
                + "io.qtjambi:qtjambi-quick-native-" + platform() + " of this machine's Qt (" + RELEASES + ")");
        quickLoaded = true;
    }

    /**
     * Whether it is QtJambi's error for a library that is in no jar; by name, since a catch of
     * a QtJambi class would need QtJambi's jar before the check that it is there.
     */
    private static boolean notFound(LinkageError e) {
        return e.getClass().getName().equals("io.qt.QLibraryNotFoundError");
    }

    /** The module's error for a link failure: its cause first, then the loader's words. */
    private static UnsatisfiedLinkError linkError(String cause, LinkageError e) {
        UnsatisfiedLinkError error = new UnsatisfiedLinkError(MODULE + ": " + cause + " (" + e.getMessage() + ")");
        error.initCause(e);
        return error;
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
