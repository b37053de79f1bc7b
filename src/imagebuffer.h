// SPDX-License-Identifier: MIT
#ifndef IMAGEBUFFER_H
#define IMAGEBUFFER_H

#include "zorv_native_utils_export.h"

#include <QtCore/qobject.h>
#include <QtCore/qsize.h>
#include <QtCore/qstring.h>
#include <QtCore/qurl.h>
#include <QtGui/qpixmap.h>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

class ImageBufferPrivate;

// The process-wide store of pixmaps that QML shows as "image://native_utils_image/<id>".
// Native code stores with add(); QML reads sizes, forms URLs and removes entries.
// The store is shared by every engine and may be read from the engine's image loader
// thread; all other calls belong on the GUI thread.
// No parent: the one instance of the process (get()), owned by the library, never a child.
class ZORV_NATIVE_UTILS_EXPORT ImageBuffer : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT
    QML_SINGLETON
    QML_ELEMENT

public:
    // The factory the QML engine calls: installs an image provider for the store on
    // the engine, so that engine resolves the image URLs, and returns get().
    static ImageBuffer *create(QQmlEngine *engine, QJSEngine *);
    // The one instance of the process, made on first use by any thread; never null. It lives on
    // the thread of the last application made, or, with none or once that thread has ended, on
    // the thread that made it. Made on a worker before any application, it makes that worker
    // Qt's main thread, as any first QObject does: make the application first.
    // Installs nothing.
    static ImageBuffer *get();

    // Stores the pixmap (a shared copy; a null pointer stores a null pixmap) with the
    // recorded size under the exact identifier, replacing any entry; returns toUrl(id), which
    // an Image shows this entry from, whatever characters the identifier holds (any valid
    // UTF-16). An Image with cache: true keeps showing a replaced entry's old pixmap (Qt caches
    // by URL): use a new identifier, or cache: false.
    QUrl add(const QString &id, const QSize &size, const QPixmap *pixmap);
    // The pixmap of the entry that the identifier or its URL's text names, as size() takes it; a
    // null pixmap when there is none. A shared copy: the pixels stay until both the entry is
    // removed or replaced and the last copy is destroyed. For native callers only (QML shows
    // the entry by its URL); as add(), on the GUI thread.
    QPixmap pixmap(const QString &idOrUrl) const;

    // Does nothing; calling it from QML makes the engine install the image provider.
    Q_INVOKABLE void init() const;
    // "image://native_utils_image/" followed by id with each "%" escaped as "%25", parsed
    // tolerantly (which escapes what else a URL cannot hold); the store is not consulted.
    Q_INVOKABLE QUrl toUrl(const QString &id) const;
    // The recorded size of the entry named by the bare identifier, or by its URL's text (in any
    // escaping: the part after the prefix is percent-decoded; the prefix, the URL's scheme and
    // host, in any case); QSize() when there is none.
    Q_INVOKABLE QSize size(const QString &id) const;
    // Erases the entry under the bare identifier, if any.
    Q_INVOKABLE void remove(const QString &id);

private:
    ImageBuffer();
    ~ImageBuffer() override;

    ImageBufferPrivate *d;
};

#endif
