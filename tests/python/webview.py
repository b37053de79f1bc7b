#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The module beside Qt WebView in a Python (PyQt6) host:

    webview.py IMPORT_DIR PAGE

PyQt6 has no QtWebView binding, so WebEngine is initialised before the application, as WebView
needs; a WebView shows a local page in a second window; the first window is captured through
the module, the capture's pixels are checked, and the page is seen rendered in the second
window. Exits 0 when all of that holds.
"""
import sys
from pathlib import Path

from PyQt6.QtCore import QUrl
from PyQt6.QtGui import QColor, QGuiApplication
from PyQt6.QtQml import QQmlApplicationEngine
from PyQt6.QtWebEngineQuick import QtWebEngineQuick

from check import call, fetch_capture, load, showing_document, shows, singleton, verify, wait_for

PAGE = QColor("#3a7bd5")


def main():
    QtWebEngineQuick.initialize()
    app = QGuiApplication(sys.argv)
    import_path = sys.argv[1]
    engine = QQmlApplicationEngine()
    window = load(engine, import_path, showing_document("red"))
    page = Path(sys.argv[2]).resolve()
    web = QQmlApplicationEngine()
    browser = load(web, import_path, "import QtQuick\nimport QtWebView\n"
                   "Window { x: 200; width: 200; height: 150; visible: true\n"
                   f"  WebView {{ anchors.fill: parent; url: '{QUrl.fromLocalFile(str(page)).toString()}' }} }}\n")

    def page_shown():
        shown = browser.grabWindow()
        return not shown.isNull() and shown.pixelColor(shown.width() // 2, shown.height() // 2) == PAGE
    wait_for(page_shown, "the page shows in the WebView's window")

    url = call(singleton(engine, "WindowUtils"), "captureImage", "QQuickWindow*", window)
    capture = fetch_capture(engine, url).toImage()
    verify(capture.pixelColor(10, 10) == QColor("red"), f"the capture shows the window's colour: {capture.pixelColor(10, 10).name()}")
    window.setProperty("source", url)
    wait_for(lambda: shows(window), "the window shows its capture")
    print(f"webview.py: captured beside a WebView that shows {page.name}")
    del app
    return 0


if __name__ == "__main__":
    sys.exit(main())
