// SPDX-License-Identifier: MIT
// Serving stored captures: lookups per second through the provider's requestPixmap (what an
// Image's load costs the store) and through ImageBuffer::size, with 10 to 100,000 entries.
// The lookups go over every entry in a random order. No pixel is copied: the served pixmap is
// the stored one.
//   bench_serving [--rounds N] [--lookups N] ENTRIES...
#include "benchutils.h"

#include <imagebuffer.h>

#include <QtCore/qrandom.h>
#include <QtGui/qguiapplication.h>
#include <QtGui/qpixmap.h>
#include <QtQml/qqmlengine.h>
#include <QtQuick/qquickimageprovider.h>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const Bench::CommandLine args(app, {{"rounds", 21}, {"lookups", 200000}}, "ENTRIES...");
    const int rounds = args.number("rounds");
    const int lookups = args.number("lookups");
    std::vector<int> counts;
    for (const QString &text : args.arguments())
        counts.push_back(text.toInt());
    if (rounds < 1 || lookups < 1 || counts.empty() || *std::min_element(counts.begin(), counts.end()) < 1)
        return Bench::usage("bench_serving [--rounds N>=1] [--lookups N>=1] ENTRIES>=1...");

    QQmlEngine engine;
    ImageBuffer *buffer = ImageBuffer::create(&engine, &engine);
    auto *provider = dynamic_cast<QQuickImageProvider *>(engine.imageProvider(QStringLiteral("native_utils_image")));
    QPixmap stored(64, 64);
    stored.fill(Qt::darkGreen);

    for (const int count : counts) {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            ids << QStringLiteral("%1").arg(1797000000000LL + i); // as captures name them
            buffer->add(ids.back(), stored.size(), &stored);
        }
        // Every entry, in a random order that is the same for every round and both ways in, so
        // that a large store is touched all over, as a cache of that size is.
        std::vector<QString> picks(ids.cbegin(), ids.cend());
        std::shuffle(picks.begin(), picks.end(), *QRandomGenerator::global());

        std::vector<double> viaProvider;
        std::vector<double> viaSize;
        qint64 sameKey = 0;
        for (int round = 0; round < rounds; ++round) {
            viaProvider.push_back(lookups / Bench::timeMs([&] {
                QSize size;
                for (int i = 0; i < lookups; ++i)
                    sameKey += provider->requestPixmap(picks[i % picks.size()], &size, {}).cacheKey() == stored.cacheKey();
            }) * 1000);
            viaSize.push_back(lookups / Bench::timeMs([&] {
                int width = 0;
                for (int i = 0; i < lookups; ++i)
                    width += buffer->size(picks[i % picks.size()]).width();
                sameKey += width == 0; // keeps the loop; never true
            }) * 1000);
        }
        const QString what = QStringLiteral("%1 entries").arg(count);
        Bench::printRow("serving", QStringLiteral("-"), 1, what, QStringLiteral("requestPixmap"),
                        Bench::summarise(viaProvider), "lookups/s");
        Bench::printRow("serving", QStringLiteral("-"), 1, what, QStringLiteral("size"), Bench::summarise(viaSize),
                        "lookups/s");
        const double allSame = sameKey == qint64(rounds) * lookups ? 1 : 0;
        Bench::printRow("serving", QStringLiteral("-"), 1, what, QStringLiteral("served pixmap is the stored one"),
                        {allSame, allSame, allSame}, "yes=1");
        for (const QString &id : std::as_const(ids))
            buffer->remove(id);
    }
    return 0;
}
