// SPDX-License-Identifier: MIT
import QtQuick
import zorv_native_utils

Window {
    id: window
    width: 160; height: 120; visible: true
    color: "#008080"
    Component.onCompleted: WindowUtils.setRadius(window, 24)
}
