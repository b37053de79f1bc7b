// SPDX-License-Identifier: MIT
// Example host: shows a rounded window that captures itself into a strip of thumbnails.
//   zorv_host                    run interactively
//   zorv_host --snapshot F.png   render, capture the window through the module, write F.png, exit
// The module is found through the QML import path (QML_IMPORT_PATH or -I DIR).
#include <QtCore/qcommandlineparser.h>
#include <QtCore/qtimer.h>
#include <QtGui/qguiapplication.h>
#include <QtGui/qpixmap.h>
#include <QtQml/qqmlapplicationengine.h>
#include <QtQuick/qquickimageprovider.h>
#include <QtQuick/qquickwindow.h>

#include <cstdio>

namespace {

// Fetches a capture from the engine's image provider, as any Image element would.
QPixmap fetchCapture(QQmlEngine &engine, const QUrl &url)
{
    auto *provider = dynamic_cast<QQuickImageProvider *>(engine.imageProvider(url.host()));
    if (!provider)
        return {};
    QSize size;
    return provider->requestPixmap(url.path().mid(1), &size, {});
}

int snapshot(QQmlApplicationEngine &engine, QQuickWindow *window, const QString &file)
{
    QVariant result;
    QMetaObject::invokeMethod(window, "captureIntoStrip", Q_RETURN_ARG(QVariant, result));
    const QUrl url = result.toUrl();
    const QPixmap capture = fetchCapture(engine, url);
    if (capture.isNull() || !capture.save(file)) {
        std::fprintf(stderr, "zorv_host: could not write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("zorv_host: wrote %s (%dx%d) from %s\n", qPrintable(file), capture.width(), capture.height(),
                qPrintable(url.toString()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption snapshotOption(QStringLiteral("snapshot"),
        QStringLiteral("Render, capture the window and write the capture to <file>, then exit."),
        QStringLiteral("file"));
    const QCommandLineOption importOption(QStringLiteral("I"), QStringLiteral("Add <dir> to the QML import path."),
                                          QStringLiteral("dir"));
    parser.addOptions({snapshotOption, importOption});
    // process() would name a bad option but not how to call; a stray argument it would ignore.
    if (!parser.parse(app.arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty()
            ? QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first())
            : parser.errorText();
        std::fprintf(stderr, "zorv_host: %s\n%s", qPrintable(error), qPrintable(parser.helpText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp();

    QQmlApplicationEngine engine;
    for (const QString &dir : parser.values(importOption))
        engine.addImportPath(dir);
    engine.load(QUrl::fromLocalFile(QStringLiteral(ZORV_HOST_QML)));
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    if (!parser.isSet(snapshotOption))
        return app.exec();

    // Two captures fill the strip; the third, of the window showing them, is the snapshot.
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
        if (++frames == 1) {
            QMetaObject::invokeMethod(window, "captureIntoStrip");
            QMetaObject::invokeMethod(window, "captureIntoStrip");
        } else if (frames == 3) {
            QTimer::singleShot(0, &app, [&] { app.exit(snapshot(engine, window, parser.value(snapshotOption))); });
        }
        window->update();
    });
    return app.exec();
}
