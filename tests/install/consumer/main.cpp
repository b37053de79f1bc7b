// SPDX-License-Identifier: MIT
// A native caller of the installed package: stores a pixmap and checks its URL and size, and
// reads it back. The headers by both names: under the package's folder, and bare as 1.0.x has them.
#include <zorv_native_utils/imagebuffer.h>
#include <nativeutilsmeta.h>

#include <QtGui/qguiapplication.h>
#include <QtGui/qpixmap.h>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QPixmap pixmap(4, 3);
    pixmap.fill(Qt::red);
    ImageBuffer *buffer = ImageBuffer::get();
    const QUrl url = buffer->add(QStringLiteral("consumer"), pixmap.size(), &pixmap);
    const bool ok = url == buffer->toUrl(QStringLiteral("consumer"))
            && url.toString() == QLatin1String("image://native_utils_image/consumer")
            && buffer->size(url.toString()) == QSize(4, 3) && NativeUtilsMeta::revisionVersion() == 3
            && buffer->pixmap(url.toString()).cacheKey() == pixmap.cacheKey();
    std::printf("consumer: %s %s\n", qPrintable(url.toString()), ok ? "ok" : "FAILED");
    return ok ? 0 : 1;
}
