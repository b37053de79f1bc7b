// SPDX-License-Identifier: MIT
package zorv.example;

import io.github.zorv.nativeutils.NativeUtils;

import java.util.Map;

/**
 * A host that lacks a part that initialize() needs:
 * <pre>  MissingNativeTest MISSING</pre>
 * MISSING is native (the module's native jar), qtjambi (QtJambi's jar), qtjambi-native (its
 * native jar) or qtjambi-release (QtJambi of another Qt). The one call fails with an error
 * that says that cause first. Exits 0 when it does. Uses no QtJambi class, which may be absent.
 */
public final class MissingNativeTest {
    private MissingNativeTest() {}

    /** What the error's message starts with, and a text it holds, by what is missing. */
    static final Map<String, String[]> CAUSES = Map.of(
        "native", new String[] {"zorv_native_utils: no native part for linux-x64 on the class path",
                                "add io.github.zorv:zorv-native-utils-native-linux-x64"},
        "qtjambi", new String[] {"QtJambi is not on the class path", "add io.qtjambi:qtjambi"},
        "qtjambi-native", new String[] {"zorv_native_utils: QtJambi's native part is not on the class path",
                                        "add io.qtjambi:qtjambi-native-linux-x64"},
        "qtjambi-release", new String[] {"zorv_native_utils: QtJambi's release is not the one of this machine's Qt",
                                         "take QtJambi 6.4.x for Qt 6.4, 6.8.x for Qt 6.8"});

    static void fail(String why) {
        System.err.println("FAIL: " + why);
        System.exit(1);
    }

    public static void main(String[] args) {
        String[] cause = args.length == 1 ? CAUSES.get(args[0]) : null;
        if (cause == null)
            fail("usage: MissingNativeTest " + String.join("|", CAUSES.keySet()));
        try {
            NativeUtils.initialize();
        } catch (LinkageError e) {
            System.out.println("MissingNativeTest: " + e);
            if (!e.getMessage().startsWith(cause[0]) || !e.getMessage().contains(cause[1]))
                fail("the error says first: " + cause[0] + ", and " + cause[1]);
            return;
        }
        fail("initialize() loaded without " + args[0]);
    }
}
