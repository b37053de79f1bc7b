// SPDX-License-Identifier: MIT
// Run by the qml runtime against the installed module: exits 0 when all checks hold.
import QtQml
import QtQuick
import zorv_native_utils

Window {
    id: window
    width: 160
    height: 100
    visible: true
    color: "teal"

    property url capture

    function fail(what) { console.error("runtime.qml:", what); Qt.exit(1) }

    Image {
        id: shown
        source: window.capture
        onStatusChanged: {
            if (status === Image.Error)
                window.fail("the capture did not load")
            if (status !== Image.Ready)
                return
            if (implicitWidth !== window.width || implicitHeight !== window.height)
                window.fail("capture shown at " + implicitWidth + " x " + implicitHeight)
            else
                Qt.exit(0)
        }
    }

    Timer {
        interval: 200
        running: true
        onTriggered: {
            if (NativeUtilsMeta.majorVersion !== 1 || NativeUtilsMeta.minorVersion !== 0
                    || NativeUtilsMeta.revisionVersion !== 3)
                window.fail("version")
            ImageBuffer.init()
            window.capture = WindowUtils.captureImage(window)
        }
    }
    Timer { interval: 20000; running: true; onTriggered: window.fail("timed out") }
}
