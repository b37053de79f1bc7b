// SPDX-License-Identifier: MIT
// Memory per capture: resident memory growth over a series of captures of one window, against
// the pixels they hold (width x height x 4 bytes at ratio 1), and what remove gives back.
//   bench_memory [--captures N] WxH
#include "benchutils.h"

#include <imagebuffer.h>
#include <windowutils.h>

#include <QtCore/qfile.h>
#include <QtGui/qguiapplication.h>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Resident memory of this process in MiB (Linux).
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// Gives the blocks that the allocator keeps for reuse back to the system (glibc).
void trim()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const Bench::CommandLine args(app, {{"captures", 50}}, "WxH");
    const int captures = args.number("captures");
    const QSize size = Bench::parseSize(args.arguments().value(0));
    if (captures < 1 || size.isEmpty())
        return Bench::usage("bench_memory [--captures N>=1] WxH");

    Bench::Scene scene(size);
    const auto captureAndRemove = [&] {
        const QUrl url = WindowUtils::get()->captureImage(&scene.view);
        ImageBuffer::get()->remove(url.path().mid(1));
    };
    for (int i = 0; i < 3; ++i) // the first captures also grow Qt's own caches
        captureAndRemove();
    // The start holds no freed block that a capture could reuse (glibc keeps them), else the
    // first capture would cost nothing and the growth come out as pixels x (N - 1) / N.
    trim();

    const double before = residentMiB();
    QStringList ids;
    for (int i = 0; i < captures; ++i)
        ids << WindowUtils::get()->captureImage(&scene.view).path().mid(1);
    const double kept = residentMiB();
    for (const QString &id : std::as_const(ids))
        ImageBuffer::get()->remove(id);
    const double after = residentMiB();
    trim(); // shows that the blocks that remove freed are free
    const double trimmed = residentMiB();

    const qreal dpr = scene.view.devicePixelRatio();
    const double pixels = size.width() * dpr * size.height() * dpr * 4 / (1024.0 * 1024.0);
    const QString what = QStringLiteral("%1x%2, %3 captures").arg(size.width()).arg(size.height()).arg(captures);
    const QString sceneGraph = Bench::sceneGraphName(&scene.view);
    const auto row = [&](const char *name, double value) {
        Bench::printRow("memory", sceneGraph, dpr, what, QLatin1String(name), {value, value, value}, "MiB");
    };
    row("growth per capture", (kept - before) / captures);
    row("pixels per capture", pixels);
    row("given back by remove, per capture", (kept - after) / captures);
    row("given back after malloc_trim, per capture", (kept - trimmed) / captures);
    return 0;
}
