// SPDX-License-Identifier: MIT
#include "imagebuffer.h"
#include "imagebuffer_p.h"
#include "singleton_p.h"

#include <QtQml/qqmlengine.h>

namespace {
// Views of literals, so that nothing is made when the library loads or destroyed when it unloads.
constexpr QStringView providerId = u"native_utils_image";
constexpr QStringView urlPrefix = u"image://native_utils_image/";

// The identifier that the part of an image URL after the prefix names, however much of it is
// escaped: toUrl escapes each '%' of an identifier, and Qt's URL parsing and the engine keep or
// add escapes of their own, so the part decoded once is the identifier. Only a '%' and two hex
// digits are an escape: QUrl::fromPercentEncoding takes any two characters after a '%' for one
// ("a%g1" would name "aq"), so each other '%' is escaped first.
bool isAsciiHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QString idOfUrlPart(const QString &part)
{
    if (!part.contains(u'%'))
        return part;
    QByteArray utf8 = part.toUtf8();
    for (qsizetype i = utf8.indexOf('%'); i >= 0; i = utf8.indexOf('%', i + 1)) {
        if (i + 2 >= utf8.size() || !isAsciiHexDigit(utf8.at(i + 1)) || !isAsciiHexDigit(utf8.at(i + 2)))
            utf8.insert(i + 1, "25");
    }
    return QUrl::fromPercentEncoding(utf8);
}

// The identifier that a caller's text names: a bare identifier, or the text of its URL.
QString idOfText(const QString &idOrUrl)
{
    // The prefix is the URL's scheme and host, which are case-insensitive.
    const bool isUrl = idOrUrl.startsWith(urlPrefix, Qt::CaseInsensitive);
    return isUrl ? idOfUrlPart(idOrUrl.sliced(urlPrefix.size())) : idOrUrl;
}
} // namespace

ImageEntry ImageStore::value(const QString &id) const
{
    const QMutexLocker lock(&mutex);
    return entries.value(id);
}

void ImageStore::insert(const QString &id, ImageEntry entry)
{
    const QMutexLocker lock(&mutex);
    std::swap(entries[id], entry); // the replaced pixmap is freed by the caller, unlocked
}

void ImageStore::remove(const QString &id)
{
    ImageEntry removed; // released after the lock, so no reader waits on freeing pixels
    const QMutexLocker lock(&mutex);
    removed = entries.take(id);
}

ImageBufferPrivate::ImageBufferPrivate(ImageBuffer *owner, std::shared_ptr<ImageStore> store)
    : QQuickImageProvider(QQmlImageProviderBase::Pixmap), q(owner), store(std::move(store))
{
}

QPixmap ImageBufferPrivate::requestPixmap(const QString &id, QSize *size, const QSize &)
{
    ImageEntry entry = store->value(idOfUrlPart(id));
    if (size)
        *size = entry.size;
    return std::move(entry.pixmap);
}

ImageBuffer::ImageBuffer() : d(new ImageBufferPrivate(this, std::make_shared<ImageStore>()))
{
    d->setParent(this); // so that it moves with the instance
    adoptSingleton(this);
}

ImageBuffer::~ImageBuffer()
{
    delete d;
}

ImageBuffer *ImageBuffer::create(QQmlEngine *engine, QJSEngine *)
{
    ImageBuffer *buffer = get();
    if (engine)
        engine->addImageProvider(providerId.toString(), new ImageBufferPrivate(buffer, buffer->d->store));
    return buffer;
}

ImageBuffer *ImageBuffer::get()
{
    static ImageBuffer instance;
    return &instance;
}

// The exported signature is the 1.0 ABI (QSize by reference), which 1.x keeps.
QUrl ImageBuffer::add(const QString &id, const QSize &size, const QPixmap *pixmap) // clazy:exclude=function-args-by-value
{
    d->store->insert(id, {size, pixmap ? *pixmap : QPixmap()});
    return toUrl(id);
}

void ImageBuffer::init() const { }

QUrl ImageBuffer::toUrl(const QString &id) const
{
    // Each '%' escaped, so that no part of the identifier reads as an escape; the tolerant parse
    // escapes what else a URL cannot hold.
    return QUrl(urlPrefix.toString() + QString(id).replace(u'%', QStringLiteral("%25")), QUrl::TolerantMode);
}

QPixmap ImageBuffer::pixmap(const QString &idOrUrl) const
{
    return d->store->value(idOfText(idOrUrl)).pixmap;
}

QSize ImageBuffer::size(const QString &id) const
{
    return d->store->value(idOfText(id)).size;
}

void ImageBuffer::remove(const QString &id)
{
    d->store->remove(id);
}
