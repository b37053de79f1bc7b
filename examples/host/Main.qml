// SPDX-License-Identifier: MIT
import QtQml.Models
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zorv_native_utils

ApplicationWindow {
    id: window
    width: 640
    height: 420
    visible: true
    flags: Qt.Window | Qt.FramelessWindowHint
    title: "zorv_native_utils example"
    color: "transparent"

    // Captures the window and adds the capture to the strip; returns its URL.
    function captureIntoStrip() {
        const url = String(WindowUtils.captureImage(window))
        const prefix = String(ImageBuffer.toUrl(""))
        captures.append({ url: url, captureId: url.substring(prefix.length) })
        return url
    }

    // The corner radius, as setRadius uses it. The mask clips the corners where the platform
    // applies it; the rounded background makes them look the same where it only clips input
    // (Wayland), since the window itself is transparent.
    readonly property int cornerRadius: Math.trunc(radiusSlider.value)
    function applyRadius() { WindowUtils.setRadius(window, cornerRadius) }
    onCornerRadiusChanged: applyRadius()
    onWidthChanged: applyRadius()
    onHeightChanged: applyRadius()
    Component.onCompleted: { ImageBuffer.init(); applyRadius() }

    ListModel { id: captures }

    Rectangle {
        anchors.fill: parent
        radius: window.cornerRadius
        gradient: Gradient {
            GradientStop { position: 0; color: "#24476b" }
            GradientStop { position: 1; color: "#7a3b69" }
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 24
            spacing: 12

            Label {
                text: "zorv_native_utils " + NativeUtilsMeta.majorVersion + "." + NativeUtilsMeta.minorVersion
                      + "." + NativeUtilsMeta.revisionVersion
                color: "white"
                font.pixelSize: 22
                font.bold: true
            }

            RowLayout {
                Label { text: "Corner radius"; color: "white" }
                Slider {
                    id: radiusSlider
                    // Up to half the shorter side, past which the mask is no rounded rectangle
                    // and the background's Rectangle caps its radius.
                    from: 0; to: Math.min(window.width, window.height) / 2; value: 24
                    Layout.fillWidth: true
                }
                Label { text: window.cornerRadius; color: "white"; Layout.preferredWidth: 24 }
                Button { text: "Capture"; onClicked: window.captureIntoStrip() }
            }

            ListView {
                id: strip
                orientation: ListView.Horizontal
                spacing: 12
                clip: true
                model: captures
                Layout.fillWidth: true
                Layout.fillHeight: true
                delegate: Column {
                    id: thumb
                    spacing: 4
                    required property string url
                    required property string captureId
                    required property int index
                    Image {
                        source: thumb.url
                        width: 180
                        height: 120
                        fillMode: Image.PreserveAspectFit
                        Rectangle { anchors.fill: parent; color: "transparent"; border.color: "white" }
                    }
                    Label {
                        readonly property var stored: ImageBuffer.size(thumb.captureId)
                        text: stored.width + " × " + stored.height
                        color: "white"
                    }
                    Button {
                        text: "Remove"
                        onClicked: { ImageBuffer.remove(thumb.captureId); thumb.ListView.view.model.remove(thumb.index) }
                    }
                }
            }
        }
    }
}
