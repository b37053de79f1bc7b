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
        const url = WindowUtils.captureImage(window)
        captures.append({ url: String(url), id: String(url).substring(ImageBuffer.toUrl("").toString().length) })
        return url
    }

    function applyRadius() { WindowUtils.setRadius(window, radius.value) }
    onWidthChanged: applyRadius()
    onHeightChanged: applyRadius()
    Component.onCompleted: { ImageBuffer.init(); applyRadius() }

    ListModel { id: captures }

    Rectangle {
        anchors.fill: parent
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
                    id: radius
                    from: 0; to: 60; value: 24
                    Layout.fillWidth: true
                    onMoved: window.applyRadius()
                }
                Label { text: Math.trunc(radius.value); color: "white"; Layout.preferredWidth: 24 }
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
                    required property string id
                    required property int index
                    Image {
                        source: thumb.url
                        width: 180
                        height: 120
                        fillMode: Image.PreserveAspectFit
                        Rectangle { anchors.fill: parent; color: "transparent"; border.color: "white" }
                    }
                    Label {
                        readonly property var stored: ImageBuffer.size(thumb.id)
                        text: stored.width + " × " + stored.height
                        color: "white"
                    }
                    Button {
                        text: "Remove"
                        onClicked: { ImageBuffer.remove(thumb.id); thumb.ListView.view.model.remove(thumb.index) }
                    }
                }
            }
        }
    }
}
