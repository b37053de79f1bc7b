// SPDX-License-Identifier: MIT
package zorv.example;

import io.github.zorv.nativeutils.NativeUtils;

import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.UncheckedIOException;
import java.lang.reflect.Method;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.regex.Pattern;
import java.util.zip.Deflater;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * A host that lacks a part that initialize() needs, or has it in a state that QtJambi's loader
 * cannot use:
 * <pre>  MissingNativeTest CAUSE</pre>
 * CAUSE is native (the module's native jar missing), qtjambi (QtJambi's jar), qtjambi-native
 * (its native jar), qtjambi-release (QtJambi of another Qt), qtjambi-mixed (QtJambi's native
 * jars of another release than its Java jars), descriptors and qtjambi-descriptors (the
 * module's or QtJambi's native jar without its deployment descriptors, as in a fat jar that kept
 * another's). The one call fails with an error that says that cause first. Exits 0 when it
 * does. Uses no QtJambi class, which may be absent.
 * <pre>  MissingNativeTest platforms</pre>
 * checks the platform's name in those errors: QtJambi's, as its jars are named.
 */
public final class MissingNativeTest {
    private MissingNativeTest() {}

    private static final String OVERWRITTEN = "no deployment descriptor names it: a fat jar kept one qtjambi-deployment.xml";

    /** What the error's message starts with, and a text it holds, by cause. */
    static final Map<String, String[]> CAUSES = Map.of(
        "native", new String[] {"zorv_native_utils: no native part for linux-x64 on the class path",
                                "add io.github.zorv:zorv-native-utils-native-linux-x64"},
        "qtjambi", new String[] {"QtJambi is not on the class path", "add io.qtjambi:qtjambi"},
        "qtjambi-native", new String[] {"zorv_native_utils: QtJambi's native part is not on the class path",
                                        "add io.qtjambi:qtjambi-native-linux-x64"},
        "qtjambi-release", new String[] {"zorv_native_utils: QtJambi's release is not the one of this machine's Qt",
                                         "take QtJambi 6.4.x for Qt 6.4, 6.8.x for Qt 6.8"},
        "qtjambi-mixed", new String[] {"zorv_native_utils: QtJambi's jars on the class path mix releases",
                                       "take QtJambi's native jars of the release of its Java jars"},
        "descriptors", new String[] {"zorv_native_utils: the native part for linux-x64 (io.github.zorv:zorv-native-utils-native-linux-x64)"
                                     + " is on the class path, but " + OVERWRITTEN, "XmlAppendingTransformer"},
        "qtjambi-descriptors", new String[] {"zorv_native_utils: QtJambi's native part (io.qtjambi:qtjambi-native-linux-x64)"
                                             + " is on the class path, but " + OVERWRITTEN, "XmlAppendingTransformer"});

    /** os.name and os.arch, and the platform that initialize()'s errors name, as QtJambi's jars do. */
    static final String[][] PLATFORMS = {
        {"Linux", "amd64", "linux-x64"}, {"Linux", "aarch64", "linux-arm64"}, {"Windows 11", "amd64", "windows-x64"},
        {"Mac OS X", "aarch64", "macos"}, {"Mac OS X", "x86_64", "macos"}};

    /**
     * The jar whose descriptors each cause leaves out, by its artifactId. That jar and QtJambi's
     * Java jar are copied elsewhere, as into a fat jar, where QtJambi's loader finds no native
     * jar by name beside its own.
     */
    static final Map<String, String> STRIPPED = Map.of("descriptors", "zorv-native-utils-native-linux-x64",
                                                       "qtjambi-descriptors", "qtjambi-native-linux-x64");
    static final String QTJAMBI = "qtjambi";
    /** The system property of the JVM that launchWithout starts. */
    static final String LAUNCHED = "zorv.launched";

    static void fail(String why) {
        System.err.println("FAIL: " + why);
        System.exit(1);
    }

    public static void main(String[] args) throws IOException, InterruptedException {
        if (args.length == 1 && args[0].equals("platforms")) {
            platforms();
            return;
        }
        String[] cause = args.length == 1 ? CAUSES.get(args[0]) : null;
        if (cause == null)
            fail("usage: MissingNativeTest platforms|" + String.join("|", CAUSES.keySet()));
        if (STRIPPED.containsKey(args[0]) && System.getProperty(LAUNCHED) == null)
            System.exit(launchWithout(STRIPPED.get(args[0]), args[0]));
        try {
            NativeUtils.initialize();
        } catch (LinkageError e) {
            System.out.println("MissingNativeTest: " + e);
            if (!e.getMessage().startsWith(cause[0]) || !e.getMessage().contains(cause[1]))
                fail("the error says first: " + cause[0] + ", and " + cause[1]);
            return;
        }
        fail("initialize() loaded with its cause: " + args[0]);
    }

    /** The platform's name for each system and processor; with no QtJambi loaded, which reads the same properties. */
    static void platforms() {
        String name = System.getProperty("os.name"), arch = System.getProperty("os.arch");
        try {
            Method platform = NativeUtils.class.getDeclaredMethod("platform");
            platform.setAccessible(true);
            for (String[] row : PLATFORMS) {
                System.setProperty("os.name", row[0]);
                System.setProperty("os.arch", row[1]);
                Object named = platform.invoke(null);
                if (!row[2].equals(named))
                    fail(row[0] + " on " + row[1] + " is named " + named + ", where QtJambi's jars name it " + row[2]);
            }
        } catch (ReflectiveOperationException e) {
            fail("no NativeUtils.platform(): " + e);
        } finally {
            System.setProperty("os.name", name);
            System.setProperty("os.arch", arch);
        }
        System.out.println("MissingNativeTest: every platform named as QtJambi's jars are");
    }

    /**
     * This test with that cause in a JVM of its own, whose class path is this one's but where
     * the jar of that artifact has lost its deployment descriptors; its status.
     */
    static int launchWithout(String artifact, String cause) throws IOException, InterruptedException {
        List<String> classPath = new ArrayList<>();
        boolean found = false;
        for (String entry : System.getProperty("java.class.path").split(File.pathSeparator)) {
            File file = new File(entry);
            if (of(file, artifact)) {
                file = moved(file, true);
                found = true;
            } else if (of(file, QTJAMBI)) {
                file = moved(file, false);
            }
            classPath.add(file.getPath());
        }
        if (!found)
            fail("no jar of " + artifact + " on the class path");
        Process jvm = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(), "-XX:-UsePerfData",
            "-Djava.io.tmpdir=" + System.getProperty("java.io.tmpdir"), "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-D" + LAUNCHED + "=1", "-cp", String.join(File.pathSeparator, classPath), MissingNativeTest.class.getName(), cause)
            .inheritIO().start();
        Runtime.getRuntime().addShutdownHook(new Thread(jvm::destroyForcibly));
        return jvm.waitFor();
    }

    /** Whether the file is a jar of that artifact in a Maven repository's layout. */
    static boolean of(File file, String artifact) {
        return Pattern.matches(".*/" + Pattern.quote(artifact) + "/[^/]+/[^/]+\\.jar", file.getPath());
    }

    /**
     * A copy of the jar in the JVM's temporary folder, without its deployment descriptors where
     * asked.
     */
    static File moved(File jar, boolean withoutDescriptors) {
        // Named as no QtJambi jar is, so that its loader knows it by its descriptor alone.
        File copy = new File(System.getProperty("java.io.tmpdir"), "app-" + jar.getName().hashCode() + ".jar");
        try {
            try (ZipFile zip = new ZipFile(jar); ZipOutputStream out = new ZipOutputStream(new FileOutputStream(copy))) {
                out.setLevel(Deflater.NO_COMPRESSION); // a copy for one run: time, not room
                for (ZipEntry entry : Collections.list(zip.entries())) {
                    if (withoutDescriptors && entry.getName().endsWith("qtjambi-deployment.xml"))
                        continue;
                    out.putNextEntry(new ZipEntry(entry.getName()));
                    try (InputStream in = zip.getInputStream(entry)) {
                        in.transferTo(out);
                    }
                    out.closeEntry();
                }
            }
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
        return copy;
    }
}
