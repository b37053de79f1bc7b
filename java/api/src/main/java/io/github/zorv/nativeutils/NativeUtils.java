// SPDX-License-Identifier: MIT
package io.github.zorv.nativeutils;

import io.qt.QtUtilities;
import io.qt.core.QFunctionPointer;
import io.qt.core.QLibrary;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Locale;
import java.util.TreeSet;
import java.util.jar.Manifest;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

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
    /** Where QtJambi's loader reads the descriptors of native jars: 6.4 at the root, 6.8 in META-INF. */
    private static final List<String> DESCRIPTORS = List.of("qtjambi-deployment.xml", "META-INF/qtjambi-deployment.xml");
    /** The way out where a fat jar kept one descriptor of several. */
    private static final String MERGE = "a fat jar kept one qtjambi-deployment.xml of several; merge them "
        + "(maven-shade's XmlAppendingTransformer for qtjambi-deployment.xml and for META-INF/qtjambi-deployment.xml), "
        + "or keep the native jars beside the fat jar, on its Class-Path";
    /** The module's registration function, as the library exports it (Itanium C++ ABI). */
    private static final String REGISTER = "_Z36qml_register_types_zorv_native_utilsv";
    private static final Pattern DEPLOY = Pattern.compile("<qtjambi-deploy\\s([^>]*)>");

    private static boolean loaded;
    private static boolean quickLoaded;

    private NativeUtils() {}

    /**
     * Loads QtJambi with its Qt Quick binding, then the module's native library from the jar
     * {@code zorv-native-utils-native-<platform>} through QtJambi's loader, and registers the
     * module's types. May be called more than once, before or after the application and the
     * engines are made; later calls do nothing. The host needs no
     * {@code QtUtilities.initializePackage("io.qt.quick")} of its own, and
     * {@code QtQml.qmlTypeId} finds the module's types once it has run.
     * <p>
     * From then on, typed calls and documents that an engine loads work in any order. A
     * document that an engine failed to load before (module "zorv_native_utils" is not
     * installed) stays failed in that engine's component cache: call
     * {@code engine.clearComponentCache()} before loading it again.
     *
     * @throws NoClassDefFoundError when QtJambi's jar {@code io.qtjambi:qtjambi} or
     *         {@code io.qtjambi:qtjambi-quick} is not on the class path
     * @throws UnsatisfiedLinkError when a native part does not load, the message saying why
     *         first: QtJambi's native part is missing or of another release than its Java jars,
     *         QtJambi's release is not the one of this machine's Qt, this module's native jar
     *         for this platform is missing, or a fat jar lost the descriptors that name them
     */
    public static synchronized void initialize() {
        if (loaded)
            return;
        loadQtJambi();
        // Before Qt is loaded for nothing: QtJambi's loader would not find the library either.
        if (!findable(MODULE))
            throw new UnsatisfiedLinkError(MODULE + ": " + moduleMissing());
        // Qt Quick first, through QtJambi, which finds Qt where the host put it: the module's
        // library, unpacked where no Qt is, finds nothing through its own RUNPATH ($ORIGIN).
        loadQtQuick();
        try {
            // The loader unpacks the bundle and links the library, whose static registration
            // makes the module importable; the module's plugin is never loaded.
            QtUtilities.loadLibrary(MODULE);
        } catch (LinkageError e) {
            if (notFound(e))
                throw linkError(moduleMissing(), e);
            throw linkError("the native part for " + platform() + " did not load", e);
        }
        registerTypes();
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
                throw linkError(qtJambiMissing("qtjambi", "QtJambi", "QtJambiCore"), e);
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
                throw linkError(qtJambiMissing("qtjambi-quick", "QtJambiQuick", "QtJambiQuick"), e);
            throw linkError("QtJambi's Qt Quick did not load", e);
        }
        if (!found)
            throw new NoClassDefFoundError("QtJambi's Qt Quick is not on the class path; add io.qtjambi:qtjambi-quick and "
                + "io.qtjambi:qtjambi-quick-native-" + platform() + " of this machine's Qt (" + RELEASES + ")");
        quickLoaded = true;
    }

    /**
     * Registers the module's types at once, as a host of a static QML module does, where Qt
     * would otherwise wait for the module's first import: a {@code qmlTypeId} lookup before that
     * import registers the module's name alone, and imports then take the module as complete.
     */
    private static void registerTypes() {
        // The library that QtJambi loaded, found by its soname.
        QFunctionPointer register = QLibrary.resolve(MODULE, MAJOR_VERSION, REGISTER);
        if (register != null)
            register.invoke();
    }

    /**
     * Why QtJambi's library of that artifact was not found: a class path that mixes QtJambi's
     * releases, descriptors that a fat jar overwrote, or the native jar missing. Its native jar
     * holds the headers of the include folder named.
     */
    private static String qtJambiMissing(String artifact, String library, String include) {
        String mixed = mixedReleases();
        if (mixed != null)
            return mixed;
        if (overwritten(library, "include/" + include + "/hashes.h"))
            return "QtJambi's native part (io.qtjambi:" + artifact + "-native-" + platform() + ") is on the class path, "
                + "but no deployment descriptor names it: " + MERGE;
        return "QtJambi's native part is not on the class path; add io.qtjambi:" + artifact + "-native-" + platform()
            + " of the release of io.qtjambi:" + artifact;
    }

    /** Why the module's library was not found. */
    private static String moduleMissing() {
        if (overwritten(MODULE, "qml/" + MODULE + "/qmldir"))
            return "the native part for " + platform() + " (" + NATIVE_ARTIFACT + platform() + ") is on the class path, "
                + "but no deployment descriptor names it: " + MERGE;
        return "no native part for " + platform() + " on the class path; add " + NATIVE_ARTIFACT + platform()
            + " beside io.github.zorv:zorv-native-utils";
    }

    /** Whether QtJambi's loader can find the library: a descriptor names it, or a library folder holds it. */
    private static boolean findable(String library) {
        if (named(library))
            return true;
        String file = System.mapLibraryName(library);
        return Arrays.stream(System.getProperty("java.library.path", "").split(Pattern.quote(File.pathSeparator)))
            .anyMatch(folder -> !folder.isEmpty() && new File(folder, file).exists());
    }

    /** Whether the files of the library's jar are on the class path, but no descriptor names the library. */
    private static boolean overwritten(String library, String fileOfItsJar) {
        return NativeUtils.class.getClassLoader().getResource(fileOfItsJar) != null && !named(library);
    }

    /** Whether a deployment descriptor on the class path names the library. */
    private static boolean named(String library) {
        Pattern entry = Pattern.compile("<library\\s+name=\"(?:[^\"]*/)?" + Pattern.quote(System.mapLibraryName(library)) + "[.\"]");
        return descriptors().stream().anyMatch(text -> entry.matcher(text).find());
    }

    /**
     * The releases of QtJambi's native jars for this platform that differ from that of its Java
     * jar, as a sentence; null when they agree or the Java jar names none.
     */
    private static String mixedReleases() {
        String java = javaRelease();
        TreeSet<String> others = new TreeSet<>();
        for (String text : descriptors()) {
            Matcher deploy = DEPLOY.matcher(text);
            if (!deploy.find())
                continue;
            String module = attribute(deploy.group(1), "module"), version = attribute(deploy.group(1), "version");
            if ((module.equals("qtjambi") || module.startsWith("qtjambi.")) && attribute(deploy.group(1), "system").equals(platform())
                && !version.equals(java))
                others.add(version);
        }
        if (java == null || others.isEmpty())
            return null;
        return "QtJambi's jars on the class path mix releases: its Java jars are " + java + ", its native jars "
            + String.join(", ", others) + "; take QtJambi's native jars of the release of its Java jars, this machine's Qt's ("
            + RELEASES + ")";
    }

    /** The release of QtJambi's Java jar, from its manifest; null where that is not to be had (a fat jar). */
    private static String javaRelease() {
        URL clazz = NativeUtils.class.getClassLoader().getResource("io/qt/QtUtilities.class");
        String url = clazz == null ? "" : clazz.toString();
        if (!url.startsWith("jar:") || !url.contains("!/"))
            return null;
        try (InputStream in = new URL(url.substring(0, url.indexOf("!/") + 2) + "META-INF/MANIFEST.MF").openStream()) {
            return new Manifest(in).getMainAttributes().getValue("Bundle-Version");
        } catch (IOException e) {
            return null;
        }
    }

    private static String attribute(String attributes, String name) {
        Matcher value = Pattern.compile("\\b" + name + "=\"([^\"]*)\"").matcher(attributes);
        return value.find() ? value.group(1) : "";
    }

    /** The text of every deployment descriptor on the class path, in both of QtJambi's places. */
    private static List<String> descriptors() {
        List<String> texts = new ArrayList<>();
        try {
            for (String name : DESCRIPTORS) {
                for (URL url : Collections.list(NativeUtils.class.getClassLoader().getResources(name))) {
                    try (InputStream in = url.openStream()) {
                        texts.add(new String(in.readAllBytes(), StandardCharsets.UTF_8));
                    }
                }
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return texts;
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

    /**
     * This machine's platform in QtJambi's terms, as the native jars are named: linux-x64,
     * linux-arm64, windows-x64; macos for both of its processors, whose jar serves both.
     */
    static String platform() {
        String os = System.getProperty("os.name").toLowerCase(Locale.ROOT);
        if (os.startsWith("mac"))
            return "macos";
        String arch = System.getProperty("os.arch");
        String system = os.startsWith("windows") ? "windows" : os;
        String cpu = arch.equals("amd64") || arch.equals("x86_64") ? "x64" : arch.equals("aarch64") ? "arm64" : arch;
        return system + "-" + cpu;
    }
}
