// SPDX-License-Identifier: MIT
package zorv.example;

import static zorv.example.Check.verify;

import io.github.zorv.nativeutils.NativeUtils;

/**
 * A host with the module's Java jar and without its native jar:
 * <pre>  MissingNativeTest</pre>
 * the one call fails, naming the missing jar and the platform. Exits 0 when it does.
 */
public final class MissingNativeTest {
    private MissingNativeTest() {}

    public static void main(String[] args) {
        try {
            NativeUtils.initialize();
        } catch (UnsatisfiedLinkError e) {
            System.out.println("MissingNativeTest: " + e.getMessage());
            verify(e.getMessage().contains("io.github.zorv:zorv-native-utils-native-linux-x64"),
                   "the message names the native jar");
            verify(e.getMessage().contains("no native part for linux-x64"), "the message names the platform");
            return;
        }
        Check.fail("initialize() loaded a native part that is not on the class path");
    }
}
