// SPDX-License-Identifier: MIT
#ifndef IMAGEBUFFER_P_H
#define IMAGEBUFFER_P_H

#include <QtCore/qhash.h>
#include <QtCore/qmutex.h>
#include <QtCore/qsize.h>
#include <QtGui/qpixmap.h>
#include <QtQuick/qquickimageprovider.h>

#include <memory>

class ImageBuffer;

// One stored image: the size the caller recorded, then the pixmap.
struct ImageEntry
{
    QSize size;
    QPixmap pixmap;
};

// The pixmaps of the process. The mutex covers only lookups and handle copies (never
// pixel copies), because providers read it from the engine's loader thread.
class ImageStore
{
public:
    // The entry under id; an invalid size and a null pixmap when there is none.
    ImageEntry value(const QString &id) const;
    void insert(const QString &id, ImageEntry entry);
    void remove(const QString &id);

private:
    mutable QMutex mutex;
    QHash<QString, ImageEntry> entries;
};

// Serves the store to one engine. Each engine owns a provider of its own and all of
// them share the store, which lives as long as its last reader: engines may be
// destroyed in any order, before or after the ImageBuffer.
class ImageBufferPrivate : public QQuickImageProvider
{
    Q_OBJECT

public:
    ImageBufferPrivate(ImageBuffer *owner, std::shared_ptr<ImageStore> store);

    // The entry that the URL names: the engine hands over the part after the prefix as the
    // URL holds it, so it is percent-decoded first.
    QPixmap requestPixmap(const QString &id, QSize *size, const QSize &requestedSize) override;

    ImageBuffer *const q;
    const std::shared_ptr<ImageStore> store;
};

#endif
