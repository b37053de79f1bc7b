// SPDX-License-Identifier: MIT
import QtQuick
import QtTest
import zorv_native_utils

// A capture made from QML is shown by its URL at the window's size.
TestCase {
    id: testCase
    name: "Capture"
    when: windowShown
    width: 120
    height: 80

    Rectangle {
        anchors.fill: parent
        color: "#3070c0"
    }

    Image {
        id: shown
        cache: false
    }

    function test_captureShownByUrl() {
        ImageBuffer.init()
        waitForRendering(testCase)
        const url = WindowUtils.captureImage(testCase.Window.window)
        verify(String(url).startsWith("image://native_utils_image/"), String(url))

        const window = testCase.Window.window
        compare(ImageBuffer.size(url), Qt.size(window.width, window.height))
        shown.source = url
        tryCompare(shown, "status", Image.Ready)

        ImageBuffer.remove(String(url).substring("image://native_utils_image/".length))
        compare(ImageBuffer.size(url), Qt.size(-1, -1))
    }

    function test_versionAndNullCapture() {
        compare(NativeUtilsMeta.majorVersion + "." + NativeUtilsMeta.minorVersion + "."
                + NativeUtilsMeta.revisionVersion, "1.0.3")
        compare(String(WindowUtils.captureImage(null)), "")
    }
}
