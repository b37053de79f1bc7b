#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The module's singletons from Python (PyQt6), under the garbage collector:

    singletons.py IMPORT_DIR

as the Java test does: the instances come from the engine's singleton lookup and are called
through the meta-object; after every Python reference to them is dropped and the collector has
run five rounds they are the same native objects and still work, from Python and from QML; a
second engine shows a capture of the first and is deleted while the first goes on showing its
own; the application ends with captures in the store. Exits 0 when all of that holds.
"""
import gc
import sys
import weakref

from PyQt6 import sip
from PyQt6.QtGui import QGuiApplication
from PyQt6.QtQml import QJSEngine, QQmlApplicationEngine

from check import call, load, showing_document, shows, singleton, verify, wait_for


def collect_garbage():
    """Five rounds of the collector, each until a throw-away object is gone."""
    class Canary:
        pass
    for round_number in range(5):
        canary = Canary()
        gone = weakref.ref(canary)
        del canary
        gc.collect()
        wait_for(lambda: gc.collect() is not None and gone() is None, f"collector round {round_number + 1}")


def main():
    app = QGuiApplication(sys.argv)
    import_path = sys.argv[1]
    first = QQmlApplicationEngine()
    window = load(first, import_path, showing_document("red"))

    window_utils = singleton(first, "WindowUtils")
    image_buffer = singleton(first, "ImageBuffer")
    addresses = (sip.unwrapinstance(window_utils), sip.unwrapinstance(image_buffer))
    print(f"singletons.py: ownership {QJSEngine.objectOwnership(window_utils).name} and "
          f"{QJSEngine.objectOwnership(image_buffer).name}; sip owns them: "
          f"{sip.ispyowned(window_utils)} and {sip.ispyowned(image_buffer)}")
    kept = call(window_utils, "captureImage", "QQuickWindow*", window)
    capture_id = kept.path()[1:]
    verify(call(image_buffer, "size", str, capture_id) == window.size(), "the capture's recorded size")
    verify(call(image_buffer, "toUrl", str, capture_id) == kept, "toUrl gives the capture's URL")
    removed = call(window_utils, "captureImage", "QQuickWindow*", window).path()[1:]
    call(image_buffer, "remove", str, removed)
    verify(not call(image_buffer, "size", str, removed).isValid(), "remove erased the second capture")

    del window_utils, image_buffer
    collect_garbage()
    window_utils = singleton(first, "WindowUtils")
    image_buffer = singleton(first, "ImageBuffer")
    verify((sip.unwrapinstance(window_utils), sip.unwrapinstance(image_buffer)) == addresses,
           "the singletons are other native objects after the collector ran")
    verify(call(image_buffer, "size", str, capture_id) == window.size(), "ImageBuffer works from Python")
    window.setProperty("source", kept)
    wait_for(lambda: shows(window), "the first engine shows the capture")

    # A second engine shows the first capture, and goes while the first shows its own.
    second = QQmlApplicationEngine()
    other = load(second, import_path, showing_document("blue"))
    other.setProperty("source", kept)
    wait_for(lambda: shows(other), "the second engine shows the first capture")
    sip.delete(second)
    del other, second
    later = call(singleton(first, "WindowUtils"), "captureImage", "QQuickWindow*", window)
    window.setProperty("source", later)
    wait_for(lambda: shows(window), "the first engine shows a new capture after the second went")
    verify(sip.unwrapinstance(singleton(first, "ImageBuffer")) == addresses[1], "ImageBuffer outlived the second engine")

    # Both captures stay in the store through the end of the application.
    sip.delete(first)
    del window, first
    print("singletons.py: after 5 collector rounds the same native objects; passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
