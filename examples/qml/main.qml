// SPDX-License-Identifier: MIT
// The document of the hosts in Python and Java: a rounded window that captures itself once
// rendered and shows the capture at half size, with the host and the module's version.
import QtQuick
import zorv_native_utils

Window {
    id: window
    width: 480
    height: 320
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent" // the corners stay clear where the platform does not clip them
    title: Qt.application.name

    readonly property int cornerRadius: 32
    signal captureShown()

    // Captures the window and returns the URL of the capture, as a string for the host.
    function captureWindow(): string {
        return String(WindowUtils.captureImage(window))
    }

    Component.onCompleted: {
        ImageBuffer.init()
        WindowUtils.setRadius(window, cornerRadius)
    }
    // Once, after the first frame and outside its delivery: a window is not grabbed while it
    // renders, and the grab itself renders a frame.
    property bool captureRequested: false
    onFrameSwapped: {
        if (!captureRequested) {
            captureRequested = true
            captureSoon.start()
        }
    }
    Timer {
        id: captureSoon
        interval: 0
        onTriggered: shot.source = window.captureWindow()
    }

    Rectangle {
        anchors.fill: parent
        radius: window.cornerRadius
        gradient: Gradient {
            GradientStop { position: 0; color: "#1f5f4a" }
            GradientStop { position: 1; color: "#d9a441" }
        }
    }
    Text {
        x: 24; y: 20
        text: Qt.application.name + " · " + NativeUtilsMeta.majorVersion + "."
              + NativeUtilsMeta.minorVersion + "." + NativeUtilsMeta.revisionVersion
        color: "white"
        font.pixelSize: 20
        font.bold: true
    }
    Image {
        id: shot
        anchors.centerIn: parent
        width: ImageBuffer.size(source).width / 2
        height: ImageBuffer.size(source).height / 2
        cache: false
        onStatusChanged: if (status === Image.Ready) window.captureShown()
        Rectangle { anchors.fill: parent; color: "transparent"; border.color: "white" }
    }
}
