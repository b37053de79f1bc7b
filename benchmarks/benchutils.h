// SPDX-License-Identifier: MIT
#ifndef BENCHUTILS_H
#define BENCHUTILS_H

// Shared by the benchmarks: timing statistics, the rows they print, and the scene they capture.
#include <QtCore/qcommandlineparser.h>
#include <QtCore/qcoreapplication.h>
#include <QtCore/qelapsedtimer.h>
#include <QtCore/qstringlist.h>
#include <QtCore/qtemporarydir.h>
#include <QtGui/qimage.h>
#include <QtGui/qpainter.h>
#include <QtQml/qqmlcomponent.h>
#include <QtQuick/qquickitem.h>
#include <QtQuick/qquickview.h>
#include <QtQuick/qsgrendererinterface.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace Bench {

// Median, fastest and slowest of a series of samples.
struct Summary
{
    double median = 0;
    double min = 0;
    double max = 0;
};

inline Summary summarise(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

// One result row, tab-separated, which benchmarks/run.py reads:
// benchmark, scene graph, device pixel ratio, case, contender, median, min, max, unit.
inline void printRow(const char *benchmark, const QString &sceneGraph, double dpr, const QString &what,
                     const QString &contender, const Summary &s, const char *unit)
{
    std::printf("%s\t%s\t%g\t%s\t%s\t%.6g\t%.6g\t%.6g\t%s\n", benchmark, qPrintable(sceneGraph), dpr,
                qPrintable(what), qPrintable(contender), s.median, s.min, s.max, unit);
    std::fflush(stdout);
}

// A fact about the run, for the report: "info", key, value.
inline void printInfo(const char *key, const QString &value)
{
    std::printf("info\t%s\t%s\n", key, qPrintable(value));
    std::fflush(stdout);
}

// The scene graph a shown window renders with.
inline QString sceneGraphName(QQuickWindow *window)
{
    switch (window->rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software:
        return QStringLiteral("software");
    case QSGRendererInterface::OpenGL:
        return QStringLiteral("opengl");
    default:
        return QStringLiteral("other");
    }
}

// Milliseconds that work() takes.
template <typename Work>
double timeMs(Work &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// Spins the event loop until done() holds: asynchronous work (a grab, an image load) is
// counted to its end, not merely started.
template <typename Done>
void spinUntil(Done &&done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A representative window: cards with rounded corners, gradients, text and a picture, laid
// out to fill the window at any size, as an application's window is rather than a bare one.
class Scene
{
public:
    explicit Scene(const QSize &size)
    {
        QImage picture(256, 256, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        QRadialGradient gradient(128, 128, 128);
        gradient.setColorAt(0, QColor(250, 200, 60));
        gradient.setColorAt(1, QColor(40, 90, 160));
        painter.setBrush(gradient);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(picture.rect());
        painter.end();
        picturePath = dir.filePath(QStringLiteral("picture.png"));
        picture.save(picturePath);

        QQmlComponent component(view.engine());
        component.setData(R"(
            import QtQuick
            Rectangle {
                id: root
                property url picture
                property int generation
                gradient: Gradient {
                    GradientStop { position: 0; color: "#1d2b3a" }
                    GradientStop { position: 1; color: "#3b2a4d" }
                }
                Grid {
                    anchors.fill: parent
                    anchors.margins: root.width / 80
                    columns: 12
                    spacing: root.width / 160
                    Repeater {
                        model: 96
                        Rectangle {
                            required property int index
                            width: (root.width - root.width / 40) / 12 - root.width / 160
                            height: (root.height - root.width / 40) / 8 - root.width / 160
                            radius: width / 10
                            border.color: "#80ffffff"
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.hsva(index / 96, 0.5, 0.9, 1) }
                                GradientStop { position: 1; color: Qt.hsva(index / 96, 0.7, 0.5, 1) }
                            }
                            Image {
                                source: root.picture
                                width: parent.width / 2; height: width
                                anchors.horizontalCenter: parent.horizontalCenter
                                y: parent.height / 10
                                smooth: true
                            }
                            Text {
                                anchors.bottom: parent.bottom; anchors.bottomMargin: parent.height / 10
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "Card " + (index + 1) + "\nCapture " + root.generation
                                horizontalAlignment: Text.AlignHCenter
                                font.pixelSize: parent.height / 9
                                color: "white"
                            }
                        }
                    }
                }
            })",
                          QUrl());
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("picture"), QUrl::fromLocalFile(picturePath)}});
        view.setContent(QUrl(), &component, root);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(size);
        view.show();
        spinUntil([&] { return view.isExposed(); });
        view.grabWindow(); // every picture loaded and the first frame rendered
    }

    // Changes every card's text, so that the next grab renders the window anew rather than
    // handing back the last frame, as the window of an application in use would.
    void changeContent()
    {
        QQuickItem *root = view.rootObject();
        root->setProperty("generation", root->property("generation").toInt() + 1);
    }

    QQuickView view;
    QTemporaryDir dir;

private:
    QString picturePath;
};

// A benchmark's command line: whole-number options with their defaults, then arguments.
class CommandLine
{
public:
    CommandLine(const QCoreApplication &app, std::initializer_list<std::pair<const char *, int>> options,
                const char *arguments)
    {
        for (const auto &[name, byDefault] : options)
            parser.addOption({QLatin1String(name), QLatin1String(name), QStringLiteral("n"), QString::number(byDefault)});
        parser.addPositionalArgument(QLatin1String(arguments), QLatin1String(arguments));
        parser.process(app);
    }
    int number(const char *name) const { return parser.value(QLatin1String(name)).toInt(); }
    QStringList arguments() const { return parser.positionalArguments(); }

private:
    QCommandLineParser parser;
};

// Says how to call the benchmark; its exit code.
inline int usage(const char *text)
{
    std::fprintf(stderr, "usage: %s\n", text);
    return 2;
}

// "640x480" into a size; an invalid size for anything else.
inline QSize parseSize(const QString &text)
{
    const QStringList parts = text.split(u'x');
    if (parts.size() != 2)
        return {};
    return {parts[0].toInt(), parts[1].toInt()};
}

} // namespace Bench

#endif
