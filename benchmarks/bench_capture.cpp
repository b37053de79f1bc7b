// SPDX-License-Identifier: MIT
// From a window to an Image element that is Ready and holds its picture, five ways:
//   captureImage   WindowUtils.captureImage, then its URL
//   grabWindow     QQuickWindow::grabWindow alone: the floor, since no capture costs less
//   grabToImage    Qt Quick's own grab of the content item, then its result URL (asynchronous)
//   pngFile        the grab saved as a PNG file and loaded through a file: URL
//   handProvider   what an application writes without the module: the grab kept by an image
//                  provider of its own, which serves it as it is, then its URL
// The Image fills a second window of the same size. For the capture, grabToImage and the
// hand-written provider, the time goes on to the first frame of that window that shows the
// picture (its frameSwapped after Ready), as "captureImage to frame" and so on: making the
// texture is paid there, and it may cost more for one pixel format than for another. An Image's load converts a
// picture in any format but ARGB32 premultiplied and RGB32 to the former (Qt Quick's texture
// factory): where the grab comes in another format (OpenGL's RGBA), that conversion of one grab
// is timed apart, as "conversion".
// The contenders run interleaved in every round, each round starting with the next one. Each
// keeps what it produced (capture, grab, grab result, file) until its untimed clean-up, so that
// no contender's time includes freeing its result and every one is measured alike. Memory is the
// same for every contender too, as --cold says:
//   0, warm: the allocator keeps freed memory mapped, so every result lands in pages that were
//      touched before (no mmap for large blocks, no trim);
//   1, cold: every large block is mapped anew, so every result lands in fresh pages, which the
//      kernel zeroes on first touch, as for an application that keeps its captures.
// Left to glibc's own choice, the contender that pays for fresh pages is whichever allocates
// when nothing freed is at hand, so the comparison would depend on the order of the contenders.
//   bench_capture [--rounds N] [--warmup N] [--cold 0|1] WxH...
// Prints one row per size and contender (see benchutils.h), times in ms, under the benchmark
// "capture-warm" or "capture-cold"; cold, also the cost of first touch of the fresh pages that a
// result of each size needs ("firsttouch").
#include "benchutils.h"

#include <imagebuffer.h>
#include <windowutils.h>

#include <QtCore/qfile.h>
#include <QtCore/qhash.h>
#include <QtGui/qguiapplication.h>
#include <QtQuick/qquickitem.h>
#include <QtQuick/qquickimageprovider.h>
#include <QtQuick/qquickitemgrabresult.h>

#include <array>
#include <atomic>
#include <climits>
#include <functional>

#include <sys/mman.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr int imageReady = 1;
constexpr int imageError = 3;

// A window of its own that shows the pictures, so that showing one does not change what is
// captured; it counts its frames and keeps the time of the last one, which the render thread
// (if there is one) sets.
class Screen
{
public:
    explicit Screen(const QSize &size)
    {
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport zorv_native_utils\n"
                          "Image { cache: false; Component.onCompleted: ImageBuffer.init() }", QUrl());
        view.setContent(QUrl(), &component, component.create());
        if (!view.rootObject())
            qFatal("bench_capture: %s", qPrintable(component.errorString()));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [this] {
            lastFrameNs = clock.nsecsElapsed();
            ++frames;
        }, Qt::DirectConnection);
        view.resize(size);
        clock.start();
        view.show();
        Bench::spinUntil([&] { return frames > 0; });
    }

    QObject *image() const { return view.rootObject(); }

    // Waits for the first frame after the given count of them; returns its time.
    qint64 nextFrameNs(int after)
    {
        QElapsedTimer waited;
        waited.start();
        Bench::spinUntil([&] {
            if (waited.elapsed() > 30000)
                qFatal("bench_capture: no frame came");
            return frames > after;
        });
        return lastFrameNs;
    }

    QQuickView view;
    QElapsedTimer clock;
    std::atomic<int> frames = 0;
    std::atomic<qint64> lastFrameNs = 0;
};

