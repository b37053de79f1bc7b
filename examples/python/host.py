#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Example host driven through Python bindings (PyQt6), as hosts in other languages are.

    host.py -I DIR                     a rounded window that captures itself and shows the capture
    host.py -I DIR --snapshot F.png    render offscreen, capture through the module, write F.png

DIR is the folder that holds the module folder (build/default/qml after a build); the
engine loads the module's plugin from there, so this process links nothing of it.
"""
import argparse
import sys
from pathlib import Path

from PyQt6 import sip
from PyQt6.QtCore import QSize, QTimer, QUrl
from PyQt6.QtGui import QGuiApplication
from PyQt6.QtQml import QQmlApplicationEngine
from PyQt6.QtQuick import QQuickImageProvider


def fetch_capture(engine, url):
    """The capture's pixmap, from the engine's image provider as an Image would get it."""
    base = engine.imageProvider(url.host())
    if base is None:
        return None
    # PyQt hands out the provider as its base class; the module's is a pixmap provider.
    provider = sip.cast(base, QQuickImageProvider)
    pixmap, _ = provider.requestPixmap(url.path()[1:], QSize())
    return pixmap


def main():
    app = QGuiApplication(sys.argv)
    app.setApplicationName("zorv_native_utils from Python")
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-I", dest="import_paths", action="append", default=[], metavar="DIR",
                        help="add DIR to the QML import path")
    parser.add_argument("--snapshot", metavar="FILE", help="write a capture of the window to FILE and exit")
    args = parser.parse_args(app.arguments()[1:])

    engine = QQmlApplicationEngine()
    for path in args.import_paths:
        engine.addImportPath(path)
    engine.load(QUrl.fromLocalFile(str(Path(__file__).parent.parent / "qml" / "main.qml")))
    if not engine.rootObjects():
        return 1
    window = engine.rootObjects()[0]
    if not args.snapshot:
        return app.exec()

    def write_snapshot():
        # The window now shows its first capture; this second one is the snapshot.
        url = QUrl(window.captureWindow())
        capture = fetch_capture(engine, url)
        ok = capture is not None and not capture.isNull() and capture.save(args.snapshot)
        # Not shown, it goes from the store once written.
        del capture
        window.removeCapture(url.toString())
        print(f"host.py: {'wrote' if ok else 'could not write'} {args.snapshot} from {url.toString()}",
              file=sys.stdout if ok else sys.stderr)
        app.exit(0 if ok else 1)

    window.captureShown.connect(lambda: QTimer.singleShot(0, write_snapshot))
    QTimer.singleShot(20000, lambda: app.exit(2))
    return app.exec()


if __name__ == "__main__":
    sys.exit(main())
