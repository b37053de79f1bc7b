// SPDX-License-Identifier: MIT
// setRadius against the radius on one window: only the part of each corner ellipse that
// reaches the window is built, so the cost has the window's size as its bound.
//   bench_radius [--rounds N] RADIUS...   on a 1920 x 1080 window
#include "benchutils.h"

#include <windowutils.h>

#include <QtGui/qguiapplication.h>
#include <QtQuick/qquickwindow.h>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const Bench::CommandLine args(app, {{"rounds", 21}}, "RADIUS...");
    const int rounds = args.number("rounds");
    std::vector<double> radii;
    for (const QString &text : args.arguments())
        radii.push_back(text.toDouble());
    if (rounds < 1 || radii.empty())
        return Bench::usage("bench_radius [--rounds N>=1] RADIUS...");
    const QSize size(1920, 1080);

    // Not shown: the cost measured is the region's, which every platform pays.
    QQuickWindow window;
    window.resize(size);
    const QString what = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    for (const double radius : radii) {
        std::vector<double> samples;
        for (int round = 0; round < rounds; ++round)
            samples.push_back(Bench::timeMs([&] { WindowUtils::get()->setRadius(&window, radius); }));
        Bench::printRow("radius", QStringLiteral("-"), 1, what, QStringLiteral("radius %1").arg(radius),
                        Bench::summarise(samples), "ms");
    }
    return 0;
}