// Gives the Image the URL and waits until it has loaded; fails loudly, as a wrong result
// must not pass for a fast one.
void show(QObject *image, const QUrl &url)
{
    image->setProperty("source", url);
    int status = 0;
    Bench::spinUntil([&] {
        status = image->property("status").toInt();
        return status == imageReady || status == imageError;
    });
    if (status != imageReady)
        qFatal("bench_capture: %s did not load", qPrintable(url.toString()));
}

// Sets the allocator for large blocks as the mode says (glibc; elsewhere it stays as it is).
void setMemory(bool cold)
{
#ifdef __GLIBC__
    if (cold) {
        mallopt(M_MMAP_THRESHOLD, 128 * 1024); // fixed, so glibc does not raise it after frees
    } else {
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
    }
#else
    Q_UNUSED(cold);
#endif
}

// Milliseconds to map fresh pages of the given size and touch each of them once.
double firstTouchMs(qsizetype bytes)
{
    const long page = sysconf(_SC_PAGESIZE);
    void *memory = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        qFatal("bench_capture: cannot map %lld bytes", qlonglong(bytes));
    const double ms = Bench::timeMs([&] {
        auto *bytesAt = static_cast<volatile char *>(memory);
        for (qsizetype at = 0; at < bytes; at += page)
            bytesAt[at] = 1;
    });
    munmap(memory, size_t(bytes));
    return ms;
}

// The image provider that an application writes for its grabs: it keeps each grab under an
// identifier of its own and serves it as it is.
class GrabProvider : public QQuickImageProvider
{
public:
    GrabProvider() : QQuickImageProvider(QQuickImageProvider::Image) { }

    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        const QImage grab = grabs.value(id);
        *size = grab.size();
        return grab;
    }

    QHash<QString, QImage> grabs;
};

struct Contender
{
    const char *name;
    std::function<void()> run;     // timed
    std::function<void()> cleanUp; // not timed
    bool shows;                    // whether it shows its picture in the Image
    const char *toFrame = nullptr; // the row of its time to the frame, if it is measured
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const Bench::CommandLine args(app, {{"rounds", 21}, {"warmup", 2}, {"cold", 0}}, "WxH...");
    const int rounds = args.number("rounds");
    const int warmup = args.number("warmup");
    const bool cold = args.number("cold") != 0;
    setMemory(cold);
    std::vector<QSize> sizes;
    for (const QString &text : args.arguments())
        sizes.push_back(Bench::parseSize(text));
    if (rounds < 1 || warmup < 0 || sizes.empty()
        || std::any_of(sizes.begin(), sizes.end(), [](const QSize &s) { return s.isEmpty(); }))
        return Bench::usage("bench_capture [--rounds N>=1] [--warmup N>=0] [--cold 0|1] WxH...");

