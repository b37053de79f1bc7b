// SPDX-License-Identifier: MIT
#include "imagebuffer.h"
#include "imagebuffer_p.h"
#include "singleton_p.h"

#include <QtQml/qqmlengine.h>

namespace {
// Views of literals, so that nothing is made when the library loads or destroyed when it unloads.
constexpr QStringView providerId = u"native_utils_image";
constexpr QStringView urlPrefix = u"image://native_utils_image/";
}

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
    ImageEntry entry = store->value(id);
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
    return QUrl(urlPrefix.toString() + id, QUrl::TolerantMode);
}

QSize ImageBuffer::size(const QString &id) const
{
    const bool isUrl = id.startsWith(urlPrefix, Qt::CaseSensitive);
    return d->store->value(isUrl ? id.sliced(urlPrefix.size()) : id).size;
}

void ImageBuffer::remove(const QString &id)
{
    d->store->remove(id);
}
