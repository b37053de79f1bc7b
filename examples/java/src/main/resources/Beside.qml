// SPDX-License-Identifier: MIT
// What the Java host shows beside the captures, as its users' windows do: a WebView with a
// local page, inside the window's rounded edge.
import QtQuick
import QtWebView

Item {
    width: 264
    // Loaded; the host still waits for the page's pixels in a capture.
    readonly property bool ready: view.loadProgress === 100 && !view.loading
    // The centre of the page in the window, where a capture shows the page's colour.
    readonly property point pageCentre: view.mapToItem(null, view.width / 2, view.height / 2)

    WebView {
        id: view
        anchors { fill: parent; topMargin: 24; bottomMargin: 24; rightMargin: 24 }
        url: Qt.resolvedUrl("page.html")
    }
}
