// SPDX-License-Identifier: MIT
// The document of the hosts in Python and Java: a rounded window that captures itself once
// rendered and shows the capture at half size, with the host and the module's version. A host
// may give a document of its own to show beside them (the Java host: a WebView), whose root
// item says when it is ready to be captured.
import QtQuick
import zorv_native_utils

Window {
    id: window
    width: 480 + besideLoader.width
    height: 320
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    color: "transparent" // the corners stay clear where the platform does not clip them
    title: Qt.application.name

    readonly property int cornerRadius: 32
    property url beside
    readonly property QtObject besideItem: besideLoader.item
    signal captureShown()

    // Captures the window and returns the URL of the capture, as a string for the host.
    function captureWindow(): string {
        return String(WindowUtils.captureImage(window))
    }
    // Removes a capture that the host has done with, by its URL: a capture stays in memory until
    // removed, and the store takes its identifier, what follows the URL's prefix.
    function removeCapture(url: string) {
        ImageBuffer.remove(url.slice(String(ImageBuffer.toUrl("")).length))
    }

    Component.onCompleted: {
        ImageBuffer.init()
        WindowUtils.setRadius(window, cornerRadius)
    }
    // The mask follows the width that the document beside the captures adds.
    onWidthChanged: WindowUtils.setRadius(window, cornerRadius)
    // Once, after a frame that shows everything and outside its delivery: a window is not
    // grabbed while it renders, and the grab itself renders a frame.
    // The host's document is unknown to qmllint, which cannot see its property.
    readonly property bool besideReady: !besideLoader.item || besideLoader.item.ready // qmllint disable
    property bool captureRequested: false
    onFrameSwapped: {
        if (!captureRequested && besideReady) {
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
        x: (480 - width) / 2
        y: (window.height - height) / 2
        width: ImageBuffer.size(source).width / 2
        height: ImageBuffer.size(source).height / 2
        cache: false
        onStatusChanged: if (status === Image.Ready) window.captureShown()
        Rectangle { anchors.fill: parent; color: "transparent"; border.color: "white" }
    }
    Loader {
        id: besideLoader
        x: 480
        height: window.height
        source: window.beside
    }
}
