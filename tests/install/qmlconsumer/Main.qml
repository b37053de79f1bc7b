// SPDX-License-Identifier: MIT
// Exits 0 once a capture of this window is shown at the window's size.
import QtQuick
import zorv_native_utils

Window {
    id: window
    width: 120
    height: 80
    visible: true
    color: "purple"

    function check(): void {
        ImageBuffer.init()
        shown.source = WindowUtils.captureImage(window)
    }

    function fail(what: string): void {
        console.error("qmlconsumer:", what)
        Qt.exit(1)
    }

    Image {
        id: shown
        onStatusChanged: {
            const recorded = ImageBuffer.size(source)
            if (status === Image.Error)
                window.fail("the capture did not load")
            else if (status === Image.Ready && (recorded.width !== window.width || recorded.height !== window.height))
                window.fail("capture recorded at " + recorded.width + " x " + recorded.height)
            else if (status === Image.Ready)
                Qt.exit(0)
        }
    }
    Timer { interval: 100; running: true; onTriggered: window.check() }
    Timer { interval: 20000; running: true; onTriggered: window.fail("timed out") }
}
