// SPDX-License-Identifier: MIT
// Uses the module's whole QML API from typed functions, so qmllint checks that its tools
// resolve every type the API names. Linted only, never run.
import QtQuick
import zorv_native_utils

Window {
    id: root

    property url shot
    property size shotSize
    property int version: NativeUtilsMeta.majorVersion * 10000 + NativeUtilsMeta.minorVersion * 100
                          + NativeUtilsMeta.revisionVersion

    function capture(): void {
        ImageBuffer.init()
        shot = WindowUtils.captureImage(root)
        shotSize = ImageBuffer.size(String(shot))
    }

    function round(radius: real): void {
        WindowUtils.setRadius(root, radius)
    }

    function urlOf(id: string): url {
        return ImageBuffer.toUrl(id)
    }

    function widthOf(id: string): int {
        return ImageBuffer.size(id).width
    }

    function forget(id: string): void {
        ImageBuffer.remove(id)
    }

    function versionText(): string {
        return NativeUtilsMeta.majorVersion + "." + NativeUtilsMeta.minorVersion + "."
                + NativeUtilsMeta.revisionVersion
    }

    function windowsInfo(): var {
        return MacWindows.appWindowsInfo
    }

    function screenArea(): int {
        const main = MacScreens.mainScreenSize
        const current = MacScreens.currentScreenSize
        return main.width * main.height + current.width * current.height
    }

    function mousePositions(): list<point> {
        return [MacMouse.mouseMove, MacMouse.leftMousePress, MacMouse.leftMouseRelease,
                MacMouse.leftMouseDrag, MacMouse.rightMousePress, MacMouse.rightMouseRelease,
                MacMouse.rightMouseDrag]
    }
}
