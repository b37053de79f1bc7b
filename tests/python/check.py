# SPDX-License-Identifier: MIT
"""What the Python tests share: documents, waits and failures that end the program."""
import sys
import time
from pathlib import Path

from PyQt6.QtCore import QByteArray, QCoreApplication, QUrl

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "examples" / "python"))
from host import fetch_capture  # noqa: E402,F401  (the host's own fetch, as the tests use it)


def fail(why):
    print(f"FAIL: {why}", file=sys.stderr)
    sys.exit(1)


def verify(condition, what):
    if not condition:
        fail(what)


def wait_for(condition, what):
    """Runs the event loop until the condition holds, or fails after 30 s."""
    deadline = time.monotonic() + 30
    while not condition():
        if time.monotonic() > deadline:
            fail(f"timed out waiting: {what}")
        QCoreApplication.processEvents()
        time.sleep(0.005)


def load(engine, import_path, document):
    """The engine, with the module's import path, loads the document; its window, exposed."""
    engine.addImportPath(import_path)
    engine.loadData(QByteArray(document.encode()), QUrl("file:///check.qml"))
    verify(engine.rootObjects(), "the document did not load")
    window = engine.rootObjects()[0]
    wait_for(window.isExposed, "the window is exposed")
    return window


def showing_document(color):
    """A window that shows the capture at the URL of its property source, once it has one."""
    return ("import QtQuick\nimport zorv_native_utils\n"
            f"Window {{ id: root; width: 160; height: 120; visible: true; color: '{color}'\n"
            "  property url source\n"
            "  readonly property bool shown: shot.status === Image.Ready\n"
            "  Component.onCompleted: ImageBuffer.init()\n"
            "  Image { id: shot; source: root.source; cache: false; x: 80; width: 80; height: 60 } }\n")


def shows(window):
    return window.property("shown") is True