    for (const QSize &size : sizes) {
        Bench::Scene scene(size);
        QQuickView &view = scene.view;
        if (&size == &sizes.front())
            Bench::printInfo("Qt", QString::fromLatin1(qVersion()));
        Screen screen(size);
        QObject *image = screen.image();
        QString captureId;
        QImage grab;
        QSharedPointer<QQuickItemGrabResult> grabResult;
        int file = 0;
        auto *grabs = new GrabProvider; // the engine owns it
        screen.view.engine()->addImageProvider(QStringLiteral("grabs"), grabs);
        int grabId = 0;
        std::array<Contender, 5> contenders{{
            {"captureImage",
             [&] {
                 const QUrl url = WindowUtils::get()->captureImage(&view);
                 show(image, url);
                 captureId = url.path().mid(1);
             },
             [&] { ImageBuffer::get()->remove(captureId); }, true, "captureImage to frame"},
            {"grabWindow", [&] { grab = view.grabWindow(); }, [&] { grab = QImage(); }, false},
            {"grabToImage",
             [&] {
                 grabResult = view.contentItem()->grabToImage();
                 bool ready = false;
                 QObject::connect(grabResult.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
                 Bench::spinUntil([&] { return ready; });
                 show(image, grabResult->url());
             },
             [&] { grabResult.reset(); }, true, "grabToImage to frame"},
            {"pngFile",
             [&] {
                 const QString path = scene.dir.filePath(QStringLiteral("grab%1.png").arg(++file));
                 grab = view.grabWindow();
                 if (!grab.save(path))
                     qFatal("bench_capture: cannot write %s", qPrintable(path));
                 show(image, QUrl::fromLocalFile(path));
             },
             [&] {
                 grab = QImage();
                 QFile::remove(scene.dir.filePath(QStringLiteral("grab%1.png").arg(file)));
             }, true},
            {"handProvider",
             [&] {
                 const QString id = QString::number(++grabId);
                 grabs->grabs.insert(id, view.grabWindow());
                 show(image, QUrl(QStringLiteral("image://grabs/") + id));
             },
             [&] { grabs->grabs.clear(); }, true, "handProvider to frame"},
        }};

        std::array<std::vector<double>, std::tuple_size_v<decltype(contenders)>> samples;
        std::array<std::vector<double>, std::tuple_size_v<decltype(contenders)>> toFrame;
        const auto ms = [&](qint64 from, qint64 to) { return (to - from) / 1e6; };
        for (int round = 0; round < warmup + rounds; ++round) {
            for (size_t i = 0; i < contenders.size(); ++i) {
                const size_t c = (i + round) % contenders.size(); // each round starts with the next one
                const Contender &contender = contenders[c];
                scene.changeContent(); // so that every contender renders what it captures
                const qint64 start = screen.clock.nsecsElapsed();
                contender.run();
                const qint64 ready = screen.clock.nsecsElapsed();
                // The Image changed at Ready, so the window's next frame is the first to show it.
                const qint64 frame = contender.toFrame ? screen.nextFrameNs(screen.frames) : 0;
                contender.cleanUp();
                image->setProperty("source", QUrl());
                // The frame without the picture, before the next contender runs.
                if (contender.shows)
                    screen.nextFrameNs(screen.frames);
                if (round >= warmup) {
                    samples[c].push_back(ms(start, ready));
                    if (contender.toFrame)
                        toFrame[c].push_back(ms(start, frame));
                }
            }
        }
        const QString what = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const char *benchmark = cold ? "capture-cold" : "capture-warm";
        for (size_t c = 0; c < contenders.size(); ++c) {
            Bench::printRow(benchmark, Bench::sceneGraphName(&view), view.devicePixelRatio(), what,
                            QLatin1String(contenders[c].name), Bench::summarise(samples[c]), "ms");
            if (contenders[c].toFrame) {
                Bench::printRow(benchmark, Bench::sceneGraphName(&view), view.devicePixelRatio(), what,
                                QLatin1String(contenders[c].toFrame), Bench::summarise(toFrame[c]), "ms");
            }
        }
        const QImage sample = view.grabWindow();
        if (sample.format() != QImage::Format_ARGB32_Premultiplied && sample.format() != QImage::Format_RGB32) {
            std::vector<double> conversions;
            QImage converted;
            for (int round = 0; round < rounds; ++round) {
                conversions.push_back(Bench::timeMs(
                    [&] { converted = sample.convertToFormat(QImage::Format_ARGB32_Premultiplied); }));
                converted = QImage();
            }
            Bench::printRow(benchmark, Bench::sceneGraphName(&view), view.devicePixelRatio(), what,
                            QStringLiteral("conversion"), Bench::summarise(conversions), "ms");
        }
        if (cold) {
            const QSize pixels = (QSizeF(size) * view.devicePixelRatio()).toSize();
            std::vector<double> touches;
            for (int round = 0; round < rounds; ++round)
                touches.push_back(firstTouchMs(qsizetype(pixels.width()) * pixels.height() * 4));
            Bench::printRow("firsttouch", Bench::sceneGraphName(&view), view.devicePixelRatio(), what,
                            QStringLiteral("fresh pages for w x h x 4 bytes"), Bench::summarise(touches), "ms");
        }
    }
    return 0;
}
