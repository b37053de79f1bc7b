# SPDX-License-Identifier: MIT
"""What the Python tests share: documents, waits and failures that end the program."""
import sys
import time
from pathlib import Path

from PyQt6.QtCore import Q_ARG, Q_RETURN_ARG, QByteArray, QCoreApplication, QMetaObject, QSize, QUrl
from PyQt6.QtQml import qmlTypeId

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


def singleton(engine, name):
    """The module's singleton of that name, from the engine's lookup."""
    # Qt 6.4's engine finds a singleton by its type id only.
    type_id = qmlTypeId("zorv_native_utils", 1, 0, name)
    verify(type_id >= 0, f"{name} has no QML type id")
    instance = engine.singletonInstance(type_id)
    instance = instance.toQObject() if hasattr(instance, "toQObject") else instance
    verify(instance is not None, f"the engine gave no {name}")
    return instance


# What each invokable method called here returns.
RESULTS = {"captureImage": QUrl, "size": QSize, "toUrl": QUrl, "remove": None}


def call(obj, name, argument_type, argument):
    """Calls an invokable method through the meta-object, as QML does, and returns its result."""
    result = RESULTS[name]
    arguments = [Q_ARG(argument_type, argument)]
    if result is None:
        QMetaObject.invokeMethod(obj, name, *arguments)
        return None
    return QMetaObject.invokeMethod(obj, name, Q_RETURN_ARG(result), *arguments)


def shows(window):
    return window.property("shown") is True
